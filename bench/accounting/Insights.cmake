# An insight make through the scripted inference service, against the service's own time; offscreen.
add_executable(bench_insights ${CMAKE_CURRENT_SOURCE_DIR}/InsightsBench.cpp)
target_link_libraries(bench_insights PRIVATE QorAppShell)
target_compile_definitions(bench_insights PRIVATE QOR_SCRIPTED_INFERENCE="$<TARGET_FILE:qor_scripted_inference>")
add_dependencies(bench_insights qor_scripted_inference)
