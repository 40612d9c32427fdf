# What recognition and the small page reader read of turned and dim photos of pages.
add_executable(bench_hard_pictures HardPicturesProbe.cpp)
target_link_libraries(bench_hard_pictures PRIVATE QorLibrary qor_library_testing QorPDFWriters)
target_compile_definitions(bench_hard_pictures PRIVATE QOR_SERVICE_PROGRAMS="$<TARGET_FILE_DIR:quorrel-inference>"
  QOR_SCRIPTED_INFERENCE="")
add_dependencies(bench_hard_pictures quorrel-inference quorrel-pages)
