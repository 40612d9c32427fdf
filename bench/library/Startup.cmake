# A fresh start of the application to its set-up screen: the first frame and the memory held at 6 s,
# beside an empty window of the same size started the same way; on an X display, inside
# dbus-run-session.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
add_executable(bench_startup_window ${CMAKE_CURRENT_SOURCE_DIR}/StartupWindow.cpp)
target_link_libraries(bench_startup_window PRIVATE Qt6::Widgets)
add_executable(bench_startup ${CMAKE_CURRENT_SOURCE_DIR}/StartupBench.cpp)
target_include_directories(bench_startup PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_definitions(bench_startup PRIVATE QOR_APPLICATION="$<TARGET_FILE:quorrel>"
  QOR_EMPTY_WINDOW="$<TARGET_FILE:bench_startup_window>")
add_dependencies(bench_startup quorrel bench_startup_window)
