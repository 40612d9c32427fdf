# Phone access over the real link: the list, a large document and a large scan against the store
# and OpenSSL's own tools.
add_executable(bench_phone PhoneBench.cpp)
target_link_libraries(bench_phone PRIVATE qor_phoneaccess QorLinkClient qor_test_support GTest::gtest OpenSSL::SSL)
target_include_directories(bench_phone PRIVATE ${CMAKE_SOURCE_DIR})
