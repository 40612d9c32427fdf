# The mail printer against the browser engine printing the same pages alone, and filing into a library.
add_executable(bench_mail_print MailPrintBench.cpp)
target_link_libraries(bench_mail_print PRIVATE qor_mailprint qor_mail_filing QorLibrary)
target_compile_definitions(bench_mail_print PRIVATE QOR_MAIL_CORPUS_SCRIPT="${CMAKE_CURRENT_SOURCE_DIR}/mail_corpus.py"
  QOR_SERVICE_PROGRAMS="$<TARGET_FILE_DIR:quorrel-pages>")
# The printed pages are cut by the page service.
add_dependencies(bench_mail_print quorrel-pages)
