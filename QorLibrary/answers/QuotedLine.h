#pragma once

// The page's own line for a question a small model only wrote back: "Auf wie viel Prozent steigt
// der Zusatzbeitrag …?" answered with the question again, where an excerpt prints "zum 1. Januar
// 2026 steigt unser Zusatzbeitrag von 2,5 % auf 2,9 %.".

#include "records/AnswerRecords.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace qor::QuotedLine {

struct Quoted {
    std::size_t excerpt = 0; // of the excerpts given
    std::string line;
};

// The line of the excerpts that names more than half of the things the question names by words of
// its own (none that asks, points or names a document, its kind or its issuer: `namingWords` and
// the words of the excerpt's first line, its sender's or its heading; a kind named by what it is
// for, "Internetrechnung", names that thing) and
// prints a figure of the field the question asks: an amount, a day, a rate, a number of four digits
// or more for an identifier, or any figure where it asks for no field. A line that names them
// without the figure is read on into the next. Of two lines of one excerpt, the one whose words the
// excerpt's other lines print less often; none where two are alike or where no line does.
std::optional<Quoted> find(const std::string& question, const std::vector<Citation>& excerpts,
                           const std::vector<std::string>& namingWords);

} // namespace qor::QuotedLine
