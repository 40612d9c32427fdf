# The delay from a document's commit to its row in the library window, with 100,000 documents; offscreen.
add_executable(bench_commit_to_row ${CMAKE_CURRENT_SOURCE_DIR}/CommitToRowBench.cpp)
target_link_libraries(bench_commit_to_row PRIVATE qor_librarywindow)
