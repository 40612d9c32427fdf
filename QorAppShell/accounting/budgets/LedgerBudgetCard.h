#pragma once

// "Budget This Month": the six budgeted categories that have used the most of their budgets, each
// with what it spent of it and its bar, and a link to every budget.

#include "accounting/budgets/LedgerBudgetLine.h"
#include "controls/QorCard.h"

#include <vector>

namespace qor {

class LedgerBudgetCard : public QorCard {
    Q_OBJECT
public:
    // Takes every line of the month and picks what it shows.
    explicit LedgerBudgetCard(const std::vector<LedgerBudgetLine>& lines, QWidget* parent = nullptr);
    // The budgeted lines by used share, largest first, equal shares by name; at most six.
    static std::vector<LedgerBudgetLine> selection(const std::vector<LedgerBudgetLine>& lines);
};

} // namespace qor
