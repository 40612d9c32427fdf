// Saved reports, vendors, classes and transaction links: records beside the journal, no custody.

#include "store/books/BookRecordStore.h"
#include "base/StoreTime.h"
#include "books/JournalEntry.h"
#include "books/LedgerAccount.h"

#include <chrono>

namespace qor {

// Reads and writes small tables beside the journal through the shared StoreCore, one call per
// operation and nothing cached between calls. The listing methods copy their rows out of
// withConnection first and build the result structs after it returns. Saving a vendor or class
// runs in a transaction, because a name check there must hold until the write that follows it. An
// id of 0 asks those two saves for a new row, and any other id for an update. Class and link
// setters take an optional whose absence deletes the row.
BookRecordStore::BookRecordStore(StoreCore& core) : core_(core) {}

std::vector<SavedReport> BookRecordStore::savedReports() {
    const SQLRows rows = core_.database().withConnection([](const SQLConnection& c) {
        return c.query("SELECT id, name, spec FROM saved_reports ORDER BY name COLLATE NOCASE");
    });
    std::vector<SavedReport> reports;
    for (const SQLRow& row : rows)
        reports.push_back(
            {row[0].intValue().value_or(0), row[1].textValue().value_or(""), row[2].textValue().value_or("")});
    return reports;
}

// Saving under a name already held overwrites that report's spec and time instead of adding a
// second one, so the name acts as the key for callers. Unlike vendors and classes, a repeated name
// is no error here.
std::int64_t BookRecordStore::saveReport(const std::string& name, const std::string& spec) {
    const std::string trimmedName = trimmedOfWhite(name);
    if (trimmedName.empty()) throw LedgerError("A report needs a name.");
    return core_.database().withConnection([&](const SQLConnection& c) {
        // The conflict clause needs a unique index on name; SQLite refuses the statement without
        // one.
        c.execute("INSERT INTO saved_reports (name, spec, saved_at) VALUES (?1, ?2, ?3)\n"
                  "ON CONFLICT (name) DO UPDATE SET spec = excluded.spec, saved_at = excluded.saved_at",
                  {trimmedName, spec, secondsSince1970()});
        // The id is looked up by name because an upsert that ends as an update leaves
        // last_insert_rowid() at whatever an earlier insert set.
        const SQLRows rows = c.query("SELECT id FROM saved_reports WHERE name = ?1", {trimmedName});
        return rows.empty() ? 0 : rows[0][0].intValue().value_or(0);
    });
}

void BookRecordStore::deleteSavedReport(std::int64_t id) {
    core_.database().withConnection(
        [&](const SQLConnection& c) { c.execute("DELETE FROM saved_reports WHERE id = ?1", {id}); });
}

std::vector<Vendor> BookRecordStore::vendors() {
    const SQLRows rows = core_.database().withConnection([](const SQLConnection& c) {
        return c.query("SELECT id, name, email, terms_days, is_1099, active FROM vendors ORDER BY name COLLATE NOCASE");
    });
    std::vector<Vendor> list;
    // Null flags fall to different sides: a null is_1099 reads as false, since only 1 counts as
    // true, while a null active reads as true, since only 0 counts as false. Email and terms stay
    // absent when null.
    for (const SQLRow& row : rows)
        list.push_back({row[0].intValue().value_or(0), row[1].textValue().value_or(""), row[2].textValue(),
                        row[3].intValue(), row[4].intValue() == std::optional<std::int64_t>(1),
                        row[5].intValue() != std::optional<std::int64_t>(0)});
    return list;
}

// Returns the vendor's id, the given one after an update or the new row's after an insert. Throws
// LedgerError for a blank name or one another vendor holds.
std::int64_t BookRecordStore::saveVendor(const Vendor& vendor) {
    const std::string name = trimmedOfSpaces(vendor.name);
    if (name.empty()) throw LedgerError("A vendor needs a name.");
    std::optional<std::string> email = vendor.email ? std::optional(trimmedOfSpaces(*vendor.email)) : std::nullopt;
    // An email of spaces only is stored as null, so a reader sees one form of "no email" and not
    // an empty text as well.
    if (email && email->empty()) email.reset();
    // The order here is that of ?1 to ?5 in both statements below; the update appends the id as
    // ?6. A new column has to be added to this list and to both statements together.
    const std::vector<SQLValue> values{name, SQLValue(email), SQLValue(vendor.termsDays), vendor.is1099 ? 1 : 0,
                                       vendor.active ? 1 : 0};
    return core_.database().transaction([&](const SQLConnection& c) {
        // The vendor's own row is left out, so vendor 7 "Acme" can be saved again as "ACME", while
        // a new vendor "acme" (id 0) is refused. NOCASE folds ASCII letters only, so names that
        // differ in the case of an accented letter count as different.
        if (!c.query("SELECT id FROM vendors WHERE name = ?1 COLLATE NOCASE AND id != ?2", {name, vendor.id}).empty())
            throw LedgerError("There's already a vendor " + name + ".");
        if (vendor.id != 0) {
            std::vector<SQLValue> update = values;
            update.push_back(vendor.id);
            c.execute("UPDATE vendors SET name = ?1, email = ?2, terms_days = ?3, is_1099 = ?4, active = ?5\n"
                      "WHERE id = ?6",
                      update);
            return vendor.id;
        }
        c.execute("INSERT INTO vendors (name, email, terms_days, is_1099, active) VALUES (?1, ?2, ?3, ?4, ?5)", values);
        // SQLite keeps this value per connection, so it must be read on the connection that did
        // the insert, before another insert.
        return c.query("SELECT last_insert_rowid()")[0][0].intValue().value_or(0);
    });
}

std::vector<LedgerClass> BookRecordStore::ledgerClasses() {
    const SQLRows rows = core_.database().withConnection([](const SQLConnection& c) {
        return c.query("SELECT id, name, active FROM classes ORDER BY name COLLATE NOCASE");
    });
    std::vector<LedgerClass> list;
    for (const SQLRow& row : rows)
        list.push_back({row[0].intValue().value_or(0), row[1].textValue().value_or(""),
                        row[2].intValue() != std::optional<std::int64_t>(0)});
    return list;
}

// Follows saveVendor's pattern: id 0 inserts, another id updates, and a name held by a different
// class in any ASCII case is refused, active or not.
std::int64_t BookRecordStore::saveClass(std::int64_t id, const std::string& name, bool active) {
    const std::string trimmedName = trimmedOfWhite(name);
    if (trimmedName.empty()) throw LedgerError("A class needs a name.");
    return core_.database().transaction([&](const SQLConnection& c) {
        if (!c.query("SELECT 1 FROM classes WHERE name = ?1 COLLATE NOCASE AND id != ?2", {trimmedName, id}).empty())
            throw LedgerError("There's already a class " + trimmedName + ".");
        if (id != 0) {
            c.execute("UPDATE classes SET name = ?1, active = ?2 WHERE id = ?3", {trimmedName, active ? 1 : 0, id});
            return id;
        }
        c.execute("INSERT INTO classes (name, active) VALUES (?1, ?2)", {trimmedName, active ? 1 : 0});
        return c.query("SELECT last_insert_rowid()")[0][0].intValue().value_or(0);
    });
}

std::map<std::string, std::int64_t> BookRecordStore::transactionClasses() {
    const SQLRows rows = core_.database().withConnection(
        [](const SQLConnection& c) { return c.query("SELECT key, class_id FROM transaction_classes"); });
    std::map<std::string, std::int64_t> map;
    for (const SQLRow& row : rows) map[row[0].textValue().value_or("")] = row[1].intValue().value_or(0);
    return map;
}

// REPLACE swaps the old row only where key is unique in the table, which is what keeps one class
// per transaction. Clearing a key that has no class changes nothing.
void BookRecordStore::setTransactionClass(const std::string& key, std::optional<std::int64_t> classID) {
    core_.database().withConnection([&](const SQLConnection& c) {
        if (classID)
            c.execute("INSERT OR REPLACE INTO transaction_classes (key, class_id) VALUES (?1, ?2)", {key, *classID});
        else
            c.execute("DELETE FROM transaction_classes WHERE key = ?1", {key});
    });
}

std::map<std::string, std::map<std::int64_t, TransactionLink>> BookRecordStore::transactionLinks() {
    const SQLRows rows = core_.database().withConnection(
        [](const SQLConnection& c) { return c.query("SELECT key, document_id, kind FROM transaction_links"); });
    std::map<std::string, std::map<std::int64_t, TransactionLink>> links;
    // A row whose kind text is not recognized is left out, and its key gets no empty entry in the
    // outer map on its account.
    for (const SQLRow& row : rows)
        if (auto kind = transactionLink(row[2].textValue().value_or("")))
            links[row[0].textValue().value_or("")][row[1].intValue().value_or(0)] = *kind;
    return links;
}

// A link is identified by key and document together, so one transaction can link to several
// documents, each with its own kind. Setting a link again also renews its created_at.
void BookRecordStore::setTransactionLink(std::int64_t documentID, const std::string& key,
                                         std::optional<TransactionLink> kind) {
    core_.database().withConnection([&](const SQLConnection& c) {
        if (kind)
            c.execute("INSERT OR REPLACE INTO transaction_links (key, document_id, kind, created_at)\n"
                      "VALUES (?1, ?2, ?3, ?4)",
                      {key, documentID, rawValue(*kind), secondsSince1970()});
        else
            c.execute("DELETE FROM transaction_links WHERE key = ?1 AND document_id = ?2", {key, documentID});
    });
}

} // namespace qor
