# Notebooks: an add-sources keystroke on 10,000 documents and opening a notebook with 100 sources
# and 200 items, each against the store reads alone; offscreen.
add_executable(bench_notebooks ${CMAKE_CURRENT_SOURCE_DIR}/NotebooksBench.cpp)
target_link_libraries(bench_notebooks PRIVATE QorAppShell)
