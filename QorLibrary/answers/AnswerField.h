#pragma once

// The field a question asks for and whether an answer's figures give it: an amount for "how much"
// and what something cost, a date for "when", the number the question names for "my passport
// number". A small model answers with whatever figure its excerpts hold: a data volume for what was
// spent, an account number for a passport's.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace qor::AnswerField {

enum class Field { any, amount, date, identifier };

struct Asked {
    Field field = Field::any;
    std::vector<std::string> names; // an identifier's words before "number", lower-cased: "national insurance"
    bool operator==(const Asked&) const = default;
};

// The field a question in English, German or French asks for. Anything else, and a question asking
// yes or no, asks for any field.
Asked asked(const std::string& question);

// Whether the question asks a rate: a percentage, "Prozent", "le taux". A rate is no amount.
bool asksRate(const std::string& question);

// Whether the answer gives the field from the passages it cites: an amount (as English, German or
// French pages print it: "1,745.30", "1.745,30", "3 255,07") or a date that one of them prints, or
// a number printed in one that names the identifier; and where the question names a cited line by
// its label of two words or more ("the total due"), that line's amount. An answer that writes no
// figure is not judged.
bool answers(const std::string& question, const std::string& answer, const std::vector<std::string>& cited);

// The amounts a text prints as money with two decimals, as English, German and French pages print
// them ("1,745.30", "1.745,30", "3 255,07", "24,23"), in minor units of the home currency.
std::set<std::int64_t> printedAmounts(const std::string& text);

// The text with its money figures that read as one of the amounts blanked out.
std::string withoutAmounts(const std::string& text, const std::set<std::int64_t>& amounts);

// Whether the text writes a figure of the field the question asks that `besides` doesn't print: an
// amount printed as money ("24,23 €", "1,745.30", "43 EUR"), a day, a number of four digits or more
// for an identifier. A question that asks for any field has none.
bool writesField(const std::string& question, const std::string& text, const std::string& besides);

} // namespace qor::AnswerField
