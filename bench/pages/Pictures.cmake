# A phone photo written as a PDF against copying the file.
add_executable(bench_pictures PicturesBench.cpp)
target_link_libraries(bench_pictures PRIVATE QorLibrary QorPDFWriters)
target_compile_definitions(bench_pictures PRIVATE QOR_SERVICE_PROGRAMS="$<TARGET_FILE_DIR:quorrel-pages>")
add_dependencies(bench_pictures quorrel-pages)

# The application's memory while hostile pictures are taken, and 100 photos against ImageMagick.
add_executable(bench_decoders DecodersBench.cpp)
target_link_libraries(bench_decoders PRIVATE QorLibrary qor_library_testing)
target_compile_definitions(bench_decoders PRIVATE QOR_SERVICE_PROGRAMS="$<TARGET_FILE_DIR:quorrel-pages>")
add_dependencies(bench_decoders quorrel-pages)
