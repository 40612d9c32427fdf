#include "database/SQLConnection.h"

#include <sqlite3.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cmath>
#include <cstring>
#include <exception>
#include <string.h>
#include <strings.h>
#include <memory>
#include <utility>

namespace qor {

bool SQLError::isWrongKey() const { return (code_ & 0xff) == SQLITE_NOTADB; }

namespace {

const char* const diskFullText =
    "There isn't enough space on the disk for the library's changes. Free some space, then try again.";
const char* const readOnlyText = "The library's folder can't be written to. Check that its disk isn't read-only and "
                                 "that the folder is yours, then try again.";

} // namespace

std::optional<std::string> SQLError::userDescription() const {
    // An I/O failure says more in the file system's words: a shared-memory file that can't grow is
    // SQLite's I/O error, and a full disk all the same. SQLite keeps the errno of those two codes only.
    const int primary = code_ & 0xff;
    if (primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN) {
        if (systemError_ == ENOSPC || systemError_ == EDQUOT) return diskFullText;
        if (systemError_ == EROFS || systemError_ == EACCES || systemError_ == EPERM) return readOnlyText;
    }
    switch (primary) {
    case SQLITE_OK:
        return std::string(what());
    case SQLITE_FULL:
        return diskFullText;
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return readOnlyText;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return "The library's database is damaged or isn't this library's. Nothing was changed; restore the "
               "library from a backup.";
    case SQLITE_IOERR:
        return "The disk couldn't read or write the library's database. Check the disk, then try again.";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return "Another program is using the library's database. Close it, then try again.";
    case SQLITE_NOMEM:
        return "There wasn't enough memory for this. Close some programs, then try again.";
    default:
        // A statement of ours that went wrong: the person reads the general sentence, the log the rest.
        return std::nullopt;
    }
}

template <class T>
static std::optional<T> payload(const SQLValue& v) {
    if (const T* p = std::get_if<T>(&v.value)) return *p;
    return std::nullopt;
}

SQLValue::~SQLValue() {
    // An empty blob has no storage, and explicit_bzero takes no null pointer even for no bytes.
    if (auto* text = std::get_if<std::string>(&value)) explicit_bzero(text->data(), text->size());
    if (auto* blob = std::get_if<SQLBlob>(&value); blob && !blob->empty()) explicit_bzero(blob->data(), blob->size());
}

std::optional<std::int64_t> SQLValue::intValue() const { return payload<std::int64_t>(*this); }
std::optional<double> SQLValue::doubleValue() const { return payload<double>(*this); }
std::optional<std::string> SQLValue::textValue() const { return payload<std::string>(*this); }
std::optional<SQLBlob> SQLValue::blobValue() const { return payload<SQLBlob>(*this); }

static bool canonicallyEqual(const std::string& a, const std::string& b) {
    if (a == b) return true;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return false;
    const auto na = nfc->normalize(icu::UnicodeString::fromUTF8(a), status);
    const auto nb = nfc->normalize(icu::UnicodeString::fromUTF8(b), status);
    return U_SUCCESS(status) && na == nb;
}

bool SQLValue::operator==(const SQLValue& other) const {
    if (value.index() != other.value.index()) return false;
    if (auto d = doubleValue()) return *d == *other.doubleValue();
    if (auto t = textValue()) return canonicallyEqual(*t, *other.textValue());
    return value == other.value;
}

// Statements that mention a key never reach a message: the key statements carry secrets.
static std::string statementForMessage(const std::string& sql) {
    std::string lower(sql);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower.find("key") != std::string::npos) return "a key statement";
    return sql.substr(0, 80);
}

static SQLError statementError(sqlite3* db, const std::string& sql) {
    return SQLError(sqlite3_extended_errcode(db), std::string(sqlite3_errmsg(db)) + " in: " + statementForMessage(sql),
                    sqlite3_system_errno(db));
}

