// The figure check's result and what its entries of dropped figures tell.
#include "cards/FigureCheckResult.h"

#include "base/DayReading.h"

#include <algorithm>

namespace qor::FigureCheck {

// The wording " printed as " is what `tally` searches for to sort these entries, so the two must
// change together.
std::string printedAsEntry(std::string_view label, std::string_view what, std::string_view figure) {
    return std::string(label) + " printed as " + std::string(what) + ": " + std::string(figure);
}

bool printedAsDays(std::string_view text, const std::set<std::string>& days) {
    const std::set<std::string> own = DayReading::printed(text);
    // The emptiness test is needed because `all_of` holds for an empty set: a text without a day
    // would otherwise count as printed.
    return !own.empty() && std::ranges::all_of(own, [&](const std::string& day) { return days.contains(day); });
}

// These labels are ruled out first, since zeros in an identifier such as "reference 000" are its
// own digits and no blank amount. For the rest, at least one digit must stand in the entry and
// none from 1 to 9: "tax $0.00" is a zero, "tax $0.05" is not, and "summary sentence", without
// digits, is not either.
bool isZeroEntry(const std::string& entry) {
    for (const char* named : {"reference ", "account number", "key number", "tag ", "currency "})
        if (entry.starts_with(named)) return false;
    const std::size_t digit = entry.find_first_of("0123456789");
    return digit != std::string::npos && entry.find_first_of("123456789") == std::string::npos;
}

namespace {

// The labels of the amounts a card holds.
const std::vector<std::string>& amountLabels() {
    // The space closing each label keeps it from matching the start of a longer word. "total "
    // also takes in `statementTotalEntry`, which `tally` therefore counts as an amount.
    static const std::vector<std::string> labels{"item ",
                                                 "total ",
                                                 "payment ",
                                                 "transaction ",
                                                 "opening balance ",
                                                 "closing balance ",
                                                 "deposits ",
                                                 "withdrawals ",
                                                 "fees ",
                                                 "interest ",
                                                 "minimum payment ",
                                                 "credit limit ",
                                                 "available credit ",
                                                 "balance ",
                                                 "holding ",
                                                 "activity "};
    return labels;
}

bool amountEntry(const std::string& entry) {
    return std::ranges::any_of(amountLabels(), [&](const std::string& l) { return entry.starts_with(l); });
}

bool wordsEntry(const std::string& entry) {
    return entry.starts_with("key number") || entry.starts_with("tag ") || entry == "summary sentence";
}

} // namespace

// The order of the tests decides the kind. "fees printed as an amount: 5.00" also starts with an
// amount label, so the search for " printed as " has to come before `amountEntry`; zeros go first,
// so they reach no other count.
Tally tally(const std::vector<std::string>& dropped) {
    Tally out;
    for (const std::string& entry : dropped) {
        if (isZeroEntry(entry))
            ++out.zeros;
        else if (wordsEntry(entry))
            ++out.words;
        else if (entry.find(" printed as ") != std::string::npos)
            ++out.printedAsOthers;
        else if (amountEntry(entry) || entry.starts_with("subtotal ") || entry.starts_with("tax ") ||
                 entry.starts_with("tip "))
            ++out.amounts;
        else
            ++out.others;
    }
    return out;
}

// Narrower than the amounts of `tally`: subtotals, taxes and tips are not in `amountLabels`, so a
// dropped "tax $4.10" makes `dropsFigures` true but leaves this false.
bool Result::dropsAmounts() const {
    return std::ranges::any_of(dropped, [](const std::string& d) { return !isZeroEntry(d) && amountEntry(d); });
}

bool Result::dropsFigures() const {
    return std::ranges::any_of(dropped, [](const std::string& d) { return !wordsEntry(d) && !isZeroEntry(d); });
}

} // namespace qor::FigureCheck
