# A phone photo written as a PDF against copying the file.
add_executable(bench_pictures PicturesBench.cpp)
target_link_libraries(bench_pictures PRIVATE QorLibrary)
