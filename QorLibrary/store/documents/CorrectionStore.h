/*
 * Keeps the person's value for a card field next to the value that was read, so that a correction
 * can be undone, laid over a new reading or carried to another document. The static methods work
 * on a connection the caller passes in, so their writes belong to whatever transaction the caller
 * has open. The others reach the database through the shared core. Changes to a stored card end in
 * one common step that updates the dependent bill, file name or event states.
 */
#pragma once

// The corrections family of the store: page notes of incomplete reading, the document kind, and the
// person's corrections of card fields.

#include "cards/CardField.h"
#include "cards/DocumentCard.h"
#include "custody/Custody.h"
#include "database/SQLConnection.h"
#include "store/core/StoreCore.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qor {

class CorrectionStore {
public:
    explicit CorrectionStore(StoreCore& core);
    CorrectionStore(const CorrectionStore&) = delete;
    CorrectionStore& operator=(const CorrectionStore&) = delete;

    static void setPageNote(const SQLConnection& connection, const std::optional<std::string>& note,
                            std::int64_t documentID);
    std::optional<std::string> documentKind(std::int64_t documentID);
    static void updateDocumentKind(const SQLConnection& connection, std::int64_t documentID);
    void correctCard(CardField field, const SQLValue& value, std::int64_t documentID);
    void useReadValue(CardField field, std::int64_t documentID);
    std::map<CardField, SQLValue> readValues(std::int64_t documentID);
    static void applyCorrections(const SQLConnection& connection, DocumentCard& card, std::int64_t documentID);
    static std::vector<CustodyEvent> carryCorrections(const SQLConnection& connection, std::int64_t from,
                                                      std::int64_t to);

private:
    static void correctionFollowUps(const SQLConnection& connection, CardField field, std::int64_t documentID,
                                    const SQLValue& current, const SQLValue& value,
                                    const std::optional<std::string>& oldEvent);

    // Held by reference and not owned, so the core must outlive this object.
    StoreCore& core_;
};

} // namespace qor
