#pragma once

#include <services/UserFacingError.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

namespace qor {

// The one error of the database layer. A failure the layer or a store describes itself is read by
// the person as written; one of SQLite's carries its result code, and the person reads the
// sentence of that code: a full disk, a folder that can't be written, a damaged file. The
// description keeps SQLite's own message and the statement for the log.
class SQLError : public std::runtime_error, public UserFacingError {
public:
    explicit SQLError(const std::string& description) : std::runtime_error(description) {}
    SQLError(int code, const std::string& description, int systemError = 0)
        : std::runtime_error(description), code_(code), systemError_(systemError) {}
    std::string errorDescription() const { return what(); }
    // SQLite's extended result code; 0 for a failure described in the person's words.
    int code() const { return code_; }
    // The errno of the file operation that failed, when one did.
    int systemError() const { return systemError_; }
    // SQLite found no database under the key: a wrong key, or a file that is no library database.
    bool isWrongKey() const;
    std::optional<std::string> userDescription() const override;

private:
    int code_ = 0;
    int systemError_ = 0;
};

inline constexpr const char* libraryLockedText = "The library is locked.";

using SQLBlob = std::vector<std::uint8_t>;

// A value bound to a statement or read from a result row. No case converts to another.
struct SQLValue {
    struct Null {
        bool operator==(const Null&) const = default;
    };
    std::variant<Null, std::int64_t, double, std::string, SQLBlob> value;

    SQLValue() = default;
    SQLValue(std::nullopt_t) {}
    SQLValue(std::int64_t v) : value(v) {}
    SQLValue(int v) : value(std::int64_t{v}) {}
    SQLValue(double v) : value(v) {}
    SQLValue(std::string v) : value(std::move(v)) {}
    SQLValue(const char* v) : value(std::string(v)) {}
    SQLValue(SQLBlob v) : value(std::move(v)) {}
    // A value read holds what the library keeps, a document's text among it: its bytes are
    // wiped when it goes.
    ~SQLValue();
    SQLValue(const SQLValue&) = default;
    SQLValue(SQLValue&&) noexcept = default;
    SQLValue& operator=(const SQLValue&) = default;
    SQLValue& operator=(SQLValue&&) noexcept = default;
    template <class T>
    SQLValue(const std::optional<T>& v) {
        if (v) *this = SQLValue(*v);
    }

    static SQLValue null() { return {}; }
    bool isNull() const { return std::holds_alternative<Null>(value); }
    std::optional<std::int64_t> intValue() const;
    std::optional<double> doubleValue() const;
    std::optional<std::string> textValue() const;
    std::optional<SQLBlob> blobValue() const;

    // Same case and equal payloads; a NaN equals nothing.
    bool operator==(const SQLValue& other) const;
};

using SQLRow = std::vector<SQLValue>;
using SQLRows = std::vector<SQLRow>;

// One row of a stepped statement, read in place: its values hold until the next step. A column of
// another storage class reads as empty, never converted.
struct SQLStep {
    sqlite3_stmt* statement = nullptr;

    std::optional<std::int64_t> integer(int column) const;
    std::optional<double> real(int column) const;
    // The stored bytes as they are, not checked as UTF-8.
    std::string_view text(int column) const;
    std::span<const std::uint8_t> blob(int column) const;
    // The text as query() reads it: none for another storage class, damaged UTF-8 repaired.
    std::optional<std::string> textValue(int column) const;
};

// The values a statement's function is called with, read in place as SQLStep reads a row's: they
// hold for the call. A value of another storage class reads as empty, never converted.
struct SQLArguments {
    sqlite3_value** values = nullptr;
    int count = 0;

    std::optional<std::int64_t> integer(int index) const;
    std::string_view text(int index) const;
    std::span<const std::uint8_t> blob(int index) const;
};

// Adds visit_row(visitor, value...) to a connection, which SQLConnection::visitRows binds.
void addRowVisits(sqlite3* db);

using TableNames = std::set<std::string, std::less<>>;

// The rowids of the changed rows of some tables, by table. A table with more changed rows than are
// kept keeps none and is among many instead.
struct RowWrites {
    static constexpr std::size_t kept = 4096;
    std::map<std::string, std::set<std::int64_t>, std::less<>> rows;
    TableNames many;

