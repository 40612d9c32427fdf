// The rows of the import pipeline's own stages: the pictures of text-layer pages.

#include "store/documents/DocumentStore.h"

#include <services/MessageCoding.h>

namespace qor {

// Feeds picture descriptions into pages that came from a text layer. textLayerPictures picks the
// picture elements out of each page, and addPictureDescriptions writes back the pictures kept and
// appends their texts to the page's own text. keepCardPart stores a finished part of the card step
// through saveStepPart.
std::vector<std::pair<std::int64_t, std::vector<PageElement>>>
DocumentStore::textLayerPictures(std::int64_t documentID) {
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
            decoded = XPCCoding::decode<std::vector<PageElement>>(*elements);
        } catch (const std::exception&) {
            continue; // a page whose elements do not decode has no pictures to describe
        }
        std::vector<PageElement> pictures;
        for (PageElement& element : decoded)
            if (element.type == PageElement::picture) pictures.push_back(std::move(element));
        // A page without pictures is still returned, with an empty list. Handing that list to
        // addPictureDescriptions sets its elements to NULL, and the query above then passes the
        // page by.
        pages.emplace_back(*page, std::move(pictures));
    }
    return pages;
}

void DocumentStore::addPictureDescriptions(const std::vector<PageElement>& pictures,
                                           const std::vector<std::string>& texts, std::int64_t page,
                                           std::int64_t documentID) {
    std::optional<std::string> elements;
    if (!pictures.empty()) elements = XPCCoding::encode(pictures);
    std::string tagged;
    // Texts "a cat" and "a map" give "\n[picture] a cat\n[picture] a map". The UPDATE appends
    // this, so a second call for the page adds it again.
    for (const std::string& text : texts) tagged += "\n[picture] " + text;
    core_.database().withConnection([&](const SQLConnection& c) {
        c.execute("UPDATE pages SET elements = ?3, text = text || ?4\nWHERE document_id = ?1 AND page = ?2",
                  {documentID, page, SQLValue(elements), tagged});
    });
}

void DocumentStore::keepCardPart(const std::string& body, std::int64_t ord, std::int64_t documentID) noexcept {
    try {
        // The seconds are stored as 0, since no timing is passed in.
        saveStepPart(ord, documentID, "card", body, 0);
    } catch (const std::exception&) {
        // Only this resumption point is lost.
    }
}

} // namespace qor
