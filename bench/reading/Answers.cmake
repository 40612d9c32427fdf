# One question over 1,000 documents with the tiny models: planning, search, prompt building, generation.
add_executable(bench_answers AnswersBench.cpp)
target_link_libraries(bench_answers PRIVATE qor_library_testing)
target_link_libraries(bench_answers PRIVATE QorLibrary qor_test_models)
target_compile_definitions(bench_answers PRIVATE QOR_SERVICE_PROGRAMS="$<TARGET_FILE_DIR:quorrel-inference>"
  QOR_SCRIPTED_INFERENCE="")
add_dependencies(bench_answers quorrel-inference test_models)