// SQLite's result code of the bind. A refused bind (a value too big) would otherwise store NULL.
static int bind(sqlite3_stmt* statement, int index, const SQLValue& argument) {
    struct Binder {
        sqlite3_stmt* s;
        int i;
        int operator()(const SQLValue::Null&) const { return sqlite3_bind_null(s, i); }
        int operator()(std::int64_t v) const { return sqlite3_bind_int64(s, i, v); }
        int operator()(double v) const { return sqlite3_bind_double(s, i, v); }
        // The whole text with its byte length: a NUL inside the text must not cut it short.
        int operator()(const std::string& v) const {
            return sqlite3_bind_text64(s, i, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        int operator()(const SQLBlob& v) const {
            if (v.empty()) return sqlite3_bind_zeroblob(s, i, 0);
            return sqlite3_bind_blob64(s, i, v.data(), v.size(), SQLITE_TRANSIENT);
        }
    };
    return std::visit(Binder{statement, index}, argument.value);
}

// Nearly every text read is valid already: it is checked in place and copied once; only damaged
// text takes the round trip through UTF-16 that replaces what does not decode.
static std::string validUTF8(const char* bytes, int length) {
    std::string text(bytes, static_cast<std::size_t>(length));
    const auto* units = reinterpret_cast<const std::uint8_t*>(bytes);
    bool valid = true;
    for (int at = 0; at < length && valid;) {
        if (units[at] < 0x80) {
            ++at;
            continue;
        }
        UChar32 point;
        U8_NEXT(units, at, length, point);
        valid = point >= 0;
    }
    if (valid) return text;
    icu::UnicodeString decoded = icu::UnicodeString::fromUTF8(text); // invalid sequences become U+FFFD
    std::string clean;
    decoded.toUTF8String(clean);
    return clean;
}

static SQLValue column(sqlite3_stmt* statement, int index) {
    switch (sqlite3_column_type(statement, index)) {
    case SQLITE_INTEGER:
        return SQLValue(static_cast<std::int64_t>(sqlite3_column_int64(statement, index)));
    case SQLITE_FLOAT:
        return SQLValue(sqlite3_column_double(statement, index));
    case SQLITE_NULL:
        return SQLValue::null();
    case SQLITE_BLOB: {
        const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, index));
        const int length = sqlite3_column_bytes(statement, index);
        if (!bytes || length <= 0) return SQLValue(SQLBlob{});
        return SQLValue(SQLBlob(bytes, bytes + length));
    }
    default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
        if (!text) return SQLValue(std::string());
        return SQLValue(validUTF8(text, sqlite3_column_bytes(statement, index)));
    }
    }
}

namespace {

sqlite3_stmt* prepare(sqlite3* pointer, const std::string& sql) {
    sqlite3_stmt* made = nullptr;
    if (sqlite3_prepare_v2(pointer, sql.c_str(), -1, &made, nullptr) != SQLITE_OK) {
        sqlite3_finalize(made);
        throw statementError(pointer, sql);
    }
    return made;
}

void bindAll(sqlite3* pointer, sqlite3_stmt* statement, const std::string& sql,
             const std::vector<SQLValue>& arguments) {
    const int parameters = sqlite3_bind_parameter_count(statement);
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const int index = static_cast<int>(i + 1);
        // Arguments beyond the statement's parameters are ignored, as SQLite leaves them.
        if (bind(statement, index, arguments[i]) != SQLITE_OK && index <= parameters)
            throw statementError(pointer, sql);
    }
}

bool keepable(const std::string& sql) {
    std::size_t start = 0;
    while (start < sql.size() && std::isspace(static_cast<unsigned char>(sql[start]))) ++start;
    return sql.size() - start < 6 || strncasecmp(sql.c_str() + start, "PRAGMA", 6) != 0;
}

int nameWrittenTable(void* kept, int action, const char* table, const char*, const char* database, const char*) {
    if (action != SQLITE_INSERT && action != SQLITE_UPDATE && action != SQLITE_DELETE) return SQLITE_OK;
    if (!table || !database || std::strcmp(database, "main") != 0) return SQLITE_OK;
    auto& writes = *static_cast<TableWrites*>(kept);
    if (writes.named.find(std::string_view(table)) == writes.named.end()) writes.named.emplace(table);
    // A DELETE without WHERE empties a table at once, telling the update hook nothing; ignored
    // here, it deletes row by row, each heard.
    if (action == SQLITE_DELETE && writes.followed.count(std::string_view(table))) return SQLITE_IGNORE;
    return SQLITE_OK;
}

void keepSteppedRow(void* kept, int, const char* database, const char* table, sqlite3_int64 rowid) {
    auto& writes = *static_cast<TableWrites*>(kept);
    if (!table || !database || std::strcmp(database, "main") != 0) return;
    const auto followed = writes.followed.find(std::string_view(table));
    if (followed != writes.followed.end()) writes.stepped.emplace_back(&*followed, rowid);
}

