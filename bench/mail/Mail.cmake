# The mail intake's engine against Python's email package on the same e-mails; Letter pages are
# cut by the real page service.
pkg_check_modules(QOR_MAIL_BENCH_PDF REQUIRED IMPORTED_TARGET cairo)
add_executable(bench_mail MailBench.cpp)
target_link_libraries(bench_mail PRIVATE qor_mail PkgConfig::QOR_MAIL_BENCH_PDF)
target_compile_definitions(bench_mail PRIVATE QOR_MAIL_CORPUS_SCRIPT="${CMAKE_CURRENT_SOURCE_DIR}/mail_corpus.py"
  QOR_SERVICE_PROGRAMS="$<TARGET_FILE_DIR:quorrel-pages>")
add_dependencies(bench_mail quorrel-pages)
