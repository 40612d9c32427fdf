# The resident memory's peak and settled level while a library of 1,000,000 bank lines unlocks
# with the main window open on Home, beside one copy of the ledger's rows; offscreen, inside
# dbus-run-session.
add_executable(bench_unlock_memory ${CMAKE_CURRENT_SOURCE_DIR}/UnlockMemoryBench.cpp)
# The keyring daemon helper asserts with GoogleTest.
target_link_libraries(bench_unlock_memory PRIVATE QorAppShell qor_test_support GTest::gtest)
