# The custody check on open, against the loopback authority and settings of the custody tests.
add_executable(bench_custody ${CMAKE_CURRENT_SOURCE_DIR}/CustodyBench.cpp
  ${CMAKE_SOURCE_DIR}/QorLibrary/testing/CustodyTestSettings.cpp)
target_link_libraries(bench_custody PRIVATE qor_library_testing)
target_link_libraries(bench_custody PRIVATE QorLibrary benchmark::benchmark)
