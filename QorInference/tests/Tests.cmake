# The memory tier, the AI mode and the catalog need no servers.
qor_add_gtest(qorinference_model_tests LABELS models
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ModelSetTests.cpp
  DEPS QorInference)
