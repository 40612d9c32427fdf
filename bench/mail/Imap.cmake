# The IMAP client reading 1,000 one-megabyte e-mails from dovecot on loopback, and a check filing
# them into a library, against curl fetching the same messages over IMAPS in the same run; and the
# GUI thread's frame time during the check with the intake page's lists open, against the idle window.
add_executable(bench_imap ImapBench.cpp)
target_link_libraries(bench_imap PRIVATE qor_imap_checks qor_mail_filing qor_opening qor_mailintake qor_mailboxes qor_test_support GTest::gtest OpenSSL::SSL
  OpenSSL::Crypto)
target_include_directories(bench_imap PRIVATE ${CMAKE_SOURCE_DIR}/QorLibrary/imap/tests)
