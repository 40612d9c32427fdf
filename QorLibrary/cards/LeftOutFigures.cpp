/*
 * Turns the outcome of the figure check into plain sentences for a reader. The code has two
 * independent entrances: sentences parses the text entries for what was left out and groups them
 * by reason, while notOnPage compares the dates and currency a card still holds with the text of
 * its pages. The parsing depends on the exact prefixes of the entries, so a change in their
 * wording must be matched here. No state is kept between calls.
 */
#include "cards/LeftOutFigures.h"

#include "base/DayReading.h"
#include "base/HomeCurrency.h"
#include "cards/DateRepairs.h"
#include "cards/FigureCheckPage.h"
#include "cards/FigureCheck.h"
#include "cards/FigureCheckResult.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace qor::LeftOutFigures {

namespace {

// Up to eight names are listed in full. Nine become seven names "and 2 more", so the text never
// ends in "and 1 more".
constexpr std::size_t namedAtMost = 8;

// Recognises an entry by its prefix and cuts that off by length: "item $4.00" becomes "an item of
// $4.00". An entry without a known prefix keeps its whole text after "the".
std::string named(const std::string& entry) {
    if (entry == "summary sentence") return "a sentence of the summary";
    if (entry.starts_with("item ")) return "an item of " + entry.substr(5);
    if (entry.starts_with("tag ")) return "the search tag " + entry.substr(4);
    return "the " + entry;
}

std::string listed(const std::vector<std::string>& names) {
    std::string text;
    const std::size_t shown = names.size() > namedAtMost ? namedAtMost - 1 : names.size();
    for (std::size_t i = 0; i < shown; ++i) {
        // Compares with the full count, not the shown one, so a shortened list uses commas up to
        // its closing "and 2 more".
        const bool last = i + 1 == names.size();
        text += (i == 0 ? "" : last ? " and " : ", ") + names[i];
    }
    if (shown < names.size()) text += " and " + std::to_string(names.size() - shown) + " more";
    return text;
}

// A figure the pages print as something other than its field: its label, what they print it as,
// and the figure.
struct PrintedAs {
    std::string label, what, figure;
};

// Splits an entry of the form "label printed as what: figure" at the first colon after the head.
// An entry that begins with no known label, or has no such colon, gives nothing and is handled as
// an ordinary one.
std::optional<PrintedAs> printedAsOther(const std::string& entry) {
    for (const char* label : FigureCheck::printedAsLabels) {
        const std::string head = std::string(label) + " printed as ";
        // The search starts behind the head, so a colon inside the label cannot be taken for the
        // separator.
        const std::size_t colon = entry.find(": ", head.size());
        if (entry.starts_with(head) && colon != std::string::npos)
            return PrintedAs{label, entry.substr(head.size(), colon - head.size()), entry.substr(colon + 2)};
    }
    return std::nullopt;
}

// Year, month and day in that order, or nothing when the stored text does not read as a day.
std::optional<std::array<int, 3>> parts(const std::string& day) {
    const auto read = DayReading::stored(day);
    if (!read) return std::nullopt;
    return std::array<int, 3>{read->year(), read->month(), read->day()};
}

// How the pages print a day the card holds: whole, without its year, as its month alone, or not at all.
enum class Printed { whole, withoutYear, monthOnly, no };

// Tests run from the fullest print to the weakest and the first match wins, so a day printed whole
// somewhere is not reported for a shorter print elsewhere. Text that does not read as a day counts
// as not printed, unless the whole-day test already found it.
Printed printedAs(const std::string& day, std::string_view pages) {
    if (DayReading::printedEitherWay(pages).contains(day)) return Printed::whole;
    const auto own = parts(day);
    if (!own) return Printed::no;
    if (DateRepairs::dayMonthPairs(pages).contains({(*own)[1], (*own)[2]})) return Printed::withoutYear;
    if (DateRepairs::monthEndDate(day, pages) == day) return Printed::monthOnly;
    return Printed::no;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

// Sorts each entry into one kind of sentence. Plain names and printed-as figures are collected and
// joined at the end, while total and currency sentences are written at once.
std::vector<std::string> sentences(const std::vector<std::string>& entries,
                                   const std::optional<std::string>& currency) {
    std::vector<std::string> out;
    std::vector<std::string> names;
    // The figures the pages print as something else, by what they print them as, in the order met.
    std::vector<std::pair<std::string, std::vector<std::string>>> printedAs;
    const std::string offBalance = std::string(FigureCheck::statementTotalEntry) + " ";
    for (const std::string& entry : entries) {
        // Entries for zero get no sentence at all.
        if (FigureCheck::isZeroEntry(entry)) continue;
        if (entry.starts_with(offBalance)) {
            out.push_back("Left out because the pages print it on no total or balance line: the total " +
                          entry.substr(offBalance.size()) + ".");
            continue;
        }
        if (const auto other = printedAsOther(entry)) {
            // A linear search in a vector, not a map, keeps the groups in the order their reasons
            // were first met.
            auto group = std::ranges::find(printedAs, other->what, &decltype(printedAs)::value_type::first);
            if (group == printedAs.end()) group = printedAs.insert(printedAs.end(), {other->what, {}});
            group->second.push_back("the " + other->label + " " + other->figure);
            continue;
        }
        // A currency the pages print none of went without one in its place.
        if (entry.starts_with("currency ") && currency) {
            out.push_back("The pages print the amounts in " + *currency + ", not in " + entry.substr(9) +
                          " as the AI read them.");
            continue;
        }
        names.push_back(named(entry));
    }
    std::vector<std::string> asOther;
    for (const auto& [what, figures] : printedAs)
        asOther.push_back("Left out because the pages print " + std::string(figures.size() == 1 ? "it" : "each") +
                          " as " + what + ": " + listed(figures) + ".");
    // Both inserts go to the front, so the later one leads: first the unprinted names, then the
    // printed-as groups, then the sentences written during the loop.
    out.insert(out.begin(), asOther.begin(), asOther.end());
    if (!names.empty())
        out.insert(out.begin(), std::string("Left out because no page prints ") + (names.size() == 1 ? "it" : "them") +
                                    ": " + listed(names) + ".");
    return out;
}

std::vector<std::string> notOnPage(const DocumentCard& card, std::string_view pages,
                                   const std::set<CardField>& corrected) {
    std::vector<std::string> out;
    // Pages with nothing but white space cannot contradict the card, so no sentence is made.
    if (pages.find_first_not_of(" \t\r\n\f") == std::string_view::npos) return out;
    // "Arrival 07/03/2026" on a page with no other sign is the 7th of March or the 3rd of July.
    if (const auto day = dayOf(card.date);
        day && day->day() <= 12 && day->day() != day->month() && !DayReading::settlesDayOrder(pages)) {
        // Reached only if day and month could trade places: the day is at most 12 and differs from
        // the month. For 7 March the swapped date is 3 July.
        const auto swapped = CalendarDay::of(day->year(), day->day(), day->month());
        const std::set<std::string> eitherWay = DayReading::printedEitherWay(pages);
        // Both readings must be found in the pages; a date that appears in only one of them is not
        // in doubt.
        if (swapped && eitherWay.contains(day->iso()) && eitherWay.contains(swapped->iso()))
            out.push_back("The pages don't tell whether the date's first number is the day or the month.");
    }
    if (card.dueDate && !corrected.contains(CardField::dueDate)) {
        // A due date of which only the month is printed has no sentence of its own, unlike an
        // expiry. It goes on to the payment terms and, failing those, is reported as not printed.
        const Printed due = printedAs(card.dueDate->text(), pages);
        if (due == Printed::withoutYear)
            out.push_back("The pages print the due date without its year; the year is the one that fits the "
                          "document's date.");
        else if (due != Printed::whole &&
                 DateRepairs::dueDateFromTerms(lowered(pages), textOf(card.date)) == textOf(card.dueDate))
            out.push_back("The pages print no due date; it was worked out from the payment terms they print.");
        else if (due != Printed::whole)
            out.push_back("The pages don't print the due date the card holds.");
    }
    if (card.expiresAt && !corrected.contains(CardField::expiry)) {
        // All four outcomes are covered: whole says nothing, and each of the others has its own
        // sentence.
        const Printed expiry = printedAs(card.expiresAt->text(), pages);
        if (expiry == Printed::withoutYear)
            out.push_back("The pages print the expiry date without its year; the year is the one that fits the "
                          "document's date.");
        else if (expiry == Printed::monthOnly)
            out.push_back("The pages print only the month of the expiry; the card keeps its last day.");
        else if (expiry == Printed::no)
            out.push_back("The pages don't print the expiry date the card holds.");
    }
    // A card without a currency is read in the home currency, which the pages may not print either.
    if (const FigureCheck::Page page(pages, false);
        (card.currency || !FigureCheck::cardAmounts(card).empty()) && !page.printedCurrency(card)) {
        // Gathers the codes of all lines into one set, so a currency that many lines repeat counts
        // once and more than one entry means mixed currencies.
        std::set<std::string> codes;
        for (const auto& line : page.currencyMarks(card.currency)) codes.insert(line.begin(), line.end());
        // A mark that settles to no code is a crown that nothing on the pages names.
        const char* why = codes.size() > 1            ? "The pages print amounts in more than one currency"
                          : page.printsCurrencyMark() ? "The pages print \"kr\" but not which crown"
                                                      : "The pages print no currency";
        // Names the currency the amounts are actually read in: the card's own, or the home
        // currency if the card has none.
        out.push_back(std::string(why) + "; the amounts are read as " +
                      card.currency.value_or(HomeCurrency::cachedCode()) + ".");
    }
    return out;
}

} // namespace qor::LeftOutFigures
