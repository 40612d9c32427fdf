# Anomaly detection and possible assets over 50,000 rows against loading them.
add_executable(bench_findings ${CMAKE_CURRENT_SOURCE_DIR}/FindingsBench.cpp)
target_link_libraries(bench_findings PRIVATE QorLibrary)
