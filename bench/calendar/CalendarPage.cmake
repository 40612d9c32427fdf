# The calendar page's list after a search keystroke and its month grid, against their arithmetic
# alone and a plain table of the same cells; offscreen.
add_executable(bench_calendar_page ${CMAKE_CURRENT_SOURCE_DIR}/CalendarPageBench.cpp)
target_link_libraries(bench_calendar_page PRIVATE QorAppShell qor_calendarpage)
