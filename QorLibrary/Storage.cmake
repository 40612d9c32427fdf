# Library storage: the encrypted database, its schema, the import store and queue, the custody
# log and the sealed document files.
find_package(ICU REQUIRED COMPONENTS uc)
target_sources(QorLibrary PRIVATE

  ${CMAKE_CURRENT_SOURCE_DIR}/Custody.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ImportBatch.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ImportStatus.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ImportStore.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/StoreCore.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/CustodyStore+Custody.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/RecordStore+Notifications.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/DocumentStore+Pages.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/DocumentStore+Queue.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/LibraryDatabase.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Migrator.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/PageTextLines.cpp

  ${CMAKE_CURRENT_SOURCE_DIR}/SQLConnection.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/SchemaDefaults.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/SchemaSteps.cpp

  ${CMAKE_CURRENT_SOURCE_DIR}/SealedFile.cpp)
target_link_libraries(QorLibrary PUBLIC sqlcipher OpenSSL::Crypto QorServices nlohmann_json::nlohmann_json
  PRIVATE ICU::uc)

qor_add_gtest(QorLibraryStorageTests LABELS library
  SOURCES

    ${CMAKE_CURRENT_SOURCE_DIR}/tests/LibraryDatabaseTests.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/SchemaTests.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/ImportQueueTests.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/ImportBatchTests.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/CustodyTests.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/SealedFileTests.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/CrashRecoveryTests.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/PageTextLinesTests.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/PlainErrorTests.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/SerialExecutorTests.cpp
  DEPS QorLibrary qor_library_testing)
