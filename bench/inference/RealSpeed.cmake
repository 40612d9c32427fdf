# Speed on the small real models, each figure beside its bare reference.
if(TARGET QorLlama)
  pkg_check_modules(QOR_REAL_SPEED_CAIRO REQUIRED IMPORTED_TARGET cairo)
  add_executable(bench_real_speed RealSpeedBench.cpp)
  # The page reader's area and the indexer's card read: the rest of the library is not needed here.
  target_link_libraries(bench_real_speed PRIVATE QorLlama qor_reading qor_pipeline QorPDFWriters qor_test_models
    PkgConfig::QOR_REAL_SPEED_CAIRO)
  target_compile_definitions(bench_real_speed PRIVATE QOR_INFERENCE_PROGRAM="$<TARGET_FILE:quorrel-inference>"
    QOR_SERVICE_PROGRAMS="$<TARGET_FILE_DIR:quorrel-inference>" QOR_SCRIPTED_INFERENCE="")
  add_dependencies(bench_real_speed quorrel-inference quorrel-pages)
endif()
if(TARGET QorLlama AND TARGET QorInference)
  add_executable(bench_shared_cores SharedCoresBench.cpp)
  target_link_libraries(bench_shared_cores PRIVATE QorLlama QorInference)
  target_compile_definitions(bench_shared_cores PRIVATE QOR_INFERENCE_PROGRAM="$<TARGET_FILE:quorrel-inference>")
  add_dependencies(bench_shared_cores quorrel-inference)
  add_executable(bench_cores_freed FreedCoresBench.cpp)
  target_link_libraries(bench_cores_freed PRIVATE QorLlama QorInference)
  target_compile_definitions(bench_cores_freed PRIVATE QOR_INFERENCE_PROGRAM="$<TARGET_FILE:quorrel-inference>")
  add_dependencies(bench_cores_freed quorrel-inference)
endif()
