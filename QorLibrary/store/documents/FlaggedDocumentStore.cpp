// The documents the import list asks attention for: badly read pages and open figure checks.

#include "store/documents/FlaggedDocumentStore.h"
#include "store/cards/CardStore.h"
#include "store/cards/FigureRecheckStore.h"
#include "store/documents/DocumentStore.h"
#include "store/documents/DocumentEditStore.h"

#include <functional>
#include <map>

namespace qor {

FlaggedDocumentStore::FlaggedDocumentStore(StoreCore& core, CardStore& cards) : core_(core), cards_(cards) {}

// The limit counts documents, not notes: the inner query picks the newest saved documents that
// have a note to show, and the outer one reads every shown note of those. In SQLite the CROSS JOIN
// fixes the join order, which keeps the inner walk starting from the pages.
std::vector<FlaggedDocument> FlaggedDocumentStore::pageNoteDocuments(std::int64_t limit) {
    const SQLRows rows = core_.database().withConnection([&](const SQLConnection& c) {
        // A page read to nothing is a blank page among others, but a document of nothing but such
        // pages was read to nothing, and asks for a look.
        const auto shown = [](const char* page) {
            // Both queries use this same condition under their own page alias. Were it missing
            // from the inner one, documents with nothing but hidden notes would use up the limit.
            return std::string(page) + ".note IS NOT NULL AND " + page + ".note_dismissed = 0 AND (" + page +
                   ".note != 'empty' OR NOT EXISTS (SELECT 1 FROM pages t WHERE t.document_id = " + page +
                   ".document_id AND t.text != ''))";
        };
        // From the pages with a note, which are few and indexed, to their documents: a walk from the
        // documents down visits every saved one.
        return c.query("SELECT d.id, d.name, p.page, p.note FROM pages p JOIN documents d ON d.id = p.document_id\n"
                       "WHERE " +
                           shown("p") +
                           " AND d.id IN (SELECT q.document_id FROM pages q CROSS JOIN documents s\n"
                           "    ON s.id = q.document_id WHERE " +
                           shown("q") +
                           " AND s.status = 'saved'\n"
                           "    GROUP BY q.document_id ORDER BY q.document_id DESC LIMIT ?1)\n"
                           "ORDER BY d.id DESC, p.page",
                       {limit});
    });
    std::vector<FlaggedDocument> documents;
    for (const SQLRow& row : rows) {
        const std::int64_t id = row[0].intValue().value_or(0);
        // The rows of one document arrive together because of the ORDER BY, so comparing with the
        // last entry is enough to group them.
        if (documents.empty() || documents.back().id != id)
            documents.push_back({id, row[1].textValue().value_or(""), {}});
        // Pages are stored counting from zero: a note "empty" on stored page 3 reads "page 4
        // empty".
        documents.back().notes.push_back("page " + std::to_string(row[2].intValue().value_or(0) + 1) + " " +
                                         row[3].textValue().value_or(""));
    }
    return documents;
}

std::vector<FlaggedDocument> FlaggedDocumentStore::flaggedDocuments(std::int64_t limit) {
    // Keyed by id in descending order, so merging the two sources also yields newest first.
    std::map<std::int64_t, FlaggedDocument, std::greater<>> flagged;
    for (FlaggedDocument& document : pageNoteDocuments(limit)) flagged.emplace(document.id, std::move(document));
    const SQLRows cards = core_.database().withConnection([&](const SQLConnection& c) {
        // The limit here bounds the cards examined, before it is known which of them have open
        // checks. The comparison with 2 comes back as 1, 0 or NULL, and the loop below takes only
        // 1 as true.
        return c.query("SELECT d.id, d.name, c.checks_dismissed, c.figures_checked = 2, c.figures_left_out\n"
                       "FROM documents d JOIN cards c ON c.document_id = d.id\n"
                       "WHERE d.status = 'saved' ORDER BY d.id DESC LIMIT ?1",
                       {limit});
    });
    for (const SQLRow& row : cards) {
        const std::int64_t id = row[0].intValue().value_or(0);
        const std::vector<std::string> checks = DocumentEditStore::visibleChecks(
            cards_.card(id), row[3].intValue() == 1, FigureRecheckStore::leftOutEntries(row[4].textValue()),
            row[2].textValue());
        if (checks.empty()) continue;
        // Finds the entry already made for page notes or creates one, so a document with both
        // appears once, its page notes ahead of its checks.
        FlaggedDocument& document =
            flagged.try_emplace(id, FlaggedDocument{id, row[1].textValue().value_or(""), {}}).first->second;
        document.notes.insert(document.notes.end(), checks.begin(), checks.end());
    }
    std::vector<FlaggedDocument> result;
    for (auto& [id, document] : flagged) {
        // Each source can bring up to limit documents, so a limit of 10 can leave 20 in the map;
        // the oldest beyond the limit are dropped here.
        if (static_cast<std::int64_t>(result.size()) >= limit) break;
        result.push_back(std::move(document));
    }
    return result;
}

} // namespace qor
