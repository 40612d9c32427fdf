# The connection layer between the three programs: framing, connections, service programs,
# and the three service interfaces.
target_sources(QorServices PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SharedPayloads.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TaskThreads.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ThreadSlice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OutgoingQueue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Connection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ServiceProcess.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ServiceUnavailable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SharedBytes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ServiceInterfaces.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ServiceHost.cpp)

# A service with scripted behaviour, started by the connection tests and the IPC benchmark.
add_executable(qor_test_service ${CMAKE_CURRENT_LIST_DIR}/tests/TestService.cpp)
target_link_libraries(qor_test_service PRIVATE QorServices)
qor_warnings(qor_test_service)

qor_add_gtest(services_connection_tests LABELS services
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/ConnectionTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/FrameTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/OutgoingQueueTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/SharedPayloadsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ThreadSliceTest.cpp
  DEPS QorServices qor_test_support
  TIMEOUT 60)
target_compile_definitions(services_connection_tests PRIVATE QOR_TEST_SERVICE="$<TARGET_FILE:qor_test_service>")
add_dependencies(services_connection_tests qor_test_service)

# The real service programs, started the way the application starts them.
qor_add_gtest(service_programs_tests LABELS services
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ServiceProgramsTest.cpp
  DEPS QorServices qor_test_models
  TIMEOUT 60)
target_compile_definitions(service_programs_tests PRIVATE QOR_SERVICE_PROGRAMS="$<TARGET_FILE_DIR:quorrel-inference>")
add_dependencies(service_programs_tests quorrel-inference quorrel-pages test_models)
