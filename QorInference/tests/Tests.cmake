# The catalog, AI mode, model files and verifier need no servers; the downloads run against
# nginx and a server of the test's own on 127.0.0.1; the client runs the real inference service.
qor_add_gtest(qorinference_model_tests LABELS models
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ModelSetTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ModelFilesTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ModelVerifierTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ModelHeaderTests.cpp
  DEPS QorInference qor_test_models OpenSSL::Crypto)

add_executable(qor-model-download ${CMAKE_CURRENT_LIST_DIR}/DownloadTool.cpp)
target_link_libraries(qor-model-download PRIVATE QorInference)
qor_warnings(qor-model-download)

qor_add_gtest(qorinference_download_tests LABELS models
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DownloadTests.cpp
  DEPS QorInference qor_test_support OpenSSL::Crypto
  TIMEOUT 300
  PROCESSORS 2)
target_compile_definitions(qorinference_download_tests PRIVATE
  QOR_MODEL_DOWNLOAD_TOOL="$<TARGET_FILE:qor-model-download>")
add_dependencies(qorinference_download_tests qor-model-download)

qor_add_gtest(qorinference_client_tests LABELS models
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/InferenceClientTests.cpp
  DEPS QorInference qor_test_models OpenSSL::Crypto
  TIMEOUT 600
  # the service decodes on four threads
  PROCESSORS 4)
target_compile_definitions(qorinference_client_tests PRIVATE
  QOR_SERVICE_PROGRAMS="$<TARGET_FILE_DIR:quorrel-inference>"
  QOR_TEST_SERVICE="$<TARGET_FILE:qor_test_service>")
add_dependencies(qorinference_client_tests quorrel-inference qor_test_service test_models)
