# The import pipeline's page stages against the same pages read one by one.
add_executable(bench_import_pipeline ImportPipelineBench.cpp)
target_include_directories(bench_import_pipeline PRIVATE ${CMAKE_SOURCE_DIR}/QorLibrary/tests)
target_link_libraries(bench_import_pipeline PRIVATE QorLibrary QorPDFWriters qor_test_models)
target_compile_definitions(bench_import_pipeline PRIVATE
  QOR_SERVICE_PROGRAMS="$<TARGET_FILE_DIR:quorrel-inference>" QOR_SCRIPTED_INFERENCE="")
add_dependencies(bench_import_pipeline quorrel-inference quorrel-pages test_models)
