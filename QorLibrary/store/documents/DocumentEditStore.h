#pragma once

// The document-edits family of the store: the person's edits of a stored document, its date,
// dismissed checks and page notes, the category of a line item, and sending it to be read again.

#include "cards/DocumentCard.h"
#include "database/SQLConnection.h"
#include "store/core/StoreCore.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qor {

class CardStore;
class FigureRecheckStore;
class PaperTrailStore;

class DocumentEditStore {
public:
    DocumentEditStore(StoreCore& core, CardStore& cards, FigureRecheckStore& figureRechecks,
                      PaperTrailStore& paperTrail);
    DocumentEditStore(const DocumentEditStore&) = delete;
    DocumentEditStore& operator=(const DocumentEditStore&) = delete;

    static void refreshFileName(const SQLConnection& connection, std::int64_t documentID);
    void setDocumentDate(std::int64_t documentID, const std::optional<std::string>& date, bool keep);
    bool hasUserDate(std::int64_t documentID);
    static std::optional<std::string> userDate(const SQLConnection& connection, std::int64_t documentID);
    // The card's check sentences that the person has not dismissed: its arithmetic, then what the
    // figure check left out, named by `leftOut` (cards saved before the figure check kept its
    // entries have only the `figuresLeftOut` mark).
    static std::vector<std::string> visibleChecks(const std::optional<DocumentCard>& card, bool figuresLeftOut,
                                                  const std::vector<std::string>& leftOut,
                                                  const std::optional<std::string>& dismissed);
    void dismissChecks(std::int64_t documentID);
    void setDismissedChecks(std::int64_t documentID, const std::optional<std::string>& dismissed);
    void dismissNotes(std::int64_t documentID);
    void setItemCategory(const std::optional<std::string>& name, std::int64_t documentID, std::int64_t line);
    void readAgain(std::int64_t documentID);

private:
    static std::vector<std::string> checkSentences(const std::optional<DocumentCard>& card, bool figuresLeftOut,
                                                   const std::vector<std::string>& leftOut);

    StoreCore& core_;
    CardStore& cards_;
    FigureRecheckStore& figureRechecks_;
    PaperTrailStore& paperTrail_;
};

} // namespace qor
