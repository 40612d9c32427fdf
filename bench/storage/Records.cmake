# Record store benchmark: the bell reload against the same statements in plain SQLite.
add_executable(bench_record_store RecordStoreBench.cpp)
target_link_libraries(bench_record_store PRIVATE QorLibrary benchmark::benchmark)
