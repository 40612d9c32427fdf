# The GUI thread's longest waits between turns of its event loop while the status panel shows, the
# appearance switches, documents open beside the list, 200 PDFs are dropped, a
# 1,000,000-line bank file is imported and 1,000 documents are backed up with the documents list,
# the register and the reports open, and the delay from a document's commit to its row; offscreen,
# inside dbus-run-session.
add_executable(bench_gui_latency ${CMAKE_CURRENT_SOURCE_DIR}/GuiLatencyBench.cpp)
set_target_properties(bench_gui_latency PROPERTIES AUTOMOC ON)
# The keyring daemon helper asserts with GoogleTest.
target_link_libraries(bench_gui_latency PRIVATE QorAppShell QorPDFWriters qor_test_support GTest::gtest)
# Documents are shown and their thumbnails drawn by the page service.
target_compile_definitions(bench_gui_latency PRIVATE QOR_SERVICE_PROGRAMS="$<TARGET_FILE_DIR:quorrel-pages>")
# Print loads the application's print module, as the application does.
target_compile_definitions(bench_gui_latency PRIVATE QOR_PRINT_MODULE="$<TARGET_FILE:quorrel-print>")
add_dependencies(bench_gui_latency quorrel-pages quorrel-print)
