/*
 * Exercises the encrypted library database on real files in a fresh test folder: keys, values and
 * error texts, transactions, closing, reading threads, log checkpoints, kept statements, row
 * visits and commit observers. Operations go through withConnection or transaction, which hand a
 * callback the connection. Expected failures are mostly compared by their text. Several tests
 * reach past the wrapper to the SQLite handle or the file's bytes and size, where the wrapper
 * alone could not show the effect. Tests with a second thread use a flag and a condition variable
 * to fix the order of steps.
 */
#include "testing/StorageTestSupport.h"

#include <sqlite3.h>

#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <thread>

namespace qor {
// Readable rows in failure messages.
void PrintTo(const RowWrites& writes, std::ostream* out) {
    // Followed tables print as "f: 1 3; " and those with too many rows as "f: many; ". The
    // function stands in the namespace of RowWrites because GoogleTest finds it by
    // argument-dependent lookup.
    for (const auto& [table, ids] : writes.rows) {
        *out << table << ":";
        for (std::int64_t id : ids) *out << " " << id;
        *out << "; ";
    }
    for (const std::string& table : writes.many) *out << table << ": many; ";
}
} // namespace qor

namespace qor::test {
namespace {

using LibraryDatabaseTest = LibraryFolder;

TEST_F(LibraryDatabaseTest, CreatesAnEncryptedFileThatOpensOnlyWithItsKey) {
    openDatabase()->withConnection([](const SQLConnection& c) { c.execute("CREATE TABLE t (x)"); });
    std::ifstream file(databasePath(), std::ios::binary);
    // An unencrypted SQLite file begins with 16 bytes, the last of them a NUL. The lengths are
    // given explicitly because a plain literal would end before that NUL.
    std::string header(16, '\0');
    file.read(header.data(), 16);
    EXPECT_NE(header, std::string("SQLite format 3\0", 16));

    // SQLCipher does not check a key when it is set. A wrong one shows only at the first read of
    // the file, which is why the error names a SELECT on sqlite_master.
    try {
        openDatabase(databaseKey(9));
        FAIL() << "a wrong key opened the library";
    } catch (const SQLError& error) {
        EXPECT_EQ(error.errorDescription(), "file is not a database in: SELECT count(*) FROM sqlite_master");
        EXPECT_TRUE(error.isWrongKey());
    }
    EXPECT_EQ(scalar(*openDatabase(), "SELECT count(*) FROM sqlite_master WHERE name = 't'"), 1);
    // Write-ahead logging is what lets a reading thread work beside an open write transaction, as
    // later tests need.
    EXPECT_EQ(
        openDatabase()->withConnection([](const SQLConnection& c) { return c.query("PRAGMA journal_mode"); })[0][0],
        SQLValue("wal"));
}

TEST_F(LibraryDatabaseTest, OpeningAFolderFailsWithTheFileName) {
    // The parent folder does not exist, and SQLite creates a file but not its folder. The text
    // holds the file name alone, without the path.
    EXPECT_EQ(failureText([&] { LibraryDatabase(folder / "missing" / "library.db", databaseKey()); }),
              "cannot open library.db");
}

TEST_F(LibraryDatabaseTest, RekeyMovesTheFileToTheNewKeyOnly) {
    openDatabase()->withConnection([](const SQLConnection& c) { c.execute("CREATE TABLE t (x)"); });
    // Answers true only for an SQLError that reports a wrong key. An operation that succeeds gives
    // false, and an exception of another type passes through and fails the test.
    const auto wrongKey = [](const std::function<void()>& operation) {
        try {
            operation();
        } catch (const SQLError& error) {
            return error.isWrongKey();
        }
        return false;
    };
    // A rekey that starts from the wrong old key must fail and leave the file as it was, or the
    // rekey from the right key on the next line could not work.
    EXPECT_TRUE(wrongKey([&] { LibraryDatabase::rekey(databasePath(), databaseKey(7), databaseKey(8)); }));
    LibraryDatabase::rekey(databasePath(), databaseKey(), databaseKey(8));
    EXPECT_TRUE(wrongKey([&] { openDatabase(); }));
    // The count is 0 because the table is empty. Had the table been lost in the rekey, the query
    // would fail.
    EXPECT_EQ(scalar(*openDatabase(databaseKey(8)), "SELECT count(*) FROM t"), 0);
}

TEST_F(LibraryDatabaseTest, ErrorTextsHideKeysAndCutLongStatements) {
    auto db = openDatabase();
    // Returns the error text of one statement, which has the form "message in: statement".
    auto fail = [&](const std::string& sql) {
        return failureText([&] { db->withConnection([&](const SQLConnection& c) { c.execute(sql); }); });
    };
    // The statement holds no secret, but its PRIMARY KEY is enough to have it hidden. With
    // name_Key below, this shows that the match ignores case and also finds the word inside a
    // longer name.
    EXPECT_EQ(fail("CREATE TABLE x (id INTEGER PRIMARY KEY, id TEXT)"),
              "duplicate column name: id in: a key statement");
    EXPECT_EQ(fail("SELECT name_Key FROM nowhere"), "no such table: nowhere in: a key statement");
    // 7 + 100 + 13 = 120 characters, so the error keeps "SELECT " and the first 73 digits, 80 in
    // all.
    const std::string longStatement = "SELECT " + std::string(100, '1') + " FROM nowhere";
    EXPECT_EQ(fail(longStatement), "no such table: nowhere in: " + longStatement.substr(0, 80));
}

TEST_F(LibraryDatabaseTest, ValuesRoundTripWithoutChangingCase) {
    auto db = openDatabase();
    // 6 bytes, the NUL and 5 more make 12. The length must be passed, or the string would end at
    // "before".
    const std::string withNul("before\0after", 12);
    const SQLRows rows = db->withConnection([&](const SQLConnection& c) {
        c.execute("CREATE TABLE v (a, b, c, d, e)");
        c.execute("INSERT INTO v VALUES (?1, ?2, ?3, ?4, ?5)", {std::int64_t{42}, 1.5, withNul, SQLBlob{}, SQLValue()});
        // SQLite's length() of a text stops at the first NUL, so the cast to a blob is needed to
        // count all the stored bytes.
        return c.query("SELECT a, b, c, d, e, length(CAST(c AS BLOB)) FROM v");
    });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].intValue(), 42);
    // The accessors do not convert: an integer read as a double gives nothing, not 42.0.
    EXPECT_EQ(rows[0][0].doubleValue(), std::nullopt);
    EXPECT_EQ(rows[0][1].doubleValue(), 1.5);
    EXPECT_EQ(rows[0][2].textValue(), withNul); // the whole text, NUL and all
    EXPECT_EQ(rows[0][5].intValue(), 12);
    // An empty blob and NULL must stay apart. SQLite binds NULL when it is given a null pointer
    // for a blob, which an empty container may well hand over.
    EXPECT_EQ(rows[0][3].blobValue(), SQLBlob{});
    EXPECT_TRUE(rows[0][4].isNull());
}

