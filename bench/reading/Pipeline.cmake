# The import pipeline's page stages against the same pages read one by one.
add_executable(bench_import_pipeline ImportPipelineBench.cpp)
target_link_libraries(bench_import_pipeline PRIVATE qor_library_testing)
target_link_libraries(bench_import_pipeline PRIVATE QorLibrary QorPDFWriters qor_test_models)
target_compile_definitions(bench_import_pipeline PRIVATE
  QOR_SERVICE_PROGRAMS="$<TARGET_FILE_DIR:quorrel-inference>" QOR_SCRIPTED_INFERENCE="")
add_dependencies(bench_import_pipeline quorrel-inference quorrel-pages test_models)
