# The ledger row loader over 2,000 documents and 50,000 bank lines against its store reads alone,
# and scrolling a kit table of 5,000 rows against a plain table view; offscreen.
add_executable(bench_ledger_rows ${CMAKE_CURRENT_SOURCE_DIR}/LedgerRowsBench.cpp)
target_link_libraries(bench_ledger_rows PRIVATE QorLibrary)
add_executable(bench_ledger_table ${CMAKE_CURRENT_SOURCE_DIR}/LedgerTableBench.cpp)
target_link_libraries(bench_ledger_table PRIVATE QorAppShell)
# How long a thread's free waits on the heap while a million rows' memory is handed back to the
# system, whole against in portions.
add_executable(bench_freed_rows ${CMAKE_CURRENT_SOURCE_DIR}/FreedRowsBench.cpp)
target_link_libraries(bench_freed_rows PRIVATE QorLibrary)