// Text reads back as stored when it is valid UTF-8; what does not decode becomes U+FFFD.
TEST_F(LibraryDatabaseTest, TextReadsBackValidWithDamageReplaced) {
    const std::string fffd = "\xEF\xBF\xBD";
    // Each pair is the text stored and the text read back. A sequence that began validly but was
    // cut short costs one U+FFFD, as E2 82 does. Bytes that cannot begin or continue a sequence
    // cost one each, so C0 AF gives two and ED A0 80 three. U+FFFE is a noncharacter but valid
    // UTF-8, so it stays. The literals are split after \x9F because the "e" that follows would
    // otherwise be read as part of the hex escape.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "plain"},
        {"Stra\xC3\x9F"
         "e \xE2\x82\xAC 12 \xF0\x9F\x98\x80 \xE6\x97\xA5",
         "Stra\xC3\x9F"
         "e \xE2\x82\xAC 12 \xF0\x9F\x98\x80 \xE6\x97\xA5"},
        {"\xEF\xBF\xBE noncharacter", "\xEF\xBF\xBE noncharacter"},
        {"caf\xE9", "caf" + fffd},            // Latin-1
        {"a\x80z", "a" + fffd + "z"},         // a lone continuation byte
        {"\xC0\xAF", fffd + fffd},            // an overlong slash
        {"\xED\xA0\x80", fffd + fffd + fffd}, // half a surrogate pair
        {"end \xE2\x82", "end " + fffd},      // cut short
    };
    auto db = openDatabase();
    db->withConnection([&](const SQLConnection& c) {
        c.execute("CREATE TABLE t (v TEXT)");
        for (const auto& [stored, read] : cases) {
            // The table is emptied first so that the query's first row is the one of this case.
            c.execute("DELETE FROM t");
            c.execute("INSERT INTO t VALUES (?1)", {stored});
            EXPECT_EQ(c.query("SELECT v FROM t")[0][0].textValue(), read) << stored;
        }
    });
}

