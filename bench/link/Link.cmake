# The phone link's handshakes, flood and throughput against OpenSSL's own tools.
add_executable(bench_link LinkBench.cpp)
target_link_libraries(bench_link PRIVATE QorLinkClient qor_test_support OpenSSL::SSL)
