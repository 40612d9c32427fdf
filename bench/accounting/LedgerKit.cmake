# The ledger row loader over 2,000 documents and 50,000 bank lines against its store reads alone,
# and scrolling a kit table of 5,000 rows against a plain table view; offscreen.
add_executable(bench_ledger_rows ${CMAKE_CURRENT_SOURCE_DIR}/LedgerRowsBench.cpp)
target_link_libraries(bench_ledger_rows PRIVATE QorLibrary)
add_executable(bench_ledger_table ${CMAKE_CURRENT_SOURCE_DIR}/LedgerTableBench.cpp)
target_link_libraries(bench_ledger_table PRIVATE QorAppShell)