TEST_F(LibraryDatabaseTest, AValueTooBigToBindFailsInsteadOfStoringNull) {
    auto db = openDatabase();
    const std::string error = failureText([&] {
        db->withConnection([](const SQLConnection& c) {
            c.execute("CREATE TABLE t (x)");
            // Lowers the limit for this connection alone to 100 bytes, so a text of 200 already
            // fails to bind and no huge value is needed.
            sqlite3_limit(c.pointer, SQLITE_LIMIT_LENGTH, 100);
            c.execute("INSERT INTO t VALUES (?1)", {std::string(200, 'a')});
        });
    });
    // SQLite leaves a parameter NULL when its bind fails. If that result went unchecked, the
    // INSERT would succeed with a NULL row, which the count below would show.
    EXPECT_EQ(error, "string or blob too big in: INSERT INTO t VALUES (?1)");
    EXPECT_EQ(scalar(*db, "SELECT count(*) FROM t"), 0);
}

TEST_F(LibraryDatabaseTest, RunsOnlyTheFirstStatementAndReturnsRowsOfReturning) {
    auto db = openDatabase();
    db->withConnection([](const SQLConnection& c) {
        // SQLite prepares one statement at a time and leaves the rest of the text alone, so table
        // u is not created.
        c.execute("CREATE TABLE t (x); CREATE TABLE u (y)");
        // A write without RETURNING yields no rows, even though it goes through query.
        EXPECT_TRUE(c.query("INSERT INTO t VALUES (1)").empty());
        EXPECT_EQ(c.query("INSERT INTO t VALUES (2) RETURNING x")[0][0], SQLValue(2));
        EXPECT_EQ(c.changes(), 1);
    });
    EXPECT_EQ(scalar(*db, "SELECT count(*) FROM sqlite_master WHERE name = 'u'"), 0);
}

TEST(SQLValueTest, EqualityByCaseAndCanonicalText) {
    // The first is one code point, the second an "e" with a combining accent. Their bytes differ,
    // but they are canonically equivalent and count as equal.
    EXPECT_EQ(SQLValue("\u00e9"), SQLValue("e\u0301"));
    // Values of different storage classes are unequal even when their numbers agree, and NaN is
    // unequal to itself as usual for doubles.
    EXPECT_NE(SQLValue(1), SQLValue(1.0));
    EXPECT_NE(SQLValue(std::nan("")), SQLValue(std::nan("")));
    EXPECT_EQ(SQLValue(), SQLValue::null());
    EXPECT_NE(SQLValue(SQLBlob{}), SQLValue());
}

TEST_F(LibraryDatabaseTest, AFailedOperationLeavesNoTraceAndTheConnectionUsable) {
    auto db = openDatabase();
    db->withConnection([](const SQLConnection& c) { c.execute("CREATE TABLE t (x UNIQUE)"); });
    const std::string error = failureText([&] {
        db->transaction([](const SQLConnection& c) {
            c.execute("INSERT INTO t VALUES (1)");
            // Breaks the UNIQUE rule after the first insert has succeeded, so there is something
            // to roll back.
            c.execute("INSERT INTO t VALUES (1)");
        });
    });
    EXPECT_EQ(error, "UNIQUE constraint failed: t.x in: INSERT INTO t VALUES (1)");
    EXPECT_EQ(scalar(*db, "SELECT count(*) FROM t"), 0);
    // A transaction left open by the failure would make this one fail to begin.
    db->transaction([](const SQLConnection& c) { c.execute("INSERT INTO t VALUES (2)"); });
    EXPECT_EQ(scalar(*db, "SELECT count(*) FROM t"), 1);
}

TEST_F(LibraryDatabaseTest, AFailingCommitIsRolledBackAndReported) {
    auto db = openDatabase();
    db->withConnection([](const SQLConnection& c) {
        c.execute("CREATE TABLE parent (id INTEGER PRIMARY KEY)");
        // A deferred foreign key is checked at COMMIT and not at the INSERT. SQLite leaves foreign
        // keys unenforced by default, so the test also relies on the library switching them on.
        c.execute("CREATE TABLE child (p REFERENCES parent (id) DEFERRABLE INITIALLY DEFERRED)");
    });
    const std::string error = failureText(
        [&] { db->transaction([](const SQLConnection& c) { c.execute("INSERT INTO child VALUES (5)"); }); });
    // The error names COMMIT as the failed statement. SQLite keeps the transaction open after such
    // a failure, so it has to be rolled back explicitly for the row to be gone.
    EXPECT_EQ(error, "FOREIGN KEY constraint failed in: COMMIT");
    EXPECT_EQ(scalar(*db, "SELECT count(*) FROM child"), 0);
}

