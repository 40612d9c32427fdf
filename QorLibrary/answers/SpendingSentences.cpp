// Exact answers to spending questions in one sentence, with the words that describe a plan's filters.

#include "answers/SpendingSentences.h"

#include "answers/AnswerText.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace qor::SpendingSentences {

namespace {

// Turns a computed spending result and the plan behind it into one English sentence, with no model
// involved. The plan's filters become a phrase with a leading space, or nothing, so that it can be
// put straight before the closing punctuation. Dates travel as text and are parsed here; one that
// can't be read is treated as not given, so it drops out of the wording and raises no error. The
// functions keep no state and can be called in any order.
const std::array<const char*, 12> monthNames{"January", "February", "March",     "April",   "May",      "June",
                                             "July",    "August",   "September", "October", "November", "December"};

// "A", "A and B", "A, B, and C".
std::string andList(const std::vector<std::string>& items) {
    // Two items take no comma; the loop below would write "A, and B".
    if (items.size() == 2) return items[0] + " and " + items[1];
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : i + 1 == items.size() ? ", and " : ", ") + items[i];
    return text;
}

std::string joinedWith(const std::vector<std::string>& items, const std::string& separator) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) text += (i ? separator : "") + items[i];
    return text;
}

// Writes "jiffy lube" as "Jiffy Lube" and "JOE'S" as "Joe's", since only white space starts a new
// word. Bytes of non-ASCII characters pass unchanged and count as part of the word, so the letter
// after a leading "ü" isn't raised.
std::string capitalised(const std::string& text) {
    std::string out = text;
    bool start = true;
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            start = false;
            continue;
        }
        c = static_cast<char>(start ? std::toupper(byte) : std::tolower(byte));
        start = std::isspace(byte) != 0;
    }
    return out;
}

// The plural is formed with a plain "s", so the noun must be one that takes it. Zero is plural: "0
// documents".
std::string counted(std::int64_t count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string trimmed(const std::string& text) {
    const std::size_t begin = text.find_first_not_of(" \t\n\r\v\f");
    if (begin == std::string::npos) return "";
    return text.substr(begin, text.find_last_not_of(" \t\n\r\v\f") + 1 - begin);
}

} // namespace

std::optional<std::chrono::sys_days> dayDate(const std::string& day) {
    if (day.size() != 10 || day[4] != '-' || day[7] != '-') return std::nullopt;
    // With digits checked first, the conversions below can't throw.
    for (const std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!std::isdigit(static_cast<unsigned char>(day[i]))) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(std::stoi(day.substr(0, 4))),
                                           std::chrono::month(static_cast<unsigned>(std::stoi(day.substr(5, 2)))),
                                           std::chrono::day(static_cast<unsigned>(std::stoi(day.substr(8, 2))))};
    // Digits alone don't make a day: "2026-02-30" and month 13 end here.
    if (!date.ok()) return std::nullopt;
    return std::chrono::sys_days(date);
}

std::string longDate(std::chrono::sys_days day) {
    const std::chrono::year_month_day date(day);
    return std::string(monthNames[static_cast<unsigned>(date.month()) - 1]) + " " +
           std::to_string(static_cast<unsigned>(date.day())) + ", " + std::to_string(static_cast<int>(date.year()));
}

// The whole of one calendar month is named by the month: 2024-02-01 to 2024-02-29 gives "in
// February 2024", while an end on the 28th gives "from February 1, 2024 to February 28, 2024".
// With one readable end the phrase is open, and with none there is no phrase.
std::optional<std::string> rangePhrase(const std::optional<std::string>& from, const std::optional<std::string>& to) {
    const std::optional<std::chrono::sys_days> first = from ? dayDate(*from) : std::nullopt;
    const std::optional<std::chrono::sys_days> last = to ? dayDate(*to) : std::nullopt;
    if (first && last) {
        if (*first == *last) return "on " + longDate(*first);
        const std::chrono::year_month_day a(*first);
        const std::chrono::year_month_day b(*last);
        const std::chrono::year_month_day_last end(a.year(), std::chrono::month_day_last(a.month()));
        if (a.day() == std::chrono::day(1) && b == std::chrono::year_month_day(end))
            return "in " + std::string(monthNames[static_cast<unsigned>(a.month()) - 1]) + " " +
                   std::to_string(static_cast<int>(a.year()));
        return "from " + longDate(*first) + " to " + longDate(*last);
    }
    if (last) return "until " + longDate(*last);
    if (first) return "since " + longDate(*first);
    return std::nullopt;
}

