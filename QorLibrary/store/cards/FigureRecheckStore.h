#pragma once

// The store's figure re-check family: cards of every kind stored before the figure check, checked
// once against their pages, and the marks of which cards have been.

#include "cards/CardColumns.h"
#include "cards/DocumentCard.h"
#include "database/SQLConnection.h"
#include "store/core/StoreCore.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qor {

class FigureRecheckStore {
public:
    explicit FigureRecheckStore(StoreCore& core);
    FigureRecheckStore(const FigureRecheckStore&) = delete;
    FigureRecheckStore& operator=(const FigureRecheckStore&) = delete;

    // Whether the figure check left amounts out of the card.
    bool figuresChecked(std::int64_t documentID);
    void markFiguresLeftOut(std::int64_t documentID);
    // What the figure check left out of a saved card, as its entries name each figure; amounts
    // among them mark the card as figuresChecked.
    void recordFiguresLeftOut(std::int64_t documentID, const std::vector<std::string>& entries, bool amounts);
    std::vector<std::string> figuresLeftOut(std::int64_t documentID);
    static std::vector<std::string> figuresLeftOut(const SQLConnection& connection, std::int64_t documentID);
    // The entries of a stored figures_left_out value; none for one that does not read.
    static std::vector<std::string> leftOutEntries(const std::optional<std::string>& stored);
    // Cards looked at and cards changed.
    std::pair<std::int64_t, std::int64_t> recheckFigures();
    static bool recheckCard(const SQLConnection& connection, std::int64_t documentID);
    static void writeCheckedFigures(const SQLConnection& connection, const DocumentCard& checked,
                                    const StoredCard& stored, std::int64_t documentID);
    static void rewriteSummaryChunk(const SQLConnection& connection, const std::string& summary,
                                    std::int64_t documentID);

private:
    StoreCore& core_;
};

} // namespace qor
