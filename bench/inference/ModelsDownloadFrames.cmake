# The AI Models pane's frame time while the download agent fetches a multi-gigabyte pack from nginx,
# and the forced check against sha256sum.
add_executable(bench_models_download_frames ${CMAKE_CURRENT_SOURCE_DIR}/ModelsDownloadFramesBench.cpp)
target_link_libraries(bench_models_download_frames PRIVATE QorAppShell qor_test_support)
target_include_directories(bench_models_download_frames PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_definitions(bench_models_download_frames PRIVATE QOR_ASSETS_PROGRAM="$<TARGET_FILE:quorrel-assets>")
add_dependencies(bench_models_download_frames quorrel-assets)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/ModelsDownloadFramesBench.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
