# Search and answers from the store: the vector index, the library search, question dates and
# plans, the exact spending and listing answers, payment matching and the model-written reports.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QOR_SEARCH_BLAS REQUIRED IMPORTED_TARGET openblas)
target_sources(QorLibrary PRIVATE

  ${CMAKE_CURRENT_LIST_DIR}/LedgerInsights.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NotebookStudio.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NotebookStudio+Tables.cpp

  ${CMAKE_CURRENT_LIST_DIR}/StudioTable.cpp

)
target_link_libraries(QorLibrary PRIVATE PkgConfig::QOR_SEARCH_BLAS)

# The studio and the ledger notes on the real inference service with the tiny models.
qor_add_gtest(QorStudioChainTests LABELS library search
  SOURCES

    ${CMAKE_CURRENT_LIST_DIR}/tests/StudioChainTests.cpp
  DEPS QorLibrary qor_library_testing qor_test_support qor_test_models
  TIMEOUT 600
  PROCESSORS 2)
target_compile_definitions(QorStudioChainTests PRIVATE
  QOR_SERVICE_PROGRAMS="$<TARGET_FILE_DIR:quorrel-inference>"
  QOR_SCRIPTED_INFERENCE="")
add_dependencies(QorStudioChainTests quorrel-inference test_models)
