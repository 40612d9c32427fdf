# A period switch on the accounting dashboard at 50,000 bank lines, to the repainted page, against
# the category profit and loss alone; offscreen.
add_executable(bench_dashboard ${CMAKE_CURRENT_SOURCE_DIR}/DashboardBench.cpp)
target_link_libraries(bench_dashboard PRIVATE QorAppShell)
