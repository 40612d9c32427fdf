#pragma once

// An amount a letter changes on one line ("From 1 June 2025 the monthly rent will be £1,185.00
// instead of £1,120.00.", "von 780,00 EUR auf 835,00 EUR", "passera de 61,20 € à 64,80 €"), asked as
// it will be: a small model answered the new rent with the old one, both printed on the line it cited.

#include "records/AnswerRecords.h"

#include <optional>
#include <string>
#include <vector>

namespace qor::ChangedAmount {

struct Change {
    std::string line;  // the page's line, cleaned of table marks
    std::string newer; // the amount as printed, with its currency
    std::string older;
};

// The changes of amount that the lines of a text print: "A instead of B", "from B to A" and their
// German and French forms.
std::vector<Change> changes(const std::string& text);

// Whether the question asks for an amount as it will be ("new", "neue", "nouvelle", "will be",
// "from June") and not as it was.
bool asksNew(const std::string& question);

// Where the question asks a new amount and the answer gives only the old one of a change its cited
// passages print, the answer that gives the new one with the line, citing that passage.
std::optional<std::string> mended(const std::string& question, const std::string& answer,
                                  const std::vector<Citation>& cited);

} // namespace qor::ChangedAmount
