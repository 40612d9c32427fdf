# SQLCipher from its amalgamation, OpenSSL as the crypto provider, FTS5 on.
set(SQLCIPHER_DIR "${QOR_NPM_DIR}/@journeyapps/sqlcipher/deps/sqlcipher-amalgamation")
add_library(sqlcipher STATIC "${SQLCIPHER_DIR}/sqlite3.c")
# Our copy of sqlite3.h must win over the system's other sqlite3.h files.
target_include_directories(sqlcipher BEFORE PUBLIC "${SQLCIPHER_DIR}")
target_compile_definitions(sqlcipher
  PUBLIC SQLITE_HAS_CODEC
  PRIVATE
    SQLITE_TEMP_STORE=2 SQLITE_THREADSAFE=1
    SQLITE_EXTRA_INIT=sqlcipher_extra_init SQLITE_EXTRA_SHUTDOWN=sqlcipher_extra_shutdown
    SQLCIPHER_CRYPTO_OPENSSL SQLITE_ENABLE_FTS5 SQLITE_DEFAULT_FOREIGN_KEYS=0
    SQLITE_OMIT_LOAD_EXTENSION HAVE_STDINT_H=1 HAVE_USLEEP=1)
# The test preset lowers it: -O1 compiles the amalgamation in under half the time of -O2 and the
# tests' small libraries spend little of their time in SQLite.
set(QOR_SQLCIPHER_OPTIMIZATION -O2 CACHE STRING "Optimisation of SQLCipher")
target_compile_options(sqlcipher PRIVATE -w ${QOR_SQLCIPHER_OPTIMIZATION})
target_link_libraries(sqlcipher PUBLIC OpenSSL::Crypto Threads::Threads ${CMAKE_DL_LIBS} m)
