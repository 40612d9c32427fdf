# Service messages, their JSON coding, service names, counted text and signposts.
find_package(ICU REQUIRED COMPONENTS uc i18n)

target_sources(QorServices PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Utf8.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JsonCoding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JsonScan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ErrorCode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ModelMessages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GenerationMessages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PageFailure.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PageMessages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MessageCoding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Inflected.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Perf.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CopyMessages.cpp)
target_link_libraries(QorServices PUBLIC ICU::uc)

qor_add_gtest(services_messages_tests LABELS services
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/MessageCodingTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/PageFailureTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/InflectedTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/PerfTest.cpp
  DEPS QorServices)

# Counts allocations with a replaced operator new, so it has a binary of its own.
qor_add_gtest(services_perf_allocation_tests LABELS services
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/PerfAllocationTest.cpp
  DEPS QorServices)
# The replaced pair allocates with malloc and frees with free; inlined, the compiler mistakes it
# for a mismatch.
target_compile_options(services_perf_allocation_tests PRIVATE -Wno-mismatched-new-delete)

# The trace file sink, read from the environment once per process.
qor_add_gtest(services_trace_tests LABELS services
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/PerfTraceFileTest.cpp
  DEPS QorServices
  ENV QOR_TRACE=${CMAKE_CURRENT_BINARY_DIR}/perf-trace-test.json)
