#pragma once

// The money lines a card contributes to the books: its own transactions, or one line made from its
// total (a purchase for a receipt not printed as a refund, a bill for a document to be paid).

#include "cards/DocumentCard.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

// A payment that a bill card itself records.
struct EventPayment {
    std::string description; // methods and last fours, then " · noted on the bill"
    std::string date;        // the latest payment day, empty when none is dated
    Cents cents = 0;
    bool operator==(const EventPayment&) const = default;
};

namespace EventPaymentMatch {
// The payments of a bill card that add up to at least its total.
std::optional<EventPayment> notedPayment(const DocumentCard& card, DocumentKind type);
} // namespace EventPaymentMatch

// type is the document type; pages the joined page texts, read only for a receipt.
std::vector<CardTransaction> ledgerTransactions(const DocumentCard& card, DocumentKind type, std::string_view pages);

} // namespace qor
