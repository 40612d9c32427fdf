#pragma once

// The library's connections to its encrypted database: one that writes, and one that only reads.
//
// Running statements:
//   auto db = std::make_shared<LibraryDatabase>(path, key);      // opens, keys, WAL, foreign keys
//   auto rows = db->withConnection([&](const SQLConnection& c) {
//       return c.query("SELECT id, name FROM documents WHERE status = ?1", {"saved"});
//   });
//   for (const SQLRow& row : rows) { auto id = row[0].intValue(); auto name = row[1].textValue(); }
//
// Several statements, or a read before a write, go in one transaction:
//   db->transaction([&](const SQLConnection& c) {
//       c.execute("DELETE FROM card_items WHERE document_id = ?1", {id});
//       c.execute("INSERT INTO card_items (document_id, ord, description, cents) VALUES (?1, ?2, ?3, ?4)",
//                 {id, 0, "Milk", 199});
//   });                                   // BEGIN IMMEDIATE ... COMMIT; any throw rolls everything back
//
// Changes that the custody log records go through StoreCore::custodyTransaction instead.
// After each commit, the observer hears which tables it changed, and which rows of the tables it
// follows (see observeCommits).
// A thread that holds a ReadingThread reads through the read connection instead (see there).
// A thread that holds a CheckpointAfter moves a long log into the file after its work (see there).
// Every value goes in as a bound parameter (?1, ?2 ...), never spliced into the text.
// The lock is not re-entrant: an operation uses only the connection it is handed and never
// calls back into the database or the store. Every failure is an SQLError carrying the text
// the person reads; after close() every call fails with "The library is locked.".
// What SQLite frees, decrypted pages and read values alike, is wiped as it is freed.

#include "database/SQLConnection.h"

#include <services/Perf.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace qor {

using DatabaseKey = std::vector<std::uint8_t>;
// The tables whose rows one or more commits changed, with the changed rows of the followed tables.
using CommitObserver = std::function<void(const CommittedWrites& writes)>;

class LibraryDatabase {
public:
    // Opens (creating when missing) and keys the file; a wrong key fails with "file is not a database".
    LibraryDatabase(const std::filesystem::path& url, const DatabaseKey& key);
    ~LibraryDatabase();
    LibraryDatabase(const LibraryDatabase&) = delete;
    LibraryDatabase& operator=(const LibraryDatabase&) = delete;

    template <class Operation>
    auto withConnection(Operation&& operation) {
        if (readingHere()) {
            std::lock_guard guard(readLock_);
            const SQLConnection& connection = openReader();
            return Perf::interval("db.read", {}, [&] { return snapshotRead(connection, operation); });
        }
        Hold hold(*this);
        const SQLConnection& connection = openHandle();
        return Perf::interval("db.run", {}, [&] { return operation(connection); });
    }

    // Runs operation on the read connection, as one snapshot, when no other operation holds it and
    // answers true; false at once when it is busy or the database has none. For an operation on the
    // other connection that hands part of its reading over, and the reads meanwhile see no commit.
    template <class Operation>
    bool tryReading(Operation&& operation) {
        std::unique_lock guard(readLock_, std::try_to_lock);
        if (!guard.owns_lock() || closed_.load() || !reader_) return false;
        Perf::interval("db.read", {}, [&] { snapshotRead(*reader_, operation); });
        return true;
    }

    template <class Operation>
    auto transaction(Operation&& operation) {
        return transaction(std::forward<Operation>(operation), [](const auto&...) {});
    }

    // Like transaction(); afterCommit runs with the operation's result once COMMIT succeeded,
    // still under the lock.
    template <class Operation, class AfterCommit>
    auto transaction(Operation&& operation, AfterCommit&& afterCommit) {
        refuseOnReadingThread();
        Hold hold(*this);
        const SQLConnection& connection = openHandle();
        return Perf::interval("db.run", {}, [&] {
            connection.execute("BEGIN IMMEDIATE");
            using Result = decltype(operation(connection));
            if constexpr (std::is_void_v<Result>) {
                committed(connection, [&] { operation(connection); });
                afterCommit();
            } else {
                std::optional<Result> result;
                committed(connection, [&] { result.emplace(operation(connection)); });
                afterCommit(*result);
                return std::move(*result);
            }
        });
    }

