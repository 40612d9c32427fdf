# One search by meaning in a library of 100,000 read documents against the vector index's own scores.
add_executable(bench_search_by_meaning ${CMAKE_CURRENT_SOURCE_DIR}/SearchByMeaningBench.cpp)
target_link_libraries(bench_search_by_meaning PRIVATE QorLibrary)
