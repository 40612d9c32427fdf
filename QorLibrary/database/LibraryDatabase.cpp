#include "database/LibraryDatabase.h"

#include "base/LowerHex.h"
#include "database/FullTextRank.h"

#include <malloc.h>
#include <openssl/crypto.h>
#include <sqlite3.h>
#include <string.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>

namespace qor {

namespace {

// The most the connection's page cache holds, in KiB.
constexpr int cacheKibibytes = 256 * 1024;

// The log's length in pages from which a commit moves it into the file: SQLite's own default.
constexpr int checkpointPages = 1000;

// SQLCipher's raw-key form: the bytes are the key itself, no passphrase derivation.
// Written into one buffer sized up front: a string that grows leaves its earlier buffers, digits
// and all, to the allocator unwiped.
std::string keyStatement(const char* pragma, const DatabaseKey& key) {
    static constexpr char hex[] = "0123456789abcdef";
    const std::string_view head = pragma;
    std::string statement;
    statement.reserve(head.size() + 6 + 2 * key.size() + 2);
    statement.append(head).append(" = \"x'");
    for (std::size_t i = 0; i < key.size(); ++i) {
        statement.push_back(hex[key.data()[i] >> 4]);
        statement.push_back(hex[key.data()[i] & 0x0f]);
    }
    statement.append("'\"");
    return statement;
}

struct Cleansed {
    std::string& text;
    ~Cleansed() { OPENSSL_cleanse(text.data(), text.size()); }
};

// OpenSSL's own exit handler frees its state, the lock that a thread's end takes among it: a worker
// that used the library and ends while the process exits would then free its OpenSSL state a second
// time, or wait on a freed lock. That state is left to the process's end instead. Only the first
// initialisation chooses, so this runs as the program loads, before any use of OpenSSL.
[[gnu::constructor]] void keepOpenSSLUntilTheProcessEnds() { OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr); }

// Every connection of the process that is still open or opening. SQLCipher frees its cipher state
// in an exit handler of its own; a connection closed after that (by a worker still ending its work
// while the process exits) would free its cipher context into that freed state. So the connections
// close first, each after its running operation, and from then on every call is refused. A
// database stays listed until its own close has ended, so the exit handler waits for that too.
struct OpenConnections {
    std::mutex lock;
    std::set<LibraryDatabase*> open; // under lock
    bool exiting = false;            // under lock

    static OpenConnections& shared() {
        static auto* connections = new OpenConnections; // never destroyed: read by the exit handler
        return *connections;
    }

    // Refused once the process exits: SQLCipher may already have freed its state.
    static void enter(LibraryDatabase* database) {
        OpenConnections& connections = shared();
        std::lock_guard guard(connections.lock);
        if (connections.exiting) throw SQLError(libraryLockedText);
        connections.open.insert(database);
    }

    static void forget(LibraryDatabase* database) {
        OpenConnections& connections = shared();
        std::lock_guard guard(connections.lock);
        connections.open.erase(database);
    }

    static void closeAtExit() {
        OpenConnections& connections = shared();
        std::lock_guard guard(connections.lock);
        connections.exiting = true;
        for (LibraryDatabase* database : connections.open) database->close();
        connections.open.clear();
    }

    // Exit handlers run in reverse order of registration: registered once SQLite (and with it
    // SQLCipher) is initialised, this one runs before SQLCipher's.
    static void closeBeforeSQLCipherAtExit();
};

} // namespace