TEST_F(LibraryDatabaseTest, CloseWaitsForTheRunningOperationAndLocksEveryLaterCall) {
    auto db = openDatabase();
    std::mutex m;
    std::condition_variable cv;
    bool inside = false;
    std::atomic<bool> finished = false;
    std::thread holder([&] {
        db->withConnection([&](const SQLConnection&) {
            {
                std::lock_guard guard(m);
                inside = true;
            }
            cv.notify_all();
            // Keeps the operation running long enough for close to be called while it is still
            // inside. The flag is set last, so it is true only once the operation's work is over.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            finished = true;
        });
    });
    {
        // Without this wait close could come first, and the holder would be refused where it
        // should be waited for.
        std::unique_lock guard(m);
        cv.wait(guard, [&] { return inside; });
    }
    db->close();
    EXPECT_TRUE(finished);
    holder.join();
    // Closing a second time has to be harmless.
    db->close();
    EXPECT_EQ(failureText([&] { db->transaction([](const SQLConnection&) {}); }), "The library is locked.");
    EXPECT_EQ(failureText([&] { db->withConnection([](const SQLConnection&) {}); }), "The library is locked.");
}

// A reading thread is not held up by a write transaction left open on another thread, and sees
// the library as it was before it.
TEST_F(LibraryDatabaseTest, AReadingThreadSeesTheLastCommitBesideAnOpenWriteTransaction) {
    auto db = openDatabase();
    db->withConnection([](const SQLConnection& c) { c.execute("CREATE TABLE t (x)"); });
    db->withConnection([](const SQLConnection& c) { c.execute("INSERT INTO t VALUES ('\xC3\xA9t\xC3\xA9')"); });
    std::mutex m;
    std::condition_variable cv;
    bool inside = false, read = false;
    std::thread writer([&] {
        db->transaction([&](const SQLConnection& c) {
            c.execute("INSERT INTO t VALUES (2)");
            std::unique_lock guard(m);
            inside = true;
            cv.notify_all();
            // The wait lets go of the mutex but leaves the transaction open. The time limit keeps
            // a reader that is blocked by the writer from hanging the test: after 10 seconds the
            // insert commits, the reader then counts 2, and the check for 1 fails.
            cv.wait_for(guard, std::chrono::seconds(10), [&] { return read; });
        });
    });
    {
        std::unique_lock guard(m);
        cv.wait(guard, [&] { return inside; });
    }
    std::int64_t seen = 0;
    {
        // While this object lives, calls on this thread use the read connection.
        LibraryDatabase::ReadingThread reading(*db);
        seen = scalar(*db, "SELECT count(*) FROM t");
    }
    {
        std::lock_guard guard(m);
        read = true;
    }
    cv.notify_all();
    writer.join();
    EXPECT_EQ(seen, 1);
    // A new reading scope after the commit must see both rows, not the earlier snapshot.
    LibraryDatabase::ReadingThread reading(*db);
    EXPECT_EQ(scalar(*db, "SELECT count(*) FROM t"), 2);
}

// A commit writes only the log; the file grows once the log moves into it. Each long commit here
// is 1,200 pages of log, past SQLite's threshold of 1,000.
TEST_F(LibraryDatabaseTest, ALongCommitUnderCheckpointAfterMovesItsLogIntoTheFileOnlyAsItEnds) {
    auto db = openDatabase();
    db->withConnection([](const SQLConnection& c) { c.execute("CREATE TABLE t (x BLOB)"); });
    const auto writeLong = [&] {
        db->transaction([](const SQLConnection& c) {
            // Writes 1200 rows of 3000 random bytes in one transaction, which adds at least
            // 3,600,000 bytes to the database.
            c.execute("WITH RECURSIVE n (i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200) "
                      "INSERT INTO t (x) SELECT randomblob(3000) FROM n");
        });
    };
    // Measures the main file only. The log is a separate file beside it, so growth here means that
    // the log was moved in.
    const auto fileSize = [&] { return std::filesystem::file_size(databasePath()); };
    constexpr std::uintmax_t longCommit = 1200 * 3000;

    writeLong();
    std::uintmax_t before = fileSize();
    EXPECT_GT(before, longCommit) << "a long commit elsewhere moves its log at once";
    {
        LibraryDatabase::CheckpointAfter after(*db);
        // CheckpointAfter holds back only the commits of the thread that made it. The same write
        // from another thread must therefore still grow the file at once.
        std::thread other(writeLong);
        other.join();
        EXPECT_GT(fileSize(), before + longCommit) << "another thread's long commit moves its log at once";
        before = fileSize();
        // The same write on this thread goes to the log alone, so the file's size must not change
        // at all until the scope ends.
        writeLong();
        EXPECT_EQ(fileSize(), before) << "the log moved inside the commit";
    }
    EXPECT_GT(fileSize(), before + longCommit) << "the log stayed after CheckpointAfter ended";

    // A second long commit meanwhile moves both, so the log holds at most one.
    {
        LibraryDatabase::CheckpointAfter after(*db);
        before = fileSize();
        writeLong();
        writeLong();
        // Checked while CheckpointAfter still lives: the second commit has moved both, so the file
        // has grown by more than 7,200,000 bytes.
        EXPECT_GT(fileSize(), before + 2 * longCommit);
    }

    // Closed before the end: the close moves the log and removes it, and the end does nothing.
    {
        LibraryDatabase::CheckpointAfter after(*db);
        writeLong();
        // The database closes while CheckpointAfter is still alive, so its destructor then meets a
        // closed connection.
        db->close();
    }
    // SQLite deletes the log when the last connection closes after moving it in full.
    EXPECT_FALSE(std::filesystem::exists(databasePath().string() + "-wal"));
    // Six long commits ran: the first, the other thread's, the delayed one, the pair and the one
    // before the close. That makes 7200 rows, so no commit was lost on the way.
    EXPECT_EQ(scalar(*openDatabase(), "SELECT count(*) FROM t"), 6 * 1200);
}

