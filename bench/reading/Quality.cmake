# Quality on the small real models: cards, checks, search by meaning, reranking and cited answers.
add_executable(bench_quality QualityBench.cpp KnownDocuments.cpp EnglishDocuments.cpp GermanDocuments.cpp
  FrenchDocuments.cpp)
target_link_libraries(bench_quality PRIVATE qor_library_testing)
target_link_libraries(bench_quality PRIVATE QorLibrary QorPDFWriters qor_test_models)
target_compile_definitions(bench_quality PRIVATE QOR_SERVICE_PROGRAMS="$<TARGET_FILE_DIR:quorrel-inference>"
  QOR_SCRIPTED_INFERENCE="")
add_dependencies(bench_quality quorrel-inference quorrel-pages)