namespace {

// What SQLite frees is wiped first: its page cache holds the library's pages decrypted, and its
// statements the values they read, a document's text among them. SQLCipher wraps these methods
// with its own as SQLite starts.
int heldSize(void* block) { return block ? static_cast<int>(malloc_usable_size(block)) : 0; }
void* take(int size) { return std::malloc(static_cast<std::size_t>(size)); }
void wipeAndFree(void* block) {
    if (!block) return;
    explicit_bzero(block, malloc_usable_size(block));
    std::free(block);
}
// Moved by hand, so that the old block is wiped as it goes.
void* resize(void* block, int size) {
    if (!block) return take(size);
    const int held = heldSize(block);
    if (size <= held) return block;
    void* moved = take(size);
    if (!moved) return nullptr;
    std::memcpy(moved, block, static_cast<std::size_t>(held));
    wipeAndFree(block);
    return moved;
}
int roundUp(int size) { return (size + 7) & ~7; }
int noStart(void*) { return SQLITE_OK; }
void noEnd(void*) {}

// Before SQLite starts, that is before the first connection opens: SQLite takes its memory
// methods only then.
void wipeWhatSQLiteFrees() {
    static const bool installed = [] {
        static const sqlite3_mem_methods methods{take, wipeAndFree, resize, heldSize, roundUp, noStart, noEnd, nullptr};
        return sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) == SQLITE_OK;
    }();
    (void)installed;
}

void OpenConnections::closeBeforeSQLCipherAtExit() {
    static std::once_flag registered;
    std::call_once(registered, [] {
        wipeWhatSQLiteFrees();
        if (const int result = sqlite3_initialize(); result != SQLITE_OK) throw SQLError(result, "cannot start SQLite");
        std::atexit(closeAtExit);
    });
}

sqlite3* openHandleAt(const std::filesystem::path& url) {
    sqlite3* db = nullptr;
    if (const int result = sqlite3_open_v2(url.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        result != SQLITE_OK) {
        sqlite3_close_v2(db);
        throw SQLError(result, "cannot open " + url.filename().string());
    }
    return db;
}

// Keys the connection and sets it up; the writer also puts the file in WAL mode, which the reader
// needs to read beside a write transaction.
void keyConnection(const SQLConnection& c, const std::string& keyText, bool writer) {
    // A wrong key is reported through the error text; SQLCipher's own log would go to stderr.
    c.query("PRAGMA cipher_log_level = NONE");
    c.query(keyText);
    c.query("SELECT count(*) FROM sqlite_master");
    if (writer) {
        c.query("PRAGMA journal_mode = WAL");
        c.query("PRAGMA foreign_keys = ON");
    } else {
        c.query("PRAGMA query_only = ON");
    }
    c.query("PRAGMA busy_timeout = 5000");
    // SQLCipher's default cache of 2,000 KiB holds little of a library of many ledger rows:
    // whole-table reads then decrypt the same pages again and again. The cache only grows
    // as far as the file's pages are read.
    c.query("PRAGMA cache_size = " + std::to_string(-cacheKibibytes));
    addChunkRank(c.pointer);
    addRowVisits(c.pointer);
}

} // namespace

LibraryDatabase::LibraryDatabase(const std::filesystem::path& url, const DatabaseKey& key)
    : LibraryDatabase(url, key, true) {}

LibraryDatabase::LibraryDatabase(const std::filesystem::path& url, const DatabaseKey& key, bool withReader) {
    OpenConnections::closeBeforeSQLCipherAtExit();
    // Listed before anything opens, and each handle opened under its lock: the exit handler's close
    // either waits for an opening or is seen by it.
    OpenConnections::enter(this);
    std::string statement = keyStatement("PRAGMA key", key);
    Cleansed cleanse{statement};
    try {
        {
            std::lock_guard guard(lock_);
            if (closed_.load()) throw SQLError(libraryLockedText);
            handle_ = SQLConnection{openHandleAt(url)};
        }
        withConnection([&](const SQLConnection& c) { keyConnection(c, statement, true); });
        if (withReader) {
            std::lock_guard guard(readLock_);
            if (closed_.load()) throw SQLError(libraryLockedText);
            reader_ = SQLConnection{openHandleAt(url)};
            keyConnection(*reader_, statement, false);
            reader_->statements = &readerStatements_;
        }
        std::lock_guard guard(lock_);
        if (!handle_) throw SQLError(libraryLockedText);
        handle_->keepWrites(writes_);
        handle_->statements = &handleStatements_;
        sqlite3_wal_hook(handle_->pointer, &LibraryDatabase::logWritten, this);
    } catch (...) {
        close();
        OpenConnections::forget(this);
        throw;
    }
}