TEST_F(LibraryDatabaseTest, AReadingThreadChangesNothingAndClosesWithTheLibrary) {
    auto db = openDatabase();
    db->withConnection([](const SQLConnection& c) { c.execute("CREATE TABLE t (x)"); });
    {
        LibraryDatabase::ReadingThread reading(*db);
        // Only the failure itself is checked here, not its text. A whole transaction is refused
        // with the library's own wording, checked next.
        EXPECT_NE(failureText([&] {
                      db->withConnection([](const SQLConnection& c) { c.execute("INSERT INTO t VALUES (1)"); });
                  }),
                  "");
        EXPECT_EQ(failureText(
                      [&] { db->transaction([](const SQLConnection& c) { c.execute("INSERT INTO t VALUES (1)"); }); }),
                  "A read can't change the library.");
        // Another database is not read through this one's reader.
        auto other = std::make_shared<LibraryDatabase>(folder / "other.db", databaseKey());
        // Writing to the second library succeeds although this thread is still reading the first,
        // so the reading mode belongs to a database as well as a thread.
        other->withConnection([](const SQLConnection& c) { c.execute("CREATE TABLE o (x)"); });
    }
    // Once the reading scope has ended, the same thread can write again.
    db->withConnection([](const SQLConnection& c) { c.execute("INSERT INTO t VALUES (1)"); });
    EXPECT_EQ(scalar(*db, "SELECT count(*) FROM t"), 1);
    db->close();
    // A reading scope can still be made on a closed library. It is the call inside it that is
    // refused.
    LibraryDatabase::ReadingThread reading(*db);
    EXPECT_EQ(failureText([&] { scalar(*db, "SELECT count(*) FROM t"); }), "The library is locked.");
}

// Statements stay prepared between runs: a run never sees an earlier run's values, a run of the
// same text inside another is its own, and a changed table or more texts than are kept change
// no result.
TEST_F(LibraryDatabaseTest, AStatementRunAgainTakesOnlyItsOwnValues) {
    auto db = openDatabase();
    const std::string insert = "INSERT INTO t VALUES (?1, ?2)";
    const std::string all = "SELECT a, b FROM t ORDER BY rowid";
    db->withConnection([&](const SQLConnection& c) {
        c.execute("CREATE TABLE t (a, b)");
        c.execute(insert, {"\xE2\x82\xAC one", std::int64_t{1}});
        // Gives one value for two parameters. SQLite keeps the bindings when a statement is reset,
        // so without clearing them b would be 1 again.
        c.execute(insert, {"two"}); // b is not the 1 of the run before
    });
    SQLRows rows = db->withConnection([&](const SQLConnection& c) { return c.query(all); });
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][0].textValue(), "two");
    EXPECT_TRUE(rows[1][1].isNull());

    std::vector<std::size_t> inner;
    db->withConnection([&](const SQLConnection& c) {
        // Runs the same text while the outer run is still stepping. If both shared one prepared
        // statement, the inner run would rewind the outer one. Two outer rows with two inner rows
        // each show that they do not.
        c.each(all, {}, [&](const SQLStep&) { inner.push_back(c.query(all).size()); });
    });
    EXPECT_EQ(inner, (std::vector<std::size_t>{2, 2}));

    db->withConnection([&](const SQLConnection& c) {
        c.execute("DROP TABLE t");
        // The columns change places, so the kept INSERT now puts "three" into b and 3 into a, and
        // the kept SELECT must give 3 before "three".
        c.execute("CREATE TABLE t (b, a)");
        c.execute(insert, {"three", std::int64_t{3}});
        // A hundred different texts crowd the kept statements, so that older ones have to make
        // way.
        for (int i = 0; i < 100; ++i) c.query("SELECT " + std::to_string(i) + " FROM t");
    });
    rows = db->withConnection([&](const SQLConnection& c) { return c.query(all); });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].intValue(), 3);
    EXPECT_EQ(rows[0][1].textValue(), "three");
}

