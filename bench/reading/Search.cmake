# Vector scoring against a bare sgemv, spending answers, and hybrid search on the real service.
pkg_check_modules(QOR_SEARCH_BENCH_BLAS REQUIRED IMPORTED_TARGET openblas)
add_executable(bench_search SearchBench.cpp)
target_link_libraries(bench_search PRIVATE qor_library_testing)
target_link_libraries(bench_search PRIVATE QorLibrary qor_test_models PkgConfig::QOR_SEARCH_BENCH_BLAS)
target_compile_definitions(bench_search PRIVATE QOR_SERVICE_PROGRAMS="$<TARGET_FILE_DIR:quorrel-inference>"
  QOR_SCRIPTED_INFERENCE="")
add_dependencies(bench_search quorrel-inference test_models)
