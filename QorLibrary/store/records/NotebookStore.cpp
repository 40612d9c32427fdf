// Notebooks: their sources, the items made with them and the fingerprint that tells an item its
// sources changed.

#include "store/records/NotebookStore.h"
#include "base/LowerHex.h"
#include "base/StoreTime.h"

#include <openssl/sha.h>

#include <charconv>

namespace qor {

namespace {

// Manages notebooks, the documents chosen as their sources and the items made from them. Each item
// stores a hash of its notebook's sources when it is added; listing the items computes the hash
// again and marks those whose stored value differs. Changes that belong together, such as adding
// an item and moving its notebook to the top, run in one transaction, and the helpers taking a
// connection are meant to join it. Document id sets are written into the SQL text as
// comma-separated numbers, and empty sets return before any statement is built.
std::string idList(const std::set<std::int64_t>& ids) {
    std::string list;
    for (std::int64_t id : ids) list += (list.empty() ? "" : ",") + std::to_string(id);
    return list;
}

// The shortest text that reads back as the same double, with a fractional part even when whole.
std::string shortestDecimal(double value) {
    char buffer[64];
    // Without a format argument, to_chars picks the shorter of fixed and scientific notation and
    // doesn't depend on the locale. It writes no terminating zero, so the text is cut at
    // result.ptr.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    // The letters cover exponents, inf and nan, which must not get a suffix. So 5 becomes "5.0"
    // and 1700000123 becomes "1700000123.0", while 1700000000 is already "1.7e+09" and stays so.
    if (text.find_first_of(".einf") == std::string::npos) text += ".0";
    return text;
}

void touch(const SQLConnection& c, std::int64_t notebookID) {
    // Works on the caller's connection, so it can be part of a transaction that is already open.
    c.execute("UPDATE notebooks SET updated_at = ?2 WHERE id = ?1", {notebookID, secondsSince1970()});
}

std::int64_t lastInsertedID(const SQLConnection& c) {
    const SQLRows rows = c.query("SELECT last_insert_rowid()");
    return rows.empty() ? 0 : rows[0][0].intValue().value_or(0);
}

} // namespace

NotebookStore::NotebookStore(StoreCore& core) : core_(core) {}

std::vector<Notebook> NotebookStore::notebooks() {
    const SQLRows rows = core_.database().withConnection([](const SQLConnection& c) {
        // The subquery counts sources whether enabled or not, and gives 0 for a notebook without
        // any.
        return c.query("SELECT id, name, updated_at,\n"
                       "(SELECT count(*) FROM notebook_sources s WHERE s.notebook_id = notebooks.id)\n"
                       "FROM notebooks ORDER BY updated_at DESC");
    });
    std::vector<Notebook> list;
    for (const SQLRow& row : rows)
        list.push_back({row[0].intValue().value_or(0), row[1].textValue().value_or(""),
                        row[2].doubleValue().value_or(0), row[3].intValue().value_or(0)});
    return list;
}

std::int64_t NotebookStore::createNotebook(const std::string& name) {
    return core_.database().transaction([&](const SQLConnection& c) {
        c.execute("INSERT INTO notebooks (name, updated_at) VALUES (?1, ?2)", {name, secondsSince1970()});
        return lastInsertedID(c);
    });
}

void NotebookStore::renameNotebook(std::int64_t notebookID, const std::string& name) {
    core_.database().withConnection([&](const SQLConnection& c) {
        c.execute("UPDATE notebooks SET name = ?2 WHERE id = ?1", {notebookID, name});
    });
}

void NotebookStore::deleteNotebook(std::int64_t notebookID) {
    core_.database().withConnection(
        [&](const SQLConnection& c) { c.execute("DELETE FROM notebooks WHERE id = ?1", {notebookID}); });
}

void NotebookStore::touchNotebook(std::int64_t notebookID) {
    core_.database().withConnection([&](const SQLConnection& c) { touch(c, notebookID); });
}

std::vector<NotebookSource> NotebookStore::notebookSources(std::int64_t notebookID) {
    const SQLRows rows = core_.database().withConnection([&](const SQLConnection& c) {
        // The card's title is used unless it is empty or there is no card; then the document's
        // name stands in. The LEFT JOIN keeps documents without a card, and sorting uses the
        // resulting title, ignoring ASCII case.
        return c.query("SELECT s.document_id, coalesce(nullif(c.title, ''), d.name) AS title,\n"
                       "coalesce(c.summary, ''), s.enabled\n"
                       "FROM notebook_sources s JOIN documents d ON d.id = s.document_id\n"
                       "LEFT JOIN cards c ON c.document_id = s.document_id\n"
                       "WHERE s.notebook_id = ?1 ORDER BY title COLLATE NOCASE",
                       {notebookID});
    });
    std::vector<NotebookSource> list;
    for (const SQLRow& row : rows)
        list.push_back({row[0].intValue().value_or(0), row[1].textValue().value_or(""), row[2].textValue().value_or(""),
                        row[3].intValue() == 1});
    return list;
}

std::int64_t NotebookStore::addNotebookSources(const std::vector<std::int64_t>& documentIDs, std::int64_t notebookID) {
    return core_.database().transaction([&](const SQLConnection& c) {
        const SQLRows count = c.query("SELECT count(*) FROM notebook_sources WHERE notebook_id = ?1", {notebookID});
        // Count and inserts share the transaction, so the limit is checked against the rows
        // actually present. Room can be 0 or less, in which case no new document is added.
        std::int64_t room = Notebook::maxSources - (count.empty() ? 0 : count[0][0].intValue().value_or(0));
        std::int64_t leftOut = 0;
        for (std::int64_t documentID : documentIDs) {
            // Checked before the room, so a document already held is neither counted as left out
            // nor uses up space. An id given twice is caught too, as the query sees the insert
            // made earlier in this loop. With room for two, document 5 held and 5, 8, 9, 10 given,
            // 8 and 9 are added, 10 is left out and the result is 1.
            if (!c.query("SELECT 1 FROM notebook_sources WHERE notebook_id = ?1 AND document_id = ?2",
                         {notebookID, documentID})
                     .empty())
                continue;
            if (room <= 0) {
                ++leftOut;
                continue;
            }
            c.execute("INSERT INTO notebook_sources (notebook_id, document_id) VALUES (?1, ?2)",
                      {notebookID, documentID});
            --room;
        }
        // Reached even if no document was added, so the notebook moves up in the list either way.
        touch(c, notebookID);
        return leftOut;
    });
}

void NotebookStore::setNotebookSource(std::int64_t documentID, bool enabled, std::int64_t notebookID) {
    core_.database().withConnection([&](const SQLConnection& c) {
        // Switching a source on or off changes neither the notebook's updated_at nor the
        // fingerprint, which doesn't read the enabled column.
        c.execute("UPDATE notebook_sources SET enabled = ?3 WHERE notebook_id = ?1 AND document_id = ?2",
                  {notebookID, documentID, enabled ? 1 : 0});
    });
}

void NotebookStore::removeNotebookSource(std::int64_t documentID, std::int64_t notebookID) {
    core_.database().withConnection([&](const SQLConnection& c) {
        c.execute("DELETE FROM notebook_sources WHERE notebook_id = ?1 AND document_id = ?2", {notebookID, documentID});
    });
}

std::set<std::int64_t> NotebookStore::notebooksHolding(const std::set<std::int64_t>& documentIDs) {
    // No ids means no notebooks, rather than every notebook holding "all of nothing".
    if (documentIDs.empty()) return {};
    // Only decimal ids are joined into the statement.
    const SQLRows rows = core_.database().withConnection([&](const SQLConnection& c) {
        // A notebook qualifies when it has as many matching rows as there are ids. For 3 and 7,
        // one holding both counts 2 and is returned; one holding only 3 counts 1 and isn't. This
        // needs each document to appear at most once per notebook, which addNotebookSources()
        // ensures by looking before it inserts.
        return c.query("SELECT notebook_id FROM notebook_sources WHERE document_id IN (" + idList(documentIDs) +
                           ") GROUP BY notebook_id HAVING count(*) = ?1",
                       {static_cast<std::int64_t>(documentIDs.size())});
    });
    std::set<std::int64_t> holding;
    for (const SQLRow& row : rows)
        if (const auto id = row[0].intValue()) holding.insert(*id);
    return holding;
}

std::string NotebookStore::sourcesFingerprint(const SQLConnection& c, std::int64_t notebookID) {
    // The fixed order matters, since the same sources in another order would give another hash.
    // The text looks like "3:1700000123.5,7:5.0", so adding, removing or updating a document
    // changes it. A notebook without sources hashes the empty text and still gets a fingerprint.
    const SQLRows rows = c.query("SELECT s.document_id, d.updated_at FROM notebook_sources s\n"
                                 "JOIN documents d ON d.id = s.document_id WHERE s.notebook_id = ?1\n"
                                 "ORDER BY s.document_id",
                                 {notebookID});
    std::string text;
    for (const SQLRow& row : rows) {
        if (!text.empty()) text += ',';
        // The number format is part of the stored fingerprints: writing the times differently
        // would make existing items appear to have changed sources.
        text += std::to_string(row[0].intValue().value_or(0)) + ":" + shortestDecimal(row[1].doubleValue().value_or(0));
    }
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    return lowerHex(digest, sizeof digest);
}

std::vector<NotebookItem> NotebookStore::notebookItems(std::int64_t notebookID) {
    const SQLRows rows = core_.database().withConnection([&](const SQLConnection& c) {
        // The current fingerprint is computed once, bound as ?2 and returned with each row, so it
        // can be compared below with the item's made_from. The id settles the order of items with
        // equal times.
        return c.query("SELECT id, kind, title, content, updated_at, made_from, ?2 FROM notebook_items\n"
                       "WHERE notebook_id = ?1 ORDER BY updated_at DESC, id DESC",
                       {notebookID, sourcesFingerprint(c, notebookID)});
    });
    std::vector<NotebookItem> list;
    for (const SQLRow& row : rows) {
        const auto kind = notebookItemKind(row[1].textValue().value_or(""));
        // An item of an unknown kind is passed over in the list and kept in the table.
        if (!kind) continue;
        // Separates the text from the record of what was read, which addNotebookItem() embeds in
        // the same column.
        auto [content, reading] = splitReadingReceipt(row[3].textValue().value_or(""));
        // An item without a stored fingerprint is never marked as changed, as there is nothing to
        // compare with.
        const auto madeFrom = row[5].textValue();
        list.push_back({row[0].intValue().value_or(0), *kind, row[2].textValue().value_or(""), std::move(content),
                        row[4].doubleValue().value_or(0), std::move(reading),
                        madeFrom && madeFrom != row[6].textValue()});
    }
    return list;
}

std::int64_t NotebookStore::addNotebookItem(NotebookItem::Kind kind, const std::string& title,
                                            const std::string& content, const std::vector<SourceRead>& reading,
                                            std::int64_t notebookID) {
    const std::string stored = embedReadingReceipt(content, reading);
    return core_.database().transaction([&](const SQLConnection& c) {
        const double time = secondsSince1970();
        // The fingerprint is taken inside the transaction that inserts the item, so it describes
        // the sources as they stand at that moment.
        c.execute("INSERT INTO notebook_items (notebook_id, kind, title, content, updated_at, made_from)\n"
                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                  {notebookID, rawValue(kind), title, stored, time, sourcesFingerprint(c, notebookID)});
        const std::int64_t id = lastInsertedID(c);
        // Uses the same time as the item instead of touch(), which would read the clock again.
        c.execute("UPDATE notebooks SET updated_at = ?2 WHERE id = ?1", {notebookID, time});
        return id;
    });
}

void NotebookStore::renameNotebookItem(std::int64_t itemID, const std::string& title) {
    core_.database().withConnection([&](const SQLConnection& c) {
        // A new title leaves updated_at and made_from alone, so neither the item's place nor its
        // changed mark is affected.
        c.execute("UPDATE notebook_items SET title = ?2 WHERE id = ?1", {itemID, title});
    });
}

void NotebookStore::deleteNotebookItem(std::int64_t itemID) {
    core_.database().withConnection(
        [&](const SQLConnection& c) { c.execute("DELETE FROM notebook_items WHERE id = ?1", {itemID}); });
}

std::map<std::int64_t, std::string> NotebookStore::cardSummaries(const std::set<std::int64_t>& documentIDs) {
    if (documentIDs.empty()) return {};
    const SQLRows rows = core_.database().withConnection([&](const SQLConnection& c) {
        return c.query("SELECT document_id, summary FROM cards WHERE document_id IN (" + idList(documentIDs) + ")");
    });
    std::map<std::int64_t, std::string> summaries;
    // Documents without a card have no entry in the map, while a card without a summary gives an
    // empty text.
    for (const SQLRow& row : rows)
        if (const auto id = row[0].intValue()) summaries[*id] = row[1].textValue().value_or("");
    return summaries;
}

} // namespace qor
