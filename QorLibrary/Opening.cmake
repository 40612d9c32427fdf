# Opening a library: the vault session's core, the library's folder and wiring, the custody
# check of every opening, and the backup archive.
pkg_check_modules(QOR_ARCHIVE REQUIRED IMPORTED_TARGET libarchive)
target_sources(QorLibrary PRIVATE

  ${CMAKE_CURRENT_LIST_DIR}/Library.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LibraryArchive.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VaultSession.cpp)
target_link_libraries(QorLibrary PUBLIC QorVault QorPlatform PRIVATE PkgConfig::QOR_ARCHIVE)

qor_add_gtest(QorLibraryOpeningTests LABELS library
  SOURCES

    ${CMAKE_CURRENT_LIST_DIR}/tests/CustodyCheckTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/LibraryTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/LibraryArchiveTests.cpp
  DEPS QorLibrary qor_library_testing qor_test_support PkgConfig::QOR_ARCHIVE)

# The session keeps this computer's records in a real keyring on a private session bus.
qor_add_gtest(QorVaultSessionTests LABELS library vault
  SOURCES

    ${CMAKE_CURRENT_LIST_DIR}/tests/VaultSessionTests.cpp
  DEPS QorLibrary qor_library_testing qor_test_support PkgConfig::QOR_SODIUM OpenSSL::Crypto
  LAUNCHER ${QOR_KEYRING_SESSION} ENV ${QOR_KEYRING_ENV}
  TIMEOUT 600)
