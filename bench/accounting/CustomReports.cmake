# One recompute of the custom report's grid over 100,000 journal entries and 100,000 register rows
# in memory, against the category profit and loss of the same period.
add_executable(bench_custom_reports ${CMAKE_CURRENT_SOURCE_DIR}/CustomReportsBench.cpp)
target_link_libraries(bench_custom_reports PRIVATE QorAppShell)
