#pragma once

// The pages family of the store: a document's stored page elements and what reading derived from
// them, the finished parts of a reading step kept so that an interrupted reading resumes, and the
// rows of the import pipeline's own stages.

#include "reading/ProseResult.h"
#include "store/core/StoreCore.h"

#include <services/PageMessages.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qor {

class PageStore {
public:
    explicit PageStore(StoreCore& core);
    PageStore(const PageStore&) = delete;
    PageStore& operator=(const PageStore&) = delete;

    // Pages read by a model, decoded, in page order; pages that do not decode are left out.
    std::vector<std::pair<std::int64_t, std::vector<PageElement>>> modelPageElements(std::int64_t documentID);
    // Stores a page's new elements and the text rebuilt from their lines; a missing page stays missing.
    void replacePageElements(const std::vector<PageElement>& elements, std::int64_t page, std::int64_t documentID);
    // Removes everything reading derived from the document's pages, in one transaction.
    void clearReading(std::int64_t documentID);

    std::map<std::int64_t, ProseResult> stepParts(std::int64_t documentID, const std::string& step);
    void saveStepPart(std::int64_t ord, std::int64_t documentID, const std::string& step, const std::string& body,
                      double seconds);

    // The pictures of text-layer pages (each page's picture elements, in page order) and their
    // descriptions written into the page's elements and, tagged, its text.
    std::vector<std::pair<std::int64_t, std::vector<PageElement>>> textLayerPictures(std::int64_t documentID);
    void addPictureDescriptions(const std::vector<PageElement>& pictures, const std::vector<std::string>& texts,
                                std::int64_t page, std::int64_t documentID);
    // One kept piece of the card read (part 0 the first read); a failed write is dropped, and
    // the piece is read again on the next try.
    void keepCardPart(const std::string& body, std::int64_t ord, std::int64_t documentID) noexcept;

private:
    StoreCore& core_;
};

} // namespace qor
