# Reconciliation and fixed assets: a tick and Check All as the page does them against the store
# calls alone, and Post Depreciation against the store call alone; offscreen.
add_executable(bench_reconcile ${CMAKE_CURRENT_SOURCE_DIR}/ReconcileBench.cpp)
target_link_libraries(bench_reconcile PRIVATE QorAppShell)
