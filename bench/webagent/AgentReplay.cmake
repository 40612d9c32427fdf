# The web agent's three-step replay on the demo bank against the same pages loaded plainly, and
# the memory of one site's browser; the real browser, headless.
add_executable(bench_agent_replay ${CMAKE_CURRENT_SOURCE_DIR}/AgentReplayBench.cpp)
target_link_libraries(bench_agent_replay PRIVATE qor_browser QorAppShell)