// visit_row hands each row over in the statement's order with its values' own storage classes, a
// true answer ends a LIMIT 1 statement there, what the visit throws reaches the caller, and no
// stored schema can call it.
TEST_F(LibraryDatabaseTest, RowsAreVisitedInOrderUntilTheVisitAnswersTrue) {
    auto db = openDatabase();
    // The caller passes no values, so ?1 is filled by visitRows itself. The row's own values
    // follow it, which makes rowid index 0, a index 1 and b index 2 in the visit.
    const std::string visit = "SELECT 1 FROM t WHERE visit_row(?1, rowid, a, b) ORDER BY rowid LIMIT 1";
    std::vector<std::string> seen;
    db->withConnection([&](const SQLConnection& c) {
        c.execute("CREATE TABLE t (a, b)");
        for (const auto& [a, b] : std::vector<std::pair<SQLValue, SQLValue>>{
                 {"one", std::int64_t{1}}, {SQLBlob{1, 2, 3}, "2"}, {"three", 3.0}, {"four", std::int64_t{4}}})
            c.execute("INSERT INTO t VALUES (?1, ?2)", {a, b});
        c.visitRows(visit, {}, [&](const SQLArguments& row) {
            // Each accessor answers only for its own storage class. The text "2" and the double
            // 3.0 give no integer and print as "-", a blob reads as empty text, and a text as an
            // empty blob. Index 7 lies past the last argument and gives empty text.
            const auto number = row.integer(2);
            seen.push_back(std::to_string(row.integer(0).value_or(0)) + ":" + std::string(row.text(1)) + ":" +
                           (number ? std::to_string(*number) : "-") + ":" + std::to_string(row.blob(1).size()) +
                           std::string(row.text(7)));
            // Answering true at row 3 satisfies LIMIT 1, so "four" is not visited.
            return row.integer(0) == 3;
        });
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"1:one:1:0", "2::-:3", "3:three:-:0"}));

    const auto fails = [&] {
        db->withConnection([&](const SQLConnection& c) {
            // The exception is thrown beneath SQLite's own C code, yet must arrive at the caller
            // with its own text and not as an SQL error.
            c.visitRows(visit, {}, [](const SQLArguments&) -> bool { throw std::runtime_error("the visit's own"); });
        });
    };
    EXPECT_EQ(failureText(fails), "the visit's own");
    // Passes whether SQLite refuses to create the view or to read from it.
    EXPECT_NE(failureText([&] {
                  db->withConnection([&](const SQLConnection& c) {
                      c.execute("CREATE VIEW v AS SELECT visit_row(NULL, a) FROM t");
                      c.query("SELECT * FROM v");
                  });
              }),
              "");
}

// The key statements are not among those kept, so the key's digits do not stay in the handle.
TEST_F(LibraryDatabaseTest, NoKeptStatementHoldsTheKey) {
    openDatabase()->withConnection([](const SQLConnection& c) { c.execute("CREATE TABLE t (x)"); });
    // Rekeying and then opening with the new key runs the statements that carry keys before the
    // kept ones are examined.
    LibraryDatabase::rekey(databasePath(), databaseKey(), databaseKey(8));
    auto db = openDatabase(databaseKey(8));
    db->withConnection([](const SQLConnection& c) {
        c.query("SELECT count(*) FROM t");
        int kept = 0;
        // Starting from null, sqlite3_next_stmt walks the statements prepared on this handle and
        // not yet finalized, including those the wrapper keeps.
        for (sqlite3_stmt* s = sqlite3_next_stmt(c.pointer, nullptr); s; s = sqlite3_next_stmt(c.pointer, s)) {
            ++kept;
            EXPECT_EQ(std::string(sqlite3_sql(s)).find("key"), std::string::npos) << sqlite3_sql(s);
        }
        // Makes sure the loop had something to look at, as with no kept statement the check inside
        // it would pass without testing anything.
        EXPECT_GE(kept, 1);
    });
}