// One statement's part in the connection's writes. Only a statement that changed rows adds the
// tables it names: the authorizer names what a statement may write, also when no row matches.
class StatementWrites {
public:
    StatementWrites(sqlite3* pointer, TableWrites* writes) : pointer_(pointer), writes_(writes) {
        if (!writes_) return;
        writes_->named.clear();
        changesBefore_ = sqlite3_total_changes64(pointer_);
        steppedBefore_ = writes_->stepped.size();
    }
    // The rows of a statement that failed were never changed.
    ~StatementWrites() {
        if (writes_ && writes_->stepped.size() > steppedBefore_) writes_->stepped.resize(steppedBefore_);
    }
    StatementWrites(const StatementWrites&) = delete;
    StatementWrites& operator=(const StatementWrites&) = delete;
    // Taken at once, so that a statement run while this one steps keeps its own tables.
    void prepared() {
        if (writes_) named_ = std::exchange(writes_->named, {});
    }
    // Tables named while stepping come from statements SQLite prepares inside this one (full-text
    // index writes, a preparation again after a schema change).
    void finished() {
        if (!writes_) return;
        named_.merge(writes_->named);
        writes_->named.clear();
        if (sqlite3_total_changes64(pointer_) != changesBefore_) writes_->pending.insert(named_.begin(), named_.end());
        for (std::size_t i = steppedBefore_; i < writes_->stepped.size(); ++i)
            writes_->pendingRows.add(*writes_->stepped[i].first, writes_->stepped[i].second);
        writes_->stepped.resize(steppedBefore_);
        if (writes_->pending.empty() || !sqlite3_get_autocommit(pointer_)) return;
        writes_->committed.merge(writes_->pending);
        writes_->pending.clear();
        ++writes_->commits;
        writes_->committedRows.merge(std::exchange(writes_->pendingRows, {}));
    }

    // A kept statement names nothing as it runs again: it brings the tables of its preparation.
    void reused(const TableNames& named) {
        if (writes_) named_ = named;
    }
    const TableNames& named() const { return named_; }

private:
    sqlite3* pointer_;
    TableWrites* writes_;
    TableNames named_;
    sqlite3_int64 changesBefore_ = 0;
    std::size_t steppedBefore_ = 0;
};

// One run of a statement: a kept one of the same text that is not running, or one prepared now
// and kept while there is room (or in the place of the one used longest ago).
class StatementRun {
public:
    StatementRun(const SQLConnection& connection, const std::string& sql)
        : connection_(connection), writes_(connection.pointer, connection.writes) {
        KeptStatements* kept = connection.statements;
        const bool keep = kept && keepable(sql);
        if (keep)
            for (std::size_t i = 0; i < kept->kept.size() && !place_; ++i)
                if (!kept->kept[i].running && kept->kept[i].sql == sql) place_ = i;
        if (place_) {
            KeptStatements::Kept& found = kept->kept[*place_];
            statement_ = found.statement;
            found.running = true;
            found.lastUse = ++kept->uses;
            writes_.reused(found.named);
            return;
        }
        statement_ = prepare(connection.pointer, sql);
        writes_.prepared();
        if (keep) place_ = keepNew(*kept, sql);
    }
    ~StatementRun() {
        if (!place_) {
            sqlite3_finalize(statement_);
            return;
        }
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
        connection_.statements->kept[*place_].running = false;
    }
    StatementRun(const StatementRun&) = delete;
    StatementRun& operator=(const StatementRun&) = delete;

    sqlite3_stmt* get() const { return statement_; }
    void finished() {
        writes_.finished();
        if (place_) connection_.statements->kept[*place_].named = writes_.named();
    }

private:
    std::optional<std::size_t> keepNew(KeptStatements& kept, const std::string& sql) {
        std::optional<std::size_t> place;
        if (kept.kept.size() < KeptStatements::capacity) {
            kept.kept.emplace_back();
            place = kept.kept.size() - 1;
        } else {
            for (std::size_t i = 0; i < kept.kept.size(); ++i)
                if (!kept.kept[i].running && (!place || kept.kept[i].lastUse < kept.kept[*place].lastUse)) place = i;
            if (!place) return std::nullopt;
            sqlite3_finalize(kept.kept[*place].statement);
        }
        kept.kept[*place] = {sql, statement_, writes_.named(), true, ++kept.uses};
        return place;
    }