    // Refuses every operation from the moment it is called, also those already waiting for the
    // lock, then closes the handle once the running operation ends.
    void close();
    bool isClosed() const { return closed_.load(); }

    // observer hears, on the thread that committed and once the lock is free again, the tables each
    // operation's commits changed: a transaction's once it committed, a lone statement's once it
    // ran; a rolled-back transaction tells nothing. It replaces the observer set before.
    void observeCommits(CommitObserver observer);
    // The rowid tables whose changed rows the observer hears by rowid from now on, in place of
    // those named before.
    void followRows(TableNames tables);

    // Re-encrypts the file at url from the old key to the new one.
    static void rekey(const std::filesystem::path& url, const DatabaseKey& from, const DatabaseKey& to);

    // While it lives, this thread's operations on database run on the read connection: they see
    // the last commit as one snapshot and never wait for a write transaction of the other
    // connection (the file is in WAL mode). Statements there that write fail, and transaction()
    // is refused. For a lane that only reads.
    class ReadingThread {
    public:
        explicit ReadingThread(const LibraryDatabase& database)
            : previous_(std::exchange(readingDatabase_, &database)) {}
        ~ReadingThread() { readingDatabase_ = previous_; }
        ReadingThread(const ReadingThread&) = delete;
        ReadingThread& operator=(const ReadingThread&) = delete;

    private:
        const LibraryDatabase* previous_;
    };

    // While it lives, the first commit on this thread that leaves the write-ahead log at SQLite's
    // checkpoint threshold or past it leaves the log as it is, and the log moves into the file as
    // this ends: an answer sent after that commit need not wait for the copy. A further such commit
    // meanwhile moves the log itself, as every commit elsewhere does, so the log grows by at most
    // one transaction. For a lane whose work answers before it ends.
    class CheckpointAfter {
    public:
        explicit CheckpointAfter(LibraryDatabase& database)
            : database_(database), previous_(std::exchange(checkpointingAfter_, &database)) {}
        ~CheckpointAfter();
        CheckpointAfter(const CheckpointAfter&) = delete;
        CheckpointAfter& operator=(const CheckpointAfter&) = delete;

    private:
        LibraryDatabase& database_;
        LibraryDatabase* previous_;
    };

private:
    LibraryDatabase(const std::filesystem::path& url, const DatabaseKey& key, bool withReader);
    static inline thread_local const LibraryDatabase* readingDatabase_ = nullptr;
    static inline thread_local LibraryDatabase* checkpointingAfter_ = nullptr;
    // SQLite's write-ahead log hook on the writer, in place of its automatic checkpoint.
    static int logWritten(void* database, sqlite3* handle, const char* name, int pages);
    void checkpointLeftLog();
    bool readingHere() const { return readingDatabase_ == this; }
    void refuseOnReadingThread() const;
    const SQLConnection& openReader() const;
    // The operation inside one read transaction, so all its statements see the same commit.
    template <class Operation>
    static auto snapshotRead(const SQLConnection& connection, Operation& operation) {
        connection.execute("BEGIN");
        struct End {
            const SQLConnection& connection;
            ~End() { rollback(connection); }
        } end{connection};
        return operation(connection);
    }

    // The lock for one operation. Letting go of it hands what committed meanwhile to the observer,
    // after the lock is free, so that the observer may use the database again.
    class Hold {
    public:
        explicit Hold(LibraryDatabase& database);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        LibraryDatabase& database_;
        std::unique_lock<std::mutex> guard_;
    };

    const SQLConnection& openHandle() const;
    // Runs body then COMMIT; on any failure ROLLBACK (its own failure ignored) and rethrow.
    template <class Body>
    static void committed(const SQLConnection& connection, Body&& body) {
        try {
            body();
            connection.execute("COMMIT");
        } catch (...) {
            rollback(connection);
            throw;
        }
    }
    static void rollback(const SQLConnection& connection) noexcept;

    std::mutex lock_;
    std::atomic<bool> closed_{false};
    std::optional<SQLConnection> handle_;
    KeptStatements handleStatements_; // under lock_
    std::mutex readLock_;
    std::optional<SQLConnection> reader_; // under readLock_
    KeptStatements readerStatements_;     // under readLock_
    TableWrites writes_;                  // under lock_
    CommitObserver observer_;             // under lock_
    std::atomic<bool> checkpointLeft_{false};
};

} // namespace qor