// What the observer hears: only tables whose rows committed, once per operation, never a
// rolled-back transaction's.
TEST_F(LibraryDatabaseTest, TheCommitObserverHearsTheTablesThatCommitsChanged) {
    auto db = openDatabase();
    db->withConnection([](const SQLConnection& c) {
        c.execute("CREATE TABLE a (x)");
        c.execute("CREATE TABLE b (x)");
        c.execute("CREATE TABLE strict (x NOT NULL)");
        c.execute("CREATE TABLE logged (x)");
        c.execute("CREATE TRIGGER log AFTER INSERT ON b BEGIN INSERT INTO logged VALUES (new.x); END");
        c.execute("CREATE VIRTUAL TABLE words USING fts5(w)");
        c.execute("CREATE TEMP TABLE scratch (x)");
    });
    // FTS5 names its own tables only while it prepares its statements, not each time it reuses them.
    std::vector<TableNames> heard;
    // The observer is set after the tables are created, so the setup is not heard. The full-text
    // table's own tables are dropped from the copy because whether they are named depends on what
    // was prepared before.
    db->observeCommits([&](const CommittedWrites& writes) {
        TableNames tables = writes.tables;
        std::erase_if(tables, [](const std::string& table) { return table.starts_with("words_"); });
        heard.push_back(tables);
    });
    struct Case {
        std::string name;
        std::function<void()> run;
        // One entry for each expected call of the observer. An empty list means that it must not
        // be called at all, which differs from a call with no tables.
        std::vector<TableNames> heard;
    };
    auto inTransaction = [&](std::vector<std::string> statements) {
        return [db, statements] {
            db->transaction([&](const SQLConnection& c) {
                for (const auto& statement : statements) c.execute(statement);
            });
        };
    };
    // The cases share one database and run in this order. The third repeats the texts of the first
    // two, so its statements are already prepared and must still report their tables, the
    // trigger's included.
    const std::vector<Case> cases{
        {"a transaction's tables, once", inTransaction({"INSERT INTO a VALUES (1)", "UPDATE a SET x = 2"}), {{"a"}}},
        {"a trigger's table too", inTransaction({"INSERT INTO b VALUES (1)"}), {{"b", "logged"}}},
        {"statements kept from a run before",
         inTransaction({"INSERT INTO a VALUES (1)", "INSERT INTO b VALUES (1)"}),
         {{"a", "b", "logged"}}},
        {"a statement that matches no row", inTransaction({"DELETE FROM a WHERE x = 99", "SELECT * FROM b"}), {}},
        {"a lone statement",
         [&] { db->withConnection([](const SQLConnection& c) { c.execute("DELETE FROM a"); }); },
         {{"a"}}},
        {"the full-text table",
         [&] { db->withConnection([](const SQLConnection& c) { c.execute("INSERT INTO words VALUES ('x')"); }); },
         {{"words"}}},
        {"a temporary table",
         [&] { db->withConnection([](const SQLConnection& c) { c.execute("INSERT INTO scratch VALUES (1)"); }); },
         {}},
        {"a rolled-back transaction",
         [&] {
             failureText([&] {
                 db->transaction([](const SQLConnection& c) {
                     c.execute("INSERT INTO a VALUES (1)");
                     c.execute("INSERT INTO nowhere VALUES (1)");
                 });
             });
         },
         {}},
        {"a failed lone statement",
         [&] {
             failureText([&] {
                 // The first row goes in before the NULL fails, and SQLite then undoes the whole
                 // statement. A write seen along the way must not be reported.
                 db->withConnection([](const SQLConnection& c) { c.execute("INSERT INTO strict VALUES (1), (NULL)"); });
             });
         },
         {}},
    };
    for (const Case& c : cases) {
        heard.clear();
        c.run();
        EXPECT_EQ(heard, c.heard) << c.name;
    }
}