// Names are given only when the plan filters by merchant. The spelling found in the items is
// preferred, each once and in order of first appearance; the plan's own words, capitalised, serve
// when no item has a name.
std::vector<std::string> merchantNames(const SpendingAnswer& answer, const QuestionPlan& plan) {
    if (plan.merchants.empty()) return {};
    std::vector<std::string> names;
    for (const SpendingItem& item : answer.items)
        if (!item.merchant.empty() && std::ranges::find(names, item.merchant) == names.end())
            names.push_back(item.merchant);
    if (!names.empty()) return names;
    for (const std::string& merchant : plan.merchants) names.push_back(capitalised(merchant));
    return names;
}

std::string scopePhrase(const QuestionPlan& plan, const std::vector<std::string>& merchants) {
    std::vector<std::string> parts;
    if (!merchants.empty()) parts.push_back("at " + andList(merchants));
    if (!plan.keywords.empty()) parts.push_back("on " + joinedWith(plan.keywords, "/"));
    if (!plan.categories.empty()) parts.push_back("on " + andList(plan.categories));
    if (const auto range = rangePhrase(plan.dates.from, plan.dates.to)) parts.push_back(*range);
    if (!plan.dates.years.empty()) {
        std::vector<std::string> years;
        for (const int year : plan.dates.years) years.push_back(std::to_string(year));
        parts.push_back("in " + joinedWith(years, " and "));
    }
    // The range of upload dates goes before the plain "since" filter, so "added" is never written
    // twice. A range without a readable date still leaves "added recently".
    if (plan.added)
        parts.push_back("added " + rangePhrase(plan.added->from, plan.added->to).value_or("recently"));
    else if (plan.addedSince)
        parts.push_back("added recently");
    return parts.empty() ? "" : " " + joinedWith(parts, " ");
}

// Each half is left out when its value is blank or unreadable, so the result may be empty. It
// brings its own leading space.
std::string atOn(const std::string& merchant, const std::optional<std::string>& date) {
    std::string words;
    if (const std::string name = trimmed(merchant); !name.empty()) words += " at " + name;
    if (const auto day = date ? dayDate(*date) : std::nullopt) words += " on " + longDate(*day);
    return words;
}

std::string spendingSummary(const SpendingAnswer& answer, const QuestionPlan& plan, const std::string& noun) {
    const std::string scope = scopePhrase(plan, merchantNames(answer, plan));
    // A count needs no amount, so it is answered before the check for one. The noun is used here
    // alone; sentences with an amount speak of transactions.
    if (answer.aggregate == Aggregate::count) return counted(answer.count, noun) + scope + ".";
    // Everything below reads the amount, so a result without one must end here.
    if (!answer.cents || answer.count <= 0) return "No spending found" + scope + ".";
    const std::string amount = AnswerText::money(*answer.cents);
    // The item whose amount equals the result supplies the merchant and date, the first one on a
    // tie. These stand in place of the filter phrase; without a matching item the sentence gives
    // the amount alone.
    const auto extreme = [&](const char* opening) {
        const auto item = std::ranges::find(answer.items, *answer.cents, &SpendingItem::cents);
        return opening + amount + (item == answer.items.end() ? "" : atOn(item->merchant, item->date)) + ".";
    };
    const std::string across = ", across " + counted(answer.count, "transaction") + ".";
    switch (answer.aggregate) {
    case Aggregate::minimum:
        return extreme("The smallest was ");
    case Aggregate::maximum:
        return extreme("The largest was ");
    case Aggregate::average:
        return "The average was " + amount + scope + across;
    // A sum ends here: 34000 cents over one item, with the plan's merchant "oakline plumbing",
    // gives "You spent $340.00 at Oakline Plumbing, across 1 transaction."
    default:
        return "You spent " + amount + scope + across;
    }
}

// The last item is taken as the newest, so the items must come in date order, oldest first. The
// amount is the answer's own figure, not that item's. With nothing to show, the general summary
// words the result.
std::string newestSummary(const SpendingAnswer& answer, const QuestionPlan& plan, const std::string& noun) {
    if (!answer.cents || answer.items.empty()) return spendingSummary(answer, plan, "document");
    const SpendingItem& last = answer.items.back();
    // The merchant is named only when all the items share it, compared letter for letter.
    // Otherwise the empty name makes the sentence go straight to the date.
    const bool oneMerchant =
        std::ranges::all_of(answer.items, [&](const SpendingItem& item) { return item.merchant == last.merchant; });
    return "The newest " + noun + " was " + AnswerText::money(*answer.cents) +
           atOn(oneMerchant ? last.merchant : "", last.date) + ".";
}

} // namespace qor::SpendingSentences