    const SQLConnection& connection_;
    StatementWrites writes_;
    sqlite3_stmt* statement_ = nullptr;
    std::optional<std::size_t> place_;
};

} // namespace

void KeptStatements::clear() noexcept {
    for (Kept& k : kept) sqlite3_finalize(k.statement);
    kept.clear();
}

void RowWrites::add(std::string_view table, std::int64_t rowid) {
    if (many.count(table)) return;
    auto found = rows.find(table);
    if (found == rows.end()) found = rows.emplace(std::string(table), std::set<std::int64_t>{}).first;
    found->second.insert(rowid);
    if (found->second.size() <= kept) return;
    many.emplace(table);
    rows.erase(found);
}

void RowWrites::merge(RowWrites&& other) {
    for (const std::string& table : other.many) {
        rows.erase(table);
        many.insert(table);
    }
    for (auto& [table, ids] : other.rows)
        for (std::int64_t id : ids) add(table, id);
}

void SQLConnection::keepWrites(TableWrites& kept) {
    writes = &kept;
    sqlite3_set_authorizer(pointer, nameWrittenTable, &kept);
    sqlite3_update_hook(pointer, keepSteppedRow, &kept);
    sqlite3_rollback_hook(
        pointer,
        [](void* data) {
            auto& writes = *static_cast<TableWrites*>(data);
            writes.pending.clear();
            writes.pendingRows = {};
        },
        &kept);
}

SQLRows SQLConnection::query(const std::string& sql, const std::vector<SQLValue>& arguments) const {
    StatementRun statement(*this, sql);
    bindAll(pointer, statement.get(), sql, arguments);
    SQLRows rows;
    int result;
    while ((result = sqlite3_step(statement.get())) == SQLITE_ROW) {
        const int count = sqlite3_column_count(statement.get());
        SQLRow row;
        row.reserve(static_cast<std::size_t>(count));
        for (int c = 0; c < count; ++c) row.push_back(column(statement.get(), c));
        rows.push_back(std::move(row));
    }
    if (result != SQLITE_DONE) throw statementError(pointer, sql);
    statement.finished();
    return rows;
}

namespace {

// A connection's mutex held for a scope; none is there to hold outside the serialized mode.
class HeldMutex {
public:
    explicit HeldMutex(sqlite3* connection) : mutex_(sqlite3_db_mutex(connection)) { sqlite3_mutex_enter(mutex_); }
    ~HeldMutex() { sqlite3_mutex_leave(mutex_); }
    HeldMutex(const HeldMutex&) = delete;
    HeldMutex& operator=(const HeldMutex&) = delete;

private:
    sqlite3_mutex* mutex_;
};

} // namespace

void SQLConnection::each(const std::string& sql, const std::vector<SQLValue>& arguments,
                         const std::function<void(const SQLStep&)>& visit) const {
    StatementRun statement(*this, sql);
    bindAll(pointer, statement.get(), sql, arguments);
    const SQLStep step{statement.get()};
    // The connection's own (recursive) mutex is held for the whole walk: the step's column values
    // are read under it without taking it again for each look.
    const HeldMutex held(pointer);
    int result;
    while ((result = sqlite3_step(statement.get())) == SQLITE_ROW) visit(step);
    if (result != SQLITE_DONE) throw statementError(pointer, sql);
    statement.finished();
}

namespace {

std::optional<std::int64_t> integerOf(sqlite3_value* value) {
    if (!value || sqlite3_value_type(value) != SQLITE_INTEGER) return std::nullopt;
    return sqlite3_value_int64(value);
}

std::string_view textOf(sqlite3_value* value) {
    if (!value || sqlite3_value_type(value) != SQLITE_TEXT) return {};
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(value));
    if (!bytes) return {};
    return {bytes, static_cast<std::size_t>(sqlite3_value_bytes(value))};
}

std::span<const std::uint8_t> blobOf(sqlite3_value* value) {
    if (!value || sqlite3_value_type(value) != SQLITE_BLOB) return {};
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_value_blob(value));
    if (!bytes) return {};
    return {bytes, static_cast<std::size_t>(sqlite3_value_bytes(value))};
}

} // namespace

