// The figure check's result and what its entries of dropped figures tell.
#include "cards/FigureCheckResult.h"

#include "base/DayReading.h"

#include <algorithm>

namespace qor::FigureCheck {

std::string printedAsEntry(std::string_view label, std::string_view what, std::string_view figure) {
    return std::string(label) + " printed as " + std::string(what) + ": " + std::string(figure);
}

bool printedAsDays(std::string_view text, const std::set<std::string>& days) {
    const std::set<std::string> own = DayReading::printed(text);
    return !own.empty() && std::ranges::all_of(own, [&](const std::string& day) { return days.contains(day); });
}

bool isZeroEntry(const std::string& entry) {
    for (const char* named : {"reference ", "account number", "key number", "tag ", "currency "})
        if (entry.starts_with(named)) return false;
    const std::size_t digit = entry.find_first_of("0123456789");
    return digit != std::string::npos && entry.find_first_of("123456789") == std::string::npos;
}

bool Result::dropsAmounts() const {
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
    return std::any_of(dropped.begin(), dropped.end(), [](const std::string& d) {
        return !isZeroEntry(d) &&
               std::any_of(labels.begin(), labels.end(), [&](const std::string& l) { return d.starts_with(l); });
    });
}

bool Result::dropsFigures() const {
    return std::any_of(dropped.begin(), dropped.end(), [](const std::string& d) {
        return d.rfind("key number", 0) != 0 && d.rfind("tag ", 0) != 0 && d != "summary sentence" && !isZeroEntry(d);
    });
}

} // namespace qor::FigureCheck
