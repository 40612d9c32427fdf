# Opening a library: the custody check of every opening.
target_sources(QorLibrary PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CustodyCheck.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImportStore+CustodyCheck.cpp)

qor_add_gtest(QorLibraryOpeningTests LABELS library
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/StorageTestSupport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/CustodyCheckTests.cpp
  DEPS QorLibrary qor_test_support)
