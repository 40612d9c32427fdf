# The todo list's frame with 5,000 todos against a plain list view of the same model, and an idle
# wake of the reminder loop against its one count query alone; offscreen.
add_executable(bench_todos ${CMAKE_CURRENT_SOURCE_DIR}/TodosBench.cpp)
target_link_libraries(bench_todos PRIVATE QorAppShell qor_todos qor_reminders)
