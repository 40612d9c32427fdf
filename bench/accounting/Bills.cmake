add_executable(bench_bills BillsBench.cpp)
target_link_libraries(bench_bills PRIVATE QorAppShell)
