/*
 * Holds decoded page elements behind a shared pointer to constant data, so copies of the object
 * share one list.
 */
#include "documentpage/PdfReadLines.h"

#include "store/ImportStore.h"
#include "store/documents/DocumentStore.h"
#include "services/MessageCoding.h"
#include "services/PageMessages.h"

namespace qor {

// Starts with an empty list, not a null pointer, because pages() and pageCount() dereference it
// unchecked.
PdfReadLines::PdfReadLines() : pages_(std::make_shared<const Pages>()) {}

PdfReadLines::PdfReadLines(Pages pages) : pages_(std::make_shared<const Pages>(std::move(pages))) {}

PdfReadLines PdfReadLines::stored(ImportStore& store, std::int64_t documentID) {
    Pages pages;
    for (const auto& [elements, text] : store.documents().pageElements(documentID)) {
        if (!elements) {
            pages.emplace_back();
            continue;
        }
        try {
            pages.emplace_back(MessageCoding::decode<std::vector<PageElement>>(*elements));
        } catch (const std::exception&) {
            // An empty entry keeps the page's place, so later indexes still match; one bad page
            // doesn't stop the rest.
            pages.emplace_back();
        }
    }
    return PdfReadLines(std::move(pages));
}

std::size_t PdfReadLines::pageCount() const { return pages_->size(); }

// Copies sharing a list compare equal without walking it.
bool operator==(const PdfReadLines& a, const PdfReadLines& b) { return a.pages_ == b.pages_ || *a.pages_ == *b.pages_; }

} // namespace qor
