# The download agent as the application starts it, against nginx on 127.0.0.1.
qor_add_gtest(qorassets_agent_tests LABELS models
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/AssetAgentTests.cpp
  DEPS QorInference qor_test_support OpenSSL::Crypto
  TIMEOUT 300
  PROCESSORS 2)
target_compile_definitions(qorassets_agent_tests PRIVATE QOR_ASSETS_PROGRAM="$<TARGET_FILE:quorrel-assets>")
add_dependencies(qorassets_agent_tests quorrel-assets)
