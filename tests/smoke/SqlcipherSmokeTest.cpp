// The SQLCipher build is the one we compiled: keyed files, FTS5 with porter over
// unicode61, and RETURNING all work, and a wrong key is refused.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// The x'...' form hands over 64 hex digits as the raw 32-byte key, with no passphrase derivation.
const char* const kKey = "PRAGMA key = \"x'000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f'\"";
// Differs from kKey in the first byte only.
const char* const kWrongKey = "PRAGMA key = \"x'ff0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f'\"";

// The process id in the name keeps parallel runs apart, and the destructor removes the file even
// when an ASSERT returns early.
struct TempFile {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("qor-smoke-" + std::to_string(::getpid()) + ".db");
    ~TempFile() { std::filesystem::remove(path); }
};

int exec(sqlite3* db, const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }

TEST(SqlcipherSmoke, KeyedFileWithFts5AndReturning) {
    TempFile file;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.path.c_str(), &db), SQLITE_OK);
    // The key must come before the first statement that touches the database file.
    ASSERT_EQ(exec(db, kKey), SQLITE_OK);
    ASSERT_EQ(exec(db, "CREATE VIRTUAL TABLE t USING fts5(body, tokenize='porter unicode61')"), SQLITE_OK)
        << sqlite3_errmsg(db);
    ASSERT_EQ(exec(db, "CREATE TABLE n(id INTEGER PRIMARY KEY, v TEXT)"), SQLITE_OK);

    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO n(v) VALUES ('a') RETURNING id", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    // The first row of an empty table gets id 1.
    EXPECT_EQ(sqlite3_column_int64(st, 0), 1);
    sqlite3_finalize(st);

    ASSERT_EQ(exec(db, "INSERT INTO t(body) VALUES ('Invoices were running late')"), SQLITE_OK);
    // Two bare words mean both must match: "Invoices" and "invoice" share a stem, as do "running"
    // and "run".
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM t WHERE t MATCH 'invoice run'", -1, &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 1); // porter stems both words
    sqlite3_finalize(st);
    sqlite3_close(db);

    // A key belongs to its connection, so the file is opened anew to try another.
    ASSERT_EQ(sqlite3_open(file.path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(exec(db, "PRAGMA cipher_log_level = NONE"), SQLITE_OK);
    // Setting a wrong key still succeeds; only the first read of the file, below, finds it out.
    ASSERT_EQ(exec(db, kWrongKey), SQLITE_OK);
    EXPECT_EQ(exec(db, "SELECT count(*) FROM sqlite_master"), SQLITE_NOTADB);
    EXPECT_STREQ(sqlite3_errmsg(db), "file is not a database");
    sqlite3_close(db);
}

} // namespace
