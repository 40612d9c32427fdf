# Financial Reports' full load at 50,000 bank lines and 20,000 journal entries, to the repainted
# page, against the register's row loader alone; offscreen.
add_executable(bench_reports_page ReportsPageBench.cpp)
target_link_libraries(bench_reports_page PRIVATE QorAppShell)
