#pragma once

// The lines read from a document's pages, kept out of the Qt units: the page messages are
// plain structs whose field names collide with Qt's keywords.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qor {

class ImportStore;
struct PageElement;

class PdfReadLines {
public:
    using Pages = std::vector<std::optional<std::vector<PageElement>>>;

    PdfReadLines();
    explicit PdfReadLines(Pages pages);

    // The stored pages of a document, in page order; a page whose elements are missing or do not
    // decode counts as not read.
    static PdfReadLines stored(ImportStore& store, std::int64_t documentID);

    std::size_t pageCount() const;
    const Pages& pages() const { return *pages_; }

    friend bool operator==(const PdfReadLines& a, const PdfReadLines& b);

private:
    std::shared_ptr<const Pages> pages_;
};

} // namespace qor
