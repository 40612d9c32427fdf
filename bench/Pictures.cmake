# A phone photo written as a PDF against copying the file.
add_executable(bench_pictures PicturesBench.cpp)
target_link_libraries(bench_pictures PRIVATE QorLibrary)
target_compile_definitions(bench_pictures PRIVATE QOR_SERVICE_PROGRAMS="$<TARGET_FILE_DIR:quorrel-pages>")
add_dependencies(bench_pictures quorrel-pages)