    void add(std::string_view table, std::int64_t rowid);
    void merge(RowWrites&& other);
    bool empty() const { return rows.empty() && many.empty(); }
    bool operator==(const RowWrites&) const = default;
};

// What committed: the tables whose rows changed, and the rows of those that are followed.
struct CommittedWrites {
    TableNames tables;
    RowWrites rows;
};

// The tables whose rows a connection's statements changed, named by SQLite's authorizer as each
// statement is prepared; SQLite's own and temporary tables are not among them. For the followed
// tables (rowid tables), the rowids of the rows changed too. The connection's owner keeps them and
// hands on what committed.
struct TableWrites {
    TableNames named;                                                 // write targets of the statement being prepared
    TableNames pending;                                               // changed in the open transaction
    TableNames committed;                                             // committed and not yet handed on
    TableNames followed;                                              // the tables whose changed rows are kept by rowid
    std::vector<std::pair<const std::string*, std::int64_t>> stepped; // by statements still running
    RowWrites pendingRows;
    RowWrites committedRows;
    std::uint64_t commits = 0; // that changed rows, since the connection opened
};

// Where a database file stands for one connection: its own commits that changed rows, and the
// data version that other connections' commits move. Two equal marks saw no commit between them.
struct WriteMark {
    std::uint64_t commits = 0;
    std::int64_t dataVersion = 0;
    bool operator==(const WriteMark&) const = default;
};

// Statements a connection keeps prepared between runs, by their text, so that one run again and
// again (a row written per turn of a loop) is parsed once. A statement still running is not handed
// out again: a second run of the same text beside it is prepared on its own. Texts that may carry
// a key (PRAGMA) are never kept. The handle's owner clears them before the handle closes.
struct KeptStatements {
    struct Kept {
        std::string sql;
        sqlite3_stmt* statement = nullptr;
        TableNames named; // the tables its runs may write
        bool running = false;
        std::uint64_t lastUse = 0;
    };
    static constexpr std::size_t capacity = 48;

    KeptStatements() { kept.reserve(capacity); } // never reallocated: runs hold places in it
    ~KeptStatements() { clear(); }
    KeptStatements(const KeptStatements&) = delete;
    KeptStatements& operator=(const KeptStatements&) = delete;
    void clear() noexcept;

    std::vector<Kept> kept;
    std::uint64_t uses = 0;
};

// The statement layer over one SQLCipher handle; it does not own the handle.
struct SQLConnection {
    sqlite3* pointer = nullptr;
    // Where the tables its statements change are kept; none keeps nothing.
    TableWrites* writes = nullptr;
    // Where its statements stay prepared between runs; none prepares each run anew.
    KeptStatements* statements = nullptr;

    // Keeps the tables that statements change in kept from now on, with the rowids of the rows
    // changed in kept.followed; a rolled-back transaction's are forgotten, a committed one's move
    // to kept.committed and kept.committedRows.
    void keepWrites(TableWrites& kept);

    SQLRows query(const std::string& sql, const std::vector<SQLValue>& arguments = {}) const;
    // Steps through the result without keeping it, for reads of whole tables.
    void each(const std::string& sql, const std::vector<SQLValue>& arguments,
              const std::function<void(const SQLStep&)>& visit) const;
    // Calls visit with the values given to visit_row(?N, value...) in the statement, N the number
    // after the arguments, for each row its WHERE clause reaches, in the order the statement
    // reaches them: a whole-table read then steps once, not once a row, and reads no column. The
    // call answers 1 when visit answers true (a LIMIT 1 then ends the statement), else 0. What visit
    // throws ends the statement and is thrown here.
    void visitRows(const std::string& sql, const std::vector<SQLValue>& arguments,
                   const std::function<bool(const SQLArguments&)>& visit) const;
    void execute(const std::string& sql, const std::vector<SQLValue>& arguments = {}) const;
    // With object bound after the arguments as a pointer of that type, for a function of the
    // statement that takes one; it must outlive the run.
    void execute(const std::string& sql, const std::vector<SQLValue>& arguments, void* object, const char* type) const;
    std::int64_t changes() const;
    // The rowid of the last row this connection inserted, asked of it without a statement.
    std::int64_t lastInsertRowID() const;
    // None for a connection that keeps no writes: it can't tell its own commits.
    std::optional<WriteMark> writeMark() const;
};

} // namespace qor
