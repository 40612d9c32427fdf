add_executable(bench_home HomeBench.cpp)
target_link_libraries(bench_home PRIVATE QorAppShell)