LibraryDatabase::~LibraryDatabase() {
    // Closed before it leaves the list, so that the exit handler never finds the list empty while
    // this close still runs.
    close();
    OpenConnections::forget(this);
}

LibraryDatabase::Hold::Hold(LibraryDatabase& database) : database_(database) {
    auto state = Perf::begin("db.lock");
    guard_ = std::unique_lock(database_.lock_);
    Perf::end("db.lock", state);
}

LibraryDatabase::Hold::~Hold() {
    CommittedWrites writes{std::exchange(database_.writes_.committed, {}),
                           std::exchange(database_.writes_.committedRows, {})};
    CommitObserver observer = writes.tables.empty() ? nullptr : database_.observer_;
    guard_.unlock();
    if (!observer) return;
    try {
        observer(writes);
    } catch (...) {
        // What committed stands; an observer's failure is not the operation's.
    }
}

LibraryDatabase::CheckpointAfter::~CheckpointAfter() {
    checkpointingAfter_ = previous_;
    try {
        database_.checkpointLeftLog();
    } catch (...) {
        // The log stays for the next long commit or the close to move.
    }
}

// Runs inside the commit, under the lock, on the thread that committed.
int LibraryDatabase::logWritten(void* database, sqlite3* handle, const char* name, int pages) {
    auto* self = static_cast<LibraryDatabase*>(database);
    if (pages < checkpointPages) return SQLITE_OK;
    if (checkpointingAfter_ == self && !self->checkpointLeft_.exchange(true)) return SQLITE_OK;
    sqlite3_wal_checkpoint_v2(handle, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return SQLITE_OK;
}

void LibraryDatabase::checkpointLeftLog() {
    if (!checkpointLeft_.load()) return;
    Hold hold(*this);
    if (!checkpointLeft_.exchange(false) || closed_.load() || !handle_) return;
    sqlite3_wal_checkpoint_v2(handle_->pointer, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

void LibraryDatabase::observeCommits(CommitObserver observer) {
    std::lock_guard guard(lock_);
    observer_ = std::move(observer);
}

void LibraryDatabase::followRows(TableNames tables) {
    std::lock_guard guard(lock_);
    writes_.followed = std::move(tables);
    // Statements prepared before chose how to delete without knowing the tables followed.
    handleStatements_.clear();
}

const SQLConnection& LibraryDatabase::openHandle() const {
    if (closed_.load() || !handle_) throw SQLError(libraryLockedText);
    return *handle_;
}

const SQLConnection& LibraryDatabase::openReader() const {
    if (closed_.load() || !reader_) throw SQLError(libraryLockedText);
    return *reader_;
}

void LibraryDatabase::refuseOnReadingThread() const {
    if (readingHere()) throw SQLError("A read can't change the library.");
}

void LibraryDatabase::rollback(const SQLConnection& connection) noexcept {
    try {
        connection.execute("ROLLBACK");
    } catch (...) {
        // The failure that caused the rollback is the one the caller needs.
    }
}

void LibraryDatabase::close() {
    // Set before waiting, so a caller that wins the lock after the running operation still refuses.
    closed_.store(true);
    {
        std::lock_guard guard(readLock_);
        readerStatements_.clear();
        if (reader_) sqlite3_close_v2(reader_->pointer);
        reader_.reset();
    }
    std::lock_guard guard(lock_);
    handleStatements_.clear();
    if (!handle_) return;
    sqlite3_close_v2(handle_->pointer);
    handle_.reset();
}

void LibraryDatabase::rekey(const std::filesystem::path& url, const DatabaseKey& from, const DatabaseKey& to) {
    // Alone on the file: a second connection would keep pages under the old key.
    LibraryDatabase database(url, from, false);
    std::string statement = keyStatement("PRAGMA rekey", to);
    Cleansed cleanse{statement};
    database.withConnection([&](const SQLConnection& c) { c.query(statement); });
}

} // namespace qor
