#pragma once

// The answer to a question that asks when one named document is due or what day it bears ("When
// is the Brightwater bill due?", "Wann ist die Rechnung von Stadtwerke fällig?", "De quand date la
// facture de l'Atelier Lumière ?"), taken from the card's due date or date where a line of its page
// prints that day as such: the page's own line, cited with the page. A small model shown the
// passages answered with another date of the page, or with none.

#include "answers/Asker.h"
#include "answers/PrintedTotal.h"

#include <optional>
#include <string>
#include <vector>

namespace qor {

class ImportStore;

namespace PrintedDay {

enum class Asked { due, dated, paid };

// The day a question asks of a document and nothing else of it: its due day for "due", "fällig",
// "échéance" or when it must be paid; the day it was paid for "when did I pay", which only a
// receipt's date is; its own date for "when" or "date" otherwise. None where the
// question asks an amount or has other words than small words, words for a kind of document, the
// issuer's (issuerWords) and these.
std::optional<Asked> asked(const std::string& question, const std::vector<std::string>& issuerWords);

// The line of the page that prints the day ("yyyy-MM-dd") as the page's dates read, as a due day
// ("Please pay by 28 February 2025", "Fällig am 17.11.2025") or as the document's own date
// ("Invoice date: 3 February 2025"), cleaned of table marks; never a line of a period, a payment
// or a balance for the document's date, but for a statement's the line of the period it ends.
// The one day ("yyyy-MM-dd") the pages print on lines that name paying it ("Amount due: £38.40 by
// 20 November 2026"); none where they print none, or two.
std::optional<std::string> printedDueDay(const std::vector<std::string>& pages);
std::optional<std::string> dayLine(const std::string& page, const std::string& day, Asked asked, bool statement);

// Whether an answer writes the day in some form a page prints it.
bool gives(const std::string& answer, const std::string& day);

struct Printed {
    ComposedAnswer answer;
    std::string day; // "yyyy-MM-dd"
};

// The answer, or none where the question asks anything else, names no issuer of exactly one saved
// document, names a period without its date, or no page prints the card's day as asked.
std::optional<Printed> answer(const std::string& question, const QuestionDates::Day& today, ImportStore& store,
                              PrintedTotal::NamedLookup& named);

// The same for the one bill an answer cites where the question names it by what it is for ("When
// is the electricity bill due?") or by a word its pages print ("the dentist bill"): the small model
// gave the bill's date for its due date.
std::optional<Printed> citedAnswer(const std::string& question, const Citation& cited, const QuestionDates::Day& today,
                                   ImportStore& store);

} // namespace PrintedDay
} // namespace qor
