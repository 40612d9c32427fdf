# The GUI thread's CPU for an appearance switch in a main window used a while, with By Payee open,
# and for checking a page of rows in the register, against a plain Qt window in a process of its
# own; offscreen, inside dbus-run-session.
add_executable(bench_appearance ${CMAKE_CURRENT_SOURCE_DIR}/AppearanceBench.cpp)
# The keyring daemon helper asserts with GoogleTest.
target_link_libraries(bench_appearance PRIVATE QorAppShell qor_test_support GTest::gtest)
