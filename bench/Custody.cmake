# The custody check on open, against the loopback authority and settings of the custody tests.
add_executable(bench_custody ${CMAKE_CURRENT_SOURCE_DIR}/CustodyBench.cpp
  ${CMAKE_SOURCE_DIR}/QorLibrary/tests/CustodyTestSettings.cpp
  ${CMAKE_SOURCE_DIR}/QorLibrary/tests/CustodyServers.cpp)
target_include_directories(bench_custody PRIVATE ${CMAKE_SOURCE_DIR}/QorLibrary/tests)
target_link_libraries(bench_custody PRIVATE QorLibrary benchmark::benchmark)
