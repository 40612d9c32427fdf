// Stored page elements and the results that reading derived from them; the finished parts of a reading
// step, kept so that an interrupted reading resumes; and the rows of the import pipeline's own stages:
// the pictures of text-layer pages.

#include "store/documents/PageStore.h"
#include "reading/PageTextLines.h"

#include <services/MessageCoding.h>

namespace qor {

// Reads and writes the page rows of a document and the rows that reading derives from them,
// holding no state beyond the shared store core. Reads fetch raw rows under the connection and
// decode them afterwards, and writes encode their values before taking it. Finished parts of a
// step go in through saveStepPart and come back through stepParts, keyed by document, step name
// and ordinal. Text-layer pages take a separate path: textLayerPictures hands out their pictures,
// and addPictureDescriptions writes a page's elements and tagged text back.
PageStore::PageStore(StoreCore& core) : core_(core) {}

std::vector<std::pair<std::int64_t, std::vector<PageElement>>> PageStore::modelPageElements(std::int64_t documentID) {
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
            // The decode runs before the append, so a throw leaves no half-built entry for the
            // page.
            pages.emplace_back(*page, MessageCoding::decode<std::vector<PageElement>>(*elements));
        } catch (const std::exception&) {
            // A page whose elements do not decode is left out; the others still count.
        }
    }
    return pages;
}

// Elements and text are written by one UPDATE, so a page's text can't fall out of step with the
// elements it was built from.
void PageStore::replacePageElements(const std::vector<PageElement>& elements, std::int64_t page,
                                    std::int64_t documentID) {
    const Blob stored = MessageCoding::encode(elements);
    std::string text;
    const std::vector<PageElement> lines = pageTextLines(elements);
    // The newline goes before each line but the first: lines "a" and "b" give "a\nb", and no lines
    // give an empty text.
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i].text;
    core_.database().withConnection([&](const SQLConnection& c) {
        c.execute("UPDATE pages SET elements = ?3, text = ?4\n"
                  "WHERE document_id = ?1 AND page = ?2",
                  {documentID, page, stored, text});
    });
}

// The pages themselves and the kept step parts are left in place; only derived rows and the
// document's prose go.
void PageStore::clearReading(std::int64_t documentID) {
    static const char* const derivedTables[] = {
        "cards", "chunks", "transactions", "card_items", "card_payments", "investment_holdings", "investment_activity"};
    core_.database().transaction([&](const SQLConnection& c) {
        // A table name can't be a bound parameter, so it is joined into the statement; the names
        // come only from the fixed list above.
        for (const char* table : derivedTables)
            c.execute(std::string("DELETE FROM ") + table + " WHERE document_id = ?1", {documentID});
        c.execute("UPDATE documents SET prose = NULL WHERE id = ?1", {documentID});
    });
}

// A row without an ordinal is skipped, while a missing body reads as empty text and missing
// seconds as 0. The map hands the parts back in ordinal order, though the query sets none.
std::map<std::int64_t, ProseResult> PageStore::stepParts(std::int64_t documentID, const std::string& step) {
    const SQLRows rows = core_.database().withConnection([&](const SQLConnection& c) {
        return c.query("SELECT ord, body, seconds FROM step_parts WHERE document_id = ?1 AND step = ?2",
                       {documentID, step});
    });
    std::map<std::int64_t, ProseResult> parts;
    for (const SQLRow& row : rows)
        if (auto ord = row[0].intValue())
            parts.emplace(*ord, ProseResult{row[1].textValue().value_or(""), row[2].doubleValue().value_or(0)});
    return parts;
}

void PageStore::saveStepPart(std::int64_t ord, std::int64_t documentID, const std::string& step,
                             const std::string& body, double seconds) {
    core_.database().withConnection([&](const SQLConnection& c) {
        // The values are bound by position with no column list, so they must follow the table's
        // column order, which differs from the order of this function's arguments.
        c.execute("INSERT OR REPLACE INTO step_parts VALUES (?1, ?2, ?3, ?4, ?5)",
                  {documentID, step, ord, body, seconds});
    });
}

std::vector<std::pair<std::int64_t, std::vector<PageElement>>> PageStore::textLayerPictures(std::int64_t documentID) {
    const SQLRows rows = core_.database().withConnection([&](const SQLConnection& c) {
        return c.query("SELECT page, elements FROM pages\n"
                       "WHERE document_id = ?1 AND source = 'text-layer' AND elements IS NOT NULL\n"
                       "ORDER BY page",
                       {documentID});
    });
    std::vector<std::pair<std::int64_t, std::vector<PageElement>>> pages;
    for (const SQLRow& row : rows) {
        const auto page = row[0].intValue();
        const auto elements = row[1].textValue();
        if (!page || !elements) continue;
        std::vector<PageElement> decoded;
        try {
            decoded = MessageCoding::decode<std::vector<PageElement>>(*elements);
        } catch (const std::exception&) {
            continue; // a page whose elements do not decode has no pictures to describe
        }
        std::vector<PageElement> pictures;
        for (PageElement& element : decoded)
            if (element.type == PageElement::picture) pictures.push_back(std::move(element));
        // A page that decodes but holds no picture is still returned, with an empty list.
        pages.emplace_back(*page, std::move(pictures));
    }
    return pages;
}

void PageStore::addPictureDescriptions(const std::vector<PageElement>& pictures, const std::vector<std::string>& texts,
                                       std::int64_t page, std::int64_t documentID) {
    std::optional<std::string> elements;
    // With no pictures the optional stays unset, so the column becomes NULL instead of an encoded
    // empty list, and textLayerPictures then passes the page over.
    if (!pictures.empty()) elements = MessageCoding::encode(pictures);
    std::string tagged;
    // Each description starts its own line: texts "a" and "b" append "\n[picture] a\n[picture] b".
    for (const std::string& text : texts) tagged += "\n[picture] " + text;
    core_.database().withConnection([&](const SQLConnection& c) {
        // The elements are replaced but the text is extended, so a second call for the same page
        // adds its descriptions again.
        c.execute("UPDATE pages SET elements = ?3, text = text || ?4\nWHERE document_id = ?1 AND page = ?2",
                  {documentID, page, SQLValue(elements), tagged});
    });
}

void PageStore::keepCardPart(const std::string& body, std::int64_t ord, std::int64_t documentID) noexcept {
    try {
        // The part is filed under the step name "card" with 0 seconds, so stepParts must be asked
        // for that same name. The catch is needed because an exception leaving a noexcept function
        // ends the program.
        saveStepPart(ord, documentID, "card", body, 0);
    } catch (const std::exception&) {
        // Only this resumption point is lost.
    }
}

} // namespace qor
