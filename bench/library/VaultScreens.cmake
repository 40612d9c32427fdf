# The vault screens' unlock and lock timings, and how soon a backup or restore ends once stopped;
# run it inside dbus-run-session.
add_executable(bench_vault_screens ${CMAKE_CURRENT_SOURCE_DIR}/VaultScreensBench.cpp)
# The keyring daemon helper asserts with GoogleTest.
target_link_libraries(bench_vault_screens PRIVATE QorAppShell qor_library_testing qor_test_support benchmark::benchmark
  GTest::gtest)
