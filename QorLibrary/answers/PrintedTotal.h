#pragma once

// The answer to a question that asks for one named document's total ("What is the total due on the
// Pixelgrove invoice?", "Wie hoch ist die Nachzahlung der Stadtwerke?"), taken from the document's
// card where its page prints that total on a line that names it: the page's own line, cited with
// the page. A small model shown the passages wrote them back or took the figure beside the total.

#include "answers/Asker.h"

#include <optional>
#include <string>
#include <vector>

namespace qor {

class ImportStore;

namespace PrintedTotal {

// Whether the question asks for a document's total and nothing else of it: a word for the amount
// asked ("how much", "total", "owe", "Betrag", "combien"), and otherwise only small words, words for a
// kind of document and the words the named issuers give (issuerWords).
bool asksTotal(const std::string& question, const std::vector<std::string>& issuerWords);

// Where the page prints the total on a line that names a total ("Total due GBP 9,648.00",
// "Nachzahlung 122,85"), that line, cleaned of table marks; never a subtotal's or a tax's line.
std::optional<std::string> totalLine(const std::string& page, std::int64_t cents);

// Whether a number of the text reads as the amount, its thousands parted by commas, points or spaces.
bool holdsAmount(const std::string& text, std::int64_t cents);

// The one saved document whose issuer, or where its card has none its page's heading, the question
// names by a word of its own; none where it names none or several.
std::optional<std::int64_t> namedDocument(const std::string& question, ImportStore& store);

// The answer, or none where the question asks anything else, names no issuer of exactly one saved
// document, names a period, or that document's page prints its card's total on no total line.
std::optional<ComposedAnswer> answer(const std::string& question, const QuestionDates::Day& today, ImportStore& store);

} // namespace PrintedTotal
} // namespace qor
