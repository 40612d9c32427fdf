# A 10,000-row bank file into an account of 100,000 lines through the import sheet, against the
# store's parse and import alone; offscreen.
add_executable(bench_bank_import ${CMAKE_CURRENT_SOURCE_DIR}/BankImportBench.cpp)
target_link_libraries(bench_bank_import PRIVATE QorAppShell)
