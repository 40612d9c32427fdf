add_executable(bench_books BooksBench.cpp)
target_link_libraries(bench_books PRIVATE QorAppShell)
