#pragma once

// A question plan as SQL conditions over the columns of one query. Every value that comes from a
// question or a document is bound; only integers and fixed texts are written into the statement.

#include "records/QuestionPlan.h"
#include "database/SQLConnection.h"

#include <optional>
#include <string>
#include <vector>

namespace qor {

struct FilterColumns {
    std::string date;                    // the item's day, compared with "yyyy-MM-dd" texts
    std::string amount;                  // minor units, compared with the plan's bounds
    std::optional<std::string> merchant; // none: the card's issuer and its transactions
    bool lenient = false;                // a NULL column passes its condition; unknown merchants add none
    bool fullText = false;               // keywords also search the document's chunks
};

// Appends the plan's conditions (for the caller to join with " AND ") and their bound values;
// each value is written as "?" and its 1-based place in values. names: the plan's merchants
// widened to the known payee names.
void planFilterSQL(std::vector<std::string>& conditions, std::vector<SQLValue>& values, const QuestionPlan& plan,
                   const FilterColumns& columns, const std::vector<std::string>& names);
// Cards without a currency or in the home currency, the code bound.
std::string homeCurrencyCondition(std::vector<SQLValue>& values);
// " from …", " of type …", " dated …": which documents the plan covered; empty when all.
std::string planScopeText(const QuestionPlan& plan, const std::vector<std::string>& names);

} // namespace qor