// The rows of the followed tables come by rowid, however they changed: a cascade, a DELETE without
// WHERE (which SQLite may otherwise do at once, telling nobody), a lone statement; never a failed
// statement's or a rolled-back transaction's, and past the kept number only as many.
TEST_F(LibraryDatabaseTest, TheCommitObserverHearsTheChangedRowsOfTheFollowedTables) {
    auto db = openDatabase();
    db->withConnection([](const SQLConnection& c) {
        c.execute("CREATE TABLE f (id INTEGER PRIMARY KEY, x)");
        c.execute("CREATE TABLE c (id INTEGER PRIMARY KEY REFERENCES f (id) ON DELETE CASCADE)");
        c.execute("CREATE TABLE g (x)");
        c.execute("CREATE TABLE h (id INTEGER PRIMARY KEY)");
        c.execute("INSERT INTO f VALUES (1, 'a'), (2, 'b')");
        c.execute("INSERT INTO h VALUES (4), (5)");
        c.execute("INSERT INTO c VALUES (2)");
    });
    // Table g is left out on purpose. Its commit still reaches the observer, but with no rows.
    db->followRows({"f", "c", "h"});
    std::vector<RowWrites> heard;
    db->observeCommits([&](const CommittedWrites& writes) { heard.push_back(writes.rows); });
    // Builds the expectation of exactly one call. With empty rows it still means one call, unlike
    // the empty list of the cases that must not be heard.
    const auto rowsOf = [](std::map<std::string, std::set<std::int64_t>, std::less<>> rows, TableNames many = {}) {
        RowWrites writes;
        writes.rows = std::move(rows);
        writes.many = std::move(many);
        return std::vector<RowWrites>{writes};
    };
    const auto run = [&](std::vector<std::string> statements) {
        return [db, statements] {
            db->transaction([&](const SQLConnection& c) {
                for (const auto& statement : statements) c.execute(statement);
            });
        };
    };
    struct Case {
        std::string name;
        std::function<void()> run;
        std::vector<RowWrites> heard;
    };
    // Later cases build on the rows that earlier ones left: row 2 of f has its child in c until
    // the cascade, and row 8 from the failed statement's transaction is what the lone statement
    // collides with.
    const std::vector<Case> cases{
        {"inserts and an update", run({"INSERT INTO f VALUES (3, 'c')", "UPDATE f SET x = 'd' WHERE id = 1"}),
         rowsOf({{"f", {1, 3}}})},
        {"a table not followed", run({"INSERT INTO g VALUES (1)"}), rowsOf({})},
        {"a delete that cascades", run({"DELETE FROM f WHERE id = 2"}), rowsOf({{"f", {2}}, {"c", {2}}})},
        {"a delete without where",
         [&] { db->withConnection([](const SQLConnection& c) { c.execute("DELETE FROM h"); }); },
         rowsOf({{"h", {4, 5}}})},
        {"a failed statement inside a transaction that commits",
         [&] {
             db->transaction([](const SQLConnection& c) {
                 c.execute("INSERT INTO f VALUES (8, 'a')");
                 // Row 9 goes in and is undone when 8 collides. The error is caught inside the
                 // transaction, which therefore commits with row 8 alone.
                 failureText([&] { c.execute("INSERT INTO f VALUES (9, 'a'), (8, 'b')"); });
             });
         },
         rowsOf({{"f", {8}}})},
        {"a failed lone statement",
         [&] {
             failureText([&] {
                 db->withConnection(
                     [](const SQLConnection& c) { c.execute("INSERT INTO f VALUES (10, 'a'), (8, 'b')"); });
             });
         },
         {}},
        {"a rolled-back transaction",
         [&] {
             failureText([&] {
                 db->transaction([](const SQLConnection& c) {
                     c.execute("INSERT INTO f VALUES (11, 'a')");
                     c.execute("INSERT INTO nowhere VALUES (1)");
                 });
             });
         },
         {}},
        {"more rows than are kept",
         [&] {
             db->withConnection([](const SQLConnection& c) {
                 // Inserts rowids 100 to 5099, which is 5000 rows and more than are kept, so f is
                 // reported as a table with many changes and none of its rowids are listed.
                 c.execute("WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 5099) "
                           "INSERT INTO f SELECT i, 'x' FROM n");
             });
         },
         rowsOf({}, {"f"})},
    };
    for (const Case& c : cases) {
        // The setup and the earlier cases must not count towards this one.
        heard.clear();
        c.run();
        EXPECT_EQ(heard, c.heard) << c.name;
    }
}

TEST_F(LibraryDatabaseTest, TheCommitObserverMayUseTheDatabaseAndItsFailureIsNotTheWrites) {
    auto db = openDatabase();
    db->withConnection([](const SQLConnection& c) { c.execute("CREATE TABLE a (x)"); });
    std::int64_t seen = -1;
    db->observeCommits([&](const CommittedWrites&) {
        // The observer calls the same database again, so it must run when the connection is free
        // to be used. Seeing 1 shows that the commit was already complete. A read commits no rows
        // and does not call the observer again.
        seen = scalar(*db, "SELECT count(*) FROM a");
        throw SQLError("observer failed");
    });
    // Returns normally although the observer throws, since the write is already committed and a
    // failure reported here would wrongly say it was not.
    db->transaction([](const SQLConnection& c) { c.execute("INSERT INTO a VALUES (1)"); });
    EXPECT_EQ(seen, 1);
    // An empty function takes the observer away.
    db->observeCommits({});
    EXPECT_EQ(scalar(*db, "SELECT count(*) FROM a"), 1);
}

} // namespace
} // namespace qor::test
