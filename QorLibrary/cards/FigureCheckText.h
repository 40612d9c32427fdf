#pragma once
// Patterns and line readers the figure check's parts share (UTF-16 forms).
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cards/DocumentCard.h"
#include "base/Regex.h"

namespace qor::FigureCheck::text {

const Regex& percentage();
const Regex& negativeAmount();
const Regex& plainInteger();
const Regex& identifierLabel();
// Whether line[0, end), lower-cased, ends in an identifier label (invoice, store,
// phone, # and the like): the identifier-label pattern, run on the few
// characters before `end` that can take part in a match.
bool identifierLabelBefore(const UText16& line, int32_t end);
const Regex& countPattern();
const Regex& zeroPattern();

std::string key(const UText16& number);
std::vector<std::string> keys(const UText16& run);
std::optional<Cents> lineAmount(const UText16& line);
// The same from the line's number runs, when they are at hand.
std::optional<Cents> amountOfRuns(const std::vector<UText16>& runs);

// A number run with its keys, read once for the many questions of the page model.
struct NumberRun {
    explicit NumberRun(const UText16& run);
    UText16 text;
    std::vector<std::string> keys;
    bool onlyNumbers = true;
};
std::vector<NumberRun> numberRunsOf(const UText16& line);
std::optional<Cents> amountOfRuns(const std::vector<NumberRun>& runs, std::int64_t scale);
bool isTotalLine(const UText16& line);
bool isTaxLine(const UText16& lowered);
// Whether the lower-cased text may name a tax: every tax word holds "ax", "va"
// or "tx", or "st" after one of g, h, p, q and w.
bool mayNameTax(const UText16& lowered);
UText16 lineLabel(const UText16& line);
// How many of the words occur in the lower-cased line.
int wordsFound(const UText16& loweredLine, const std::vector<UText16>& words);
// At least half of the words occur in the lower-cased line.
bool holdsHalf(const UText16& loweredLine, const std::vector<UText16>& words);
// The words of a number as written that hold a digit: "0047-2219" of "Ref 0047-2219", "****4417" of
// "Card ****4417"; the text itself where none does.
std::string numberWords(const std::string& number);
std::string money(Cents cents);
// In the card's own currency, as the page prints it; the home currency's where it names none.
std::string money(Cents cents, const std::optional<std::string>& currency);

// The word lists of many descriptions, each distinct list kept once: equal lists
// give equal answers, and long documents repeat the same words on every line.
struct DescriptionWords {
    DescriptionWords(const std::vector<std::string>& descriptions, int minimum);
    // The distinct lists of every description but the one at `at`.
    std::vector<const std::vector<UText16>*> othersOf(std::size_t at) const;
    const std::vector<UText16>& of(std::size_t at) const { return lists[listOf[at]]; }

    std::vector<std::vector<UText16>> lists;
    std::vector<std::size_t> listOf;
    std::vector<int> uses;
};

// How many words of a list each page line holds, counted once per list for
// many questions; lists are known by their address and must outlive this.
class WordLines {
public:
    explicit WordLines(const std::vector<UText16>& loweredLines) : lines_(loweredLines) {}
    const std::vector<int>& counts(const std::vector<UText16>& words);

private:
    const std::vector<UText16>& lines_;
    std::map<const std::vector<UText16>*, std::vector<int>> cache_;
};

// Whether the line, trimmed at its end, ends in a digit of `digits` after white space.
bool endsInDigit(const UText16& line, bool afterWhite, UChar32 lowest = u'0');

} // namespace qor::FigureCheck::text
