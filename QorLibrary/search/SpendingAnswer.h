#pragma once

// Exact answers to spending questions from the stored cards and bank lines: sums, counts,
// averages, minima and maxima in integer minor units, each purchase counted once.

#include "base/DocumentKind.h"
#include "cards/DocumentCard.h"
#include "records/QuestionPlan.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qor {

class ImportStore;

struct SpendingItem {
    std::int64_t documentID = 0; // 0 for an imported bank line
    std::string name;            // the document's, or the bank line's account
    std::optional<std::string> date;
    std::string merchant;
    std::int64_t cents = 0; // positive for money out
    CardTransaction::Kind kind = CardTransaction::Kind::purchase;
    bool operator==(const SpendingItem&) const = default;
};

struct SpendingAnswer {
    Aggregate aggregate = Aggregate::sum;
    std::optional<std::int64_t> cents; // none for a count, and over no items but for a sum
    std::int64_t count = 0;
    std::vector<SpendingItem> items; // date order; empty for a count
    bool operator==(const SpendingAnswer&) const = default;

    std::optional<SpendingItem> itemMatchingAmount() const;
    // Only the items of the latest document, totalled; unchanged when no item has a document.
    SpendingAnswer latestDocumentOnly() const;
};

nlohmann::ordered_json toJson(const SpendingItem& item);
nlohmann::ordered_json toJson(const SpendingAnswer& answer);

namespace Spending {

const DocumentKinds& statementTypes();
const std::set<std::string>& notInferredCategories();
std::string leftOutReason(CardTransaction::Kind kind);
inline constexpr const char* doubleCountReason = "already counted from another document";

// Throws the store's errors, and AmountTooLarge for a sum that leaves 64 bits.
SpendingAnswer answer(const QuestionPlan& plan, ImportStore& store);
// The plan with the spending categories its words name, its keywords then dropped.
QuestionPlan refinedPlan(const QuestionPlan& plan, const std::string& question, ImportStore& store);
bool mentionsCategory(const std::string& name, const std::vector<std::string>& words);
// Saved documents the plan selects, in card-date order.
std::vector<std::int64_t> documentIDs(const QuestionPlan& plan, bool lenient, ImportStore& store);
std::vector<std::string> payeeNames(ImportStore& store);
// The known payee names the plan's merchants stand for, other spellings of one organisation included.
std::vector<std::string> merchantNames(const QuestionPlan& plan, ImportStore& store);
std::vector<std::pair<SpendingItem, std::string>> leftOut(const QuestionPlan& plan, ImportStore& store);

} // namespace Spending

} // namespace qor