// each() holds the connection's mutex while it visits, so the column values it reads are protected.
std::optional<std::int64_t> SQLStep::integer(int index) const {
    return integerOf(sqlite3_column_value(statement, index));
}

std::string_view SQLStep::text(int index) const { return textOf(sqlite3_column_value(statement, index)); }

std::optional<std::string> SQLStep::textValue(int index) const {
    if (sqlite3_column_type(statement, index) != SQLITE_TEXT) return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
    if (!text) return std::string();
    return validUTF8(text, sqlite3_column_bytes(statement, index));
}

std::optional<double> SQLStep::real(int index) const {
    const int type = sqlite3_column_type(statement, index);
    if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) return std::nullopt;
    return sqlite3_column_double(statement, index);
}

std::span<const std::uint8_t> SQLStep::blob(int index) const { return blobOf(sqlite3_column_value(statement, index)); }

std::optional<std::int64_t> SQLArguments::integer(int index) const {
    return index >= 0 && index < count ? integerOf(values[index]) : std::nullopt;
}

std::string_view SQLArguments::text(int index) const {
    return index >= 0 && index < count ? textOf(values[index]) : std::string_view{};
}

std::span<const std::uint8_t> SQLArguments::blob(int index) const {
    return index >= 0 && index < count ? blobOf(values[index]) : std::span<const std::uint8_t>{};
}

namespace {

// What visit_row's first argument points to.
struct RowVisit {
    static constexpr const char* pointerType = "qor_row_visit";
    const std::function<bool(const SQLArguments&)>& visit;
    std::exception_ptr failure;
};

void visitRow(sqlite3_context* context, int count, sqlite3_value** values) {
    auto* visit = count > 0 ? static_cast<RowVisit*>(sqlite3_value_pointer(values[0], RowVisit::pointerType)) : nullptr;
    if (!visit) {
        sqlite3_result_error(context, "visit_row has no visit bound", -1);
        return;
    }
    try {
        sqlite3_result_int(context, visit->visit(SQLArguments{values + 1, count - 1}) ? 1 : 0);
    } catch (...) {
        visit->failure = std::current_exception();
        sqlite3_result_error(context, "visit_row's visit failed", -1);
    }
}

} // namespace

void addRowVisits(sqlite3* db) {
    // Direct only: no view, trigger or stored schema of a library file can call it.
    if (const int rc = sqlite3_create_function_v2(db, "visit_row", -1, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr,
                                                  visitRow, nullptr, nullptr, nullptr);
        rc != SQLITE_OK)
        throw SQLError(rc, "cannot add visit_row");
}

void SQLConnection::visitRows(const std::string& sql, const std::vector<SQLValue>& arguments,
                              const std::function<bool(const SQLArguments&)>& visit) const {
    RowVisit bound{visit, nullptr};
    try {
        execute(sql, arguments, &bound, RowVisit::pointerType);
    } catch (...) {
        if (bound.failure) std::rethrow_exception(bound.failure);
        throw;
    }
}

void SQLConnection::execute(const std::string& sql, const std::vector<SQLValue>& arguments) const {
    query(sql, arguments);
}

void SQLConnection::execute(const std::string& sql, const std::vector<SQLValue>& arguments, void* object,
                            const char* type) const {
    StatementRun statement(*this, sql);
    bindAll(pointer, statement.get(), sql, arguments);
    if (sqlite3_bind_pointer(statement.get(), static_cast<int>(arguments.size() + 1), object, type, nullptr) !=
        SQLITE_OK)
        throw statementError(pointer, sql);
    int result;
    while ((result = sqlite3_step(statement.get())) == SQLITE_ROW) {}
    if (result != SQLITE_DONE) throw statementError(pointer, sql);
    statement.finished();
}

std::int64_t SQLConnection::changes() const { return sqlite3_changes64(pointer); }

std::int64_t SQLConnection::lastInsertRowID() const { return sqlite3_last_insert_rowid(pointer); }

std::optional<WriteMark> SQLConnection::writeMark() const {
    if (!writes) return std::nullopt;
    const SQLRows rows = query("PRAGMA data_version");
    return WriteMark{writes->commits, rows.empty() || rows[0].empty() ? 0 : rows[0][0].intValue().value_or(0)};
}

} // namespace qor
