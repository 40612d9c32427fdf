# Opening a library: the library's folder and wiring, and the custody check of every opening.
target_sources(QorLibrary PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CustodyCheck.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImportStore+CustodyCheck.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Library.cpp)
target_link_libraries(QorLibrary PUBLIC QorVault QorPlatform)

qor_add_gtest(QorLibraryOpeningTests LABELS library
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/StorageTestSupport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/CustodyCheckTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/LibraryTests.cpp
  DEPS QorLibrary qor_test_support)
