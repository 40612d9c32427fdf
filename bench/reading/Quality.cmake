# Quality on the small real models: cards, checks, search by meaning, reranking and cited answers;
# and what a scanned or photographed page keeps as its text, recognition against the reader's
# transcript. Both read the same documents through the real services.
foreach(name quality page_keep)
  if(name STREQUAL "quality")
    set(main QualityBench.cpp)
  else()
    set(main PageKeepProbe.cpp)
  endif()
  add_executable(bench_${name} ${main} KnownDocuments.cpp EnglishDocuments.cpp GermanDocuments.cpp
    FrenchDocuments.cpp)
  target_link_libraries(bench_${name} PRIVATE qor_library_testing)
  target_link_libraries(bench_${name} PRIVATE QorLibrary QorPDFWriters qor_test_models)
  target_compile_definitions(bench_${name} PRIVATE QOR_SERVICE_PROGRAMS="$<TARGET_FILE_DIR:quorrel-inference>"
    QOR_SCRIPTED_INFERENCE="")
  add_dependencies(bench_${name} quorrel-inference quorrel-pages)
endforeach()
