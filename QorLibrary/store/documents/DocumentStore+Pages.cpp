// Stored page elements and the results that reading derived from them.

#include "store/documents/DocumentStore.h"
#include "storage/PageTextLines.h"

#include <services/MessageCoding.h>

namespace qor {

std::vector<std::pair<std::int64_t, std::vector<PageElement>>>
DocumentStore::modelPageElements(std::int64_t documentID) {
    const SQLRows rows = core_.database().withConnection([&](const SQLConnection& c) {
        return c.query("SELECT page, elements FROM pages\n"
                       "WHERE document_id = ?1 AND source = 'model' ORDER BY page",
                       {documentID});
    });
    // Decoded after the lock is left, so a long document holds up no other store call.
    std::vector<std::pair<std::int64_t, std::vector<PageElement>>> pages;
    for (const SQLRow& row : rows) {
        const auto page = row[0].intValue();
        const auto elements = row[1].textValue();
        if (!page || !elements) continue;
        try {
            pages.emplace_back(*page, XPCCoding::decode<std::vector<PageElement>>(*elements));
        } catch (const std::exception&) {
            // A page whose elements do not decode is left out; the others still count.
        }
    }
    return pages;
}

void DocumentStore::replacePageElements(const std::vector<PageElement>& elements, std::int64_t page,
                                        std::int64_t documentID) {
    const Blob stored = XPCCoding::encode(elements);
    std::string text;
    const std::vector<PageElement> lines = pageTextLines(elements);
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i].text;
    core_.database().withConnection([&](const SQLConnection& c) {
        c.execute("UPDATE pages SET elements = ?3, text = ?4\n"
                  "WHERE document_id = ?1 AND page = ?2",
                  {documentID, page, stored, text});
    });
}

void DocumentStore::clearReading(std::int64_t documentID) {
    static const char* const derivedTables[] = {
        "cards", "chunks", "transactions", "card_items", "card_payments", "investment_holdings", "investment_activity"};
    core_.database().transaction([&](const SQLConnection& c) {
        for (const char* table : derivedTables)
            c.execute(std::string("DELETE FROM ") + table + " WHERE document_id = ?1", {documentID});
        c.execute("UPDATE documents SET prose = NULL WHERE id = ?1", {documentID});
    });
}

} // namespace qor
