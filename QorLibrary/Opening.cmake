# Opening a library: the vault session's core, the library's folder and wiring, the custody
# check of every opening, and the backup archive.
pkg_check_modules(QOR_ARCHIVE REQUIRED IMPORTED_TARGET libarchive)
target_sources(QorLibrary PRIVATE

)
target_link_libraries(QorLibrary PUBLIC QorVault QorPlatform PRIVATE PkgConfig::QOR_ARCHIVE)

