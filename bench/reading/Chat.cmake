# The chat pane while a 5,000-token answer streams into a conversation of 100 saved turns; offscreen.
add_executable(bench_chat_stream ${CMAKE_CURRENT_SOURCE_DIR}/ChatStreamBench.cpp)
target_link_libraries(bench_chat_stream PRIVATE QorAppShell)
