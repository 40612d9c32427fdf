# How long a process's windows go without answering the window manager's ping, timed from outside
# the process on a display.
pkg_check_modules(QOR_BENCH_XCB REQUIRED IMPORTED_TARGET xcb)
add_executable(bench_window_ping ${CMAKE_CURRENT_SOURCE_DIR}/WindowPingBench.cpp)
target_link_libraries(bench_window_ping PRIVATE PkgConfig::QOR_BENCH_XCB)
