#pragma once

// The store's figure re-check family: cards of every kind stored before the figure check, checked
// once against their pages, and the marks of which cards have been.

#include "cards/CardColumns.h"
#include "cards/DocumentCard.h"
#include "storage/SQLConnection.h"
#include "store/core/StoreCore.h"

#include <cstdint>
#include <string>
#include <utility>

namespace qor {

class FigureRecheckStore {
public:
    explicit FigureRecheckStore(StoreCore& core);
    FigureRecheckStore(const FigureRecheckStore&) = delete;
    FigureRecheckStore& operator=(const FigureRecheckStore&) = delete;

    bool figuresChecked(std::int64_t documentID);
    void markFiguresLeftOut(std::int64_t documentID);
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
