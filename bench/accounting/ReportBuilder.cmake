# The report builder's load against the same reads through the sqlite3 C API, its first table and a
# settings change against the category profit and loss of the period; offscreen.
add_executable(bench_report_builder ReportBuilderBench.cpp)
target_link_libraries(bench_report_builder PRIVATE QorAppShell)
