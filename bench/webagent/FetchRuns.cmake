# Statement fetching: one automatic pass over 200 sites and 5,000 runs against the same store reads
# alone, the Fetch Statements page's refresh against one read of its data, and the CPU of the idle
# refresh; offscreen.
add_executable(bench_fetch_runs ${CMAKE_CURRENT_SOURCE_DIR}/FetchRunsBench.cpp)
target_link_libraries(bench_fetch_runs PRIVATE qor_fetchruns)
target_include_directories(bench_fetch_runs PRIVATE ${CMAKE_SOURCE_DIR})
