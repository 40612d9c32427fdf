# X-Wing against the outside peer under node, and sealing and opening a large scan.
add_executable(bench_link_sealing ${CMAKE_CURRENT_SOURCE_DIR}/LinkSealingBench.cpp)
target_link_libraries(bench_link_sealing PRIVATE QorLinkSealing OpenSSL::Crypto)
target_compile_definitions(bench_link_sealing PRIVATE
  QOR_SEALING_INTEROP="${CMAKE_SOURCE_DIR}/QorLink/sealing/tests/interop")
