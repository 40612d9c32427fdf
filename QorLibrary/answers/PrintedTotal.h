#pragma once

// The answer to a question that asks for one named document's total ("What is the total due on the
// Pixelgrove invoice?", "Wie hoch ist die Nachzahlung der Stadtwerke?"), taken from the document's
// card where its page prints that total on a line that names it: the page's own line, cited with
// the page. A small model shown the passages wrote them back or took the figure beside the total.

#include "answers/Asker.h"
#include "cards/DocumentCard.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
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

// What the answers of one named document's printed fields share.
struct NamedDocument {
    std::int64_t id = 0;
    std::string name;    // the document's own
    std::string issuer;  // its card's, else its first page's heading
    std::string heading; // its first page's, which may name it whole where the card's issuer is cut
};
// The words a question may name the document by: its issuer's and its heading's.
std::vector<std::string> ownWords(const NamedDocument& document);
// The one saved document whose issuer, or where its card has none its page's heading, the question
// names by a word of its own; where it names no issuer, the one whose first page prints every word
// it names a thing by; none where it names none or several.
std::optional<NamedDocument> named(const std::string& question, ImportStore& store);
// That document, looked up when first asked for and then kept: the answers of a question's printed
// total, its listed line and its day each ask for it, and each look reads every card.
class NamedLookup {
public:
    explicit NamedLookup(std::string question) : question_(std::move(question)) {}
    const std::optional<NamedDocument>& in(ImportStore& store);

private:
    std::string question_;
    std::optional<std::optional<NamedDocument>> found_;
};
// Lower-cased words, parted at apostrophes too: "l'Atelier" is "l" and "atelier".
std::vector<std::string> wordsOf(const std::string& text);
// Whether two words are one, declined or not: "Stadtwerken" and "Stadtwerke".
bool sameWord(const std::string& a, const std::string& b);
// Whether a word of a question names a word a page prints: the same word, declined or not, or one
// end of it as a compound ("Rente" of "Rentenzahlung", "Miete" of "Kaltmiete").
bool namedBy(const std::string& asked, const std::string& printed);
// Whether a lower-cased word is a kind of document named by what it is for ("gasrechnung",
// "arztquittung"): a kind's word, and a thing's name where a page prints it.
bool kindOfThing(const std::string& word);
// What such a word names the kind by: "internet" of "internetrechnung"; none for another word, or
// where fewer than three letters are left.
std::optional<std::string> thingOfKind(const std::string& word);
// Whether a lower-cased word names no thing of its own: a small word, one for a kind of document or
// a month, or a number.
bool namesNothing(const std::string& word);
// Whether a lower-cased word is one a question asks with rather than names a thing by: a small
// word, one for an amount, a kind of document or a month, or a number.
bool askingWord(const std::string& word);
// Whether each word of the question asks (asking), is a small word, a kind's, a month's or a number,
// or is one of the issuer's words, declined or not.
bool asksOnly(const std::string& question, const std::vector<std::string>& issuerWords,
              const std::function<bool(const std::string&)>& asking);
// A page's line as it reads, without the marks of a table or a heading.
std::string lineText(const std::string& line);
// "The utility bill from Brightwater Energy": how an answer names the document.
std::string documentPhrase(const DocumentCard& card, const NamedDocument& document);
// Whether the card's date or due date falls in the period a question names; any date does where it
// names none.
bool within(const DateFilter& period, const DocumentCard& card);
// The page cited as source 1 of the answer, with the card's total and date.
Citation pageCitation(const NamedDocument& document, const DocumentCard& card, const std::string& page);

// The answer, or none where the question asks anything else, names no issuer of exactly one saved
// document, names a period, or that document's page prints its card's total on no total line and
// no one amount on lines that name a total by a word the question asks with ("nouveau solde").
std::optional<ComposedAnswer> answer(const std::string& question, const QuestionDates::Day& today, ImportStore& store,
                                     NamedLookup& named);

// The answer to a question for the amount of one thing a named document lists ("Wie viel Rente
// wurde … gezahlt?", "How much was the delivery charge on the … invoice?"): the one line of its
// pages that names the thing by a word of the question and ends in an amount. None where such
// lines print two amounts, or the question asks the total.
std::optional<ComposedAnswer> lineAnswer(const std::string& question, const QuestionDates::Day& today,
                                         ImportStore& store, NamedLookup& named);

// The total line of the one document an answer cites, where the question asks what something cost
// "including" a part ("… cost including service", "inklusive MwSt", "TTC") and no priced line names
// the thing asked, or what was paid at a place and nothing else ("What did I pay at the
// pharmacy?"), and the answer gives another amount: a small model gave a receipt's subtotal, or its
// first priced line.
std::optional<ComposedAnswer> includingAnswer(const std::string& question, const ComposedAnswer& answered,
                                              ImportStore& store);

// Whether a lower-cased word says what a bill is for, which names a document by its kind as "bill"
// does: "my phone bill", "die Stromrechnung" ("Strom"), "ma facture d'électricité".
bool isServiceWord(const std::string& word);

// The one bill an answer cites, as a named document: its card's issuer, else its page's heading.
// None for a statement, a payslip or a letter.
std::optional<NamedDocument> citedBill(const Citation& cited, ImportStore& store);

// The same where the question names no issuer but asks only the total of a bill of a kind ("How
// much was my phone bill?") and the model's answer cites that bill alone: the model gave a mobile
// bill's monthly charge for its amount due. None for a statement, a payslip or a letter.
std::optional<ComposedAnswer> citedAnswer(const std::string& question, const Citation& cited,
                                          const QuestionDates::Day& today, ImportStore& store);

} // namespace PrintedTotal
} // namespace qor
