find_package(Qt6 REQUIRED COMPONENTS PrintSupport)
add_executable(bench_report_print ReportPrintBench.cpp)
target_link_libraries(bench_report_print PRIVATE QorAppShell Qt6::PrintSupport)
