// The filters of a planner's plan held against the question's own words. A small planner copies
// filters out of its prompt's examples ("jiffy lube", March 2026, $50) into questions that name
// none of them, and every invented filter costs a search that finds nothing and a fall-back.

#include "search/NamedFilters.h"

#include "base/CalendarDay.h"
#include "base/DocumentKind.h"
#include "base/HomeCurrency.h"
#include "base/SearchTerms.h"
#include "search/QueryPlanner.h"
#include "search/QuestionRouter.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace qor::NamedFilters {

namespace {

// The question's folded words with their plural and possessive stems ("receipts", "oaklines").
class QuestionWords {
public:
    explicit QuestionWords(std::string_view question) : words_(foldedWords(question)) {
        for (const std::string& word : words_) {
            known_.insert(word);
            if (word.size() > 3 && word.ends_with('s')) known_.insert(word.substr(0, word.size() - 1));
            if (word.size() > 4 && word.ends_with("es")) known_.insert(word.substr(0, word.size() - 2));
        }
    }

    // The word, its plural, or a shortened spelling of it the question typed ("recpts").
    bool names(const std::string& word) const {
        if (known_.contains(word) || known_.contains(word + "s")) return true;
        return std::ranges::any_of(words_, [&](const std::string& typed) {
            return abbreviates(typed, word) || abbreviates(typed, word + "s");
        });
    }

    bool namesAny(const std::vector<std::string>& words) const {
        return std::ranges::any_of(words, [&](const std::string& word) { return names(word); });
    }

    const std::vector<std::string>& words() const { return words_; }

private:
    // The typed word starts like the word and keeps at least three quarters of its letters in order.
    static bool abbreviates(const std::string& typed, const std::string& word) {
        if (typed.size() < 4 || typed.size() >= word.size() || typed.front() != word.front()) return false;
        if (typed.size() * 4 < word.size() * 3) return false;
        std::size_t at = 0;
        for (const char c : word)
            if (at < typed.size() && typed[at] == c) ++at;
        return at == typed.size();
    }

    std::vector<std::string> words_;
    std::set<std::string> known_;
};

// A name is asked for when the question holds each of its words other than stop words ("the ski
// shop"), or the name written as one word.
bool namesName(const QuestionWords& question, const std::string& name) {
    const std::vector<std::string> all = foldedWords(name);
    if (all.empty()) return false;
    std::vector<std::string> words;
    for (const std::string& word : all)
        if (!searchStopWords().contains(word)) words.push_back(word);
    if (words.empty()) words = all;
    if (std::ranges::all_of(words, [&](const std::string& word) { return question.names(word); })) return true;
    std::string joined;
    for (const std::string& word : all) joined += word;
    return question.names(joined);
}

// The words that ask for each card type; "document" and "other" name no kind.
const std::map<DocumentKind::Value, std::vector<std::string>>& kindWords() {
    static const std::map<DocumentKind::Value, std::vector<std::string>> words{
        {DocumentKind::receipt, {"receipt"}},
        {DocumentKind::invoice, {"invoice", "bill"}},
        {DocumentKind::quote, {"quote", "estimate"}},
        {DocumentKind::bankStatement, {"statement", "bank"}},
        {DocumentKind::cardStatement, {"statement"}},
        {DocumentKind::investmentStatement, {"statement", "investment", "holdings", "brokerage", "portfolio"}},
        {DocumentKind::accountStatement, {"statement"}},
        {DocumentKind::utilityBill, {"bill", "utility", "utilities"}},
        {DocumentKind::taxDocument, {"tax", "w2", "1099"}},
        {DocumentKind::insurance, {"insurance", "policy"}},
        {DocumentKind::medical, {"medical"}},
        {DocumentKind::vehicleTitle, {"title"}},
        {DocumentKind::letter, {"letter"}},
        {DocumentKind::notice, {"notice"}},
        {DocumentKind::handwrittenNote, {"note", "handwritten"}},
        {DocumentKind::academicPaper, {"paper", "academic", "article"}},
        {DocumentKind::financialReport, {"report"}},
        {DocumentKind::payStub, {"paystub", "stub", "payslip"}},
        {DocumentKind::legal, {"legal", "contract", "agreement"}},
        {DocumentKind::governmentForm, {"form"}},
        {DocumentKind::idDocument, {"id", "passport", "license", "licence"}},
    };
    return words;
}

// Period words the date patterns don't resolve but a planner may ("weeks ago", "dec 2024").
const std::set<std::string>& timeWords() {
    static const std::set<std::string> words{"jan",     "feb",    "mar",    "apr",     "jun",    "jul",      "aug",
                                             "sep",     "sept",   "oct",    "nov",     "dec",    "day",      "week",
                                             "weekend", "month",  "year",   "quarter", "ago",    "recent",   "recently",
                                             "lately",  "spring", "summer", "autumn",  "winter", "tomorrow", "tonight"};
    return words;
}

bool isYear(const std::string& word) {
    return word.size() == 4 && (word.starts_with("19") || word.starts_with("20")) &&
           std::ranges::all_of(word, [](char c) { return c >= '0' && c <= '9'; });
}

bool namesPeriod(const QuestionWords& question, std::string_view text, const QuestionDates::Day& today) {
    if (!QuestionDates::filter(text, today).isEmpty() || !QuestionDates::namedMonths(text).empty()) return true;
    return std::ranges::any_of(question.words(), [](const std::string& word) {
        if (isYear(word)) return true;
        return timeWords().contains(word) ||
               (word.ends_with('s') && timeWords().contains(word.substr(0, word.size() - 1)));
    });
}

// The days a filter's bounds or one year cover; none for several years or a bound that is no day.
struct Days {
    CalendarDay first, last;
};

std::optional<Days> daysOf(const DateFilter& dates) {
    if (!dates.years.empty()) {
        if (dates.from || dates.to || dates.years.size() != 1) return std::nullopt;
        const auto first = CalendarDay::of(dates.years[0], 1, 1), last = CalendarDay::of(dates.years[0], 12, 31);
        if (!first || !last) return std::nullopt;
        return Days{*first, *last};
    }
    const auto first = dates.from ? CalendarDay::fromIso(*dates.from) : CalendarDay::of(CalendarDay::firstYear, 1, 1);
    const auto last = dates.to ? CalendarDay::fromIso(*dates.to) : CalendarDay::of(CalendarDay::lastYear, 12, 31);
    if (!first || !last) return std::nullopt;
    return Days{*first, *last};
}

bool sameDays(const DateFilter& a, const DateFilter& b) {
    if (a == b) return true;
    const auto x = daysOf(a), y = daysOf(b);
    return x && y && x->first == y->first && x->last == y->last;
}

bool overlaps(const Days& days, int year, int firstMonth, int lastMonth) {
    const auto first = CalendarDay::of(year, firstMonth, 1);
    const auto last = CalendarDay::fromIso(QuestionDates::lastDayText(year, lastMonth));
    return first && last && days.first <= *last && *first <= days.last;
}

// Whether the days hold one that the question's years and months point to: a day of a written
// year, of a named month (in a written year when it writes one), or, for words without either
// ("recently"), any range but one copied from the prompt's examples.
bool pointedTo(const Days& days, const std::set<int>& years, const std::set<int>& months) {
    if (years.empty() && months.empty())
        return std::ranges::none_of(QueryPlanner::exampleRanges(), [&](const DateFilter& example) {
            const auto copied = daysOf(example);
            return copied && copied->first == days.first && copied->last == days.last;
        });
    if (months.empty()) return std::ranges::any_of(years, [&](int year) { return overlaps(days, year, 1, 12); });
    std::set<int> candidates = years;
    // A range over three calendar years holds all of the middle one.
    if (candidates.empty())
        for (int year = days.first.year(); year <= std::min(days.last.year(), days.first.year() + 2); ++year)
            candidates.insert(year);
    return std::ranges::any_of(candidates, [&](int year) {
        return std::ranges::any_of(months, [&](int month) { return overlaps(days, year, month, month); });
    });
}

// The planner's dates held against the question's words. A small planner copies its prompt's
// example range into any question that names a period, so a period the patterns read with
// certainty stands in for dates that cover other days, and where they can't, the planner's years
// stay when the question writes them and its range when it holds a day the words point to.
DateFilter groundedDates(const DateFilter& dates, const QuestionWords& words, std::string_view question,
                         const QuestionDates::Day& today) {
    if (dates.isEmpty()) return dates;
    if (const auto certain = QuestionDates::certainFilter(question, today))
        return sameDays(dates, *certain) ? dates : *certain;
    std::set<int> years;
    for (const std::string& word : words.words())
        if (isYear(word)) years.insert(std::stoi(word));
    DateFilter kept = dates;
    if (std::ranges::any_of(kept.years, [&](int year) { return !years.contains(year); })) kept.years.clear();
    if (!kept.from && !kept.to) return kept;
    const auto days = daysOf({kept.from, kept.to, {}});
    if (!days || days->last < days->first || !pointedTo(*days, years, QuestionDates::namedMonths(question))) {
        kept.from.reset();
        kept.to.reset();
    }
    return kept;
}

// The amounts the question writes in minor units: "$1,200", "49.99", "2k".
std::set<std::int64_t> writtenAmounts(std::string_view question) {
    std::set<std::int64_t> amounts;
    const std::string code = HomeCurrency::cachedCode();
    for (std::size_t i = 0; i < question.size();) {
        if (question[i] < '0' || question[i] > '9') {
            ++i;
            continue;
        }
        std::string digits;
        bool point = false;
        for (; i < question.size(); ++i) {
            const char c = question[i];
            if (c >= '0' && c <= '9') {
                digits += c;
            } else if (c == ',' && i + 1 < question.size() && question[i + 1] >= '0' && question[i + 1] <= '9') {
                continue;
            } else if (c == '.' && !point && i + 1 < question.size() && question[i + 1] >= '0' &&
                       question[i + 1] <= '9') {
                digits += c;
                point = true;
            } else {
                break;
            }
        }
        double value = std::strtod(digits.c_str(), nullptr); // a run past any double is no amount
        if (i < question.size() && (question[i] == 'k' || question[i] == 'K') &&
            (i + 1 == question.size() || !std::isalnum(static_cast<unsigned char>(question[i + 1]))))
            value *= 1000;
        amounts.insert(HomeCurrency::minorUnits(value, code));
    }
    return amounts;
}

void keepWritten(std::optional<std::int64_t>& cents, const std::set<std::int64_t>& written) {
    if (cents && !written.contains(*cents)) cents.reset();
}

// Words that name a subject as often as a kind ("when does my car insurance renew", "how much tax
// did I pay"): the renewal letter and the receipt are about it too, and a kind filter would leave
// them out. They name the kind only beside a word for documents ("my insurance papers").
const std::set<std::string>& subjectWords() {
    static const std::set<std::string> words{"insurance", "tax",       "medical",    "legal",   "bank",
                                             "utility",   "utilities", "investment", "academic"};
    return words;
}

bool namesDocuments(const QuestionWords& question) {
    static const std::vector<std::string> words{"document", "doc",       "file",   "pdf", "scan",
                                                "paper",    "paperwork", "record", "form"};
    return question.namesAny(words);
}

bool namesType(const QuestionWords& question, DocumentKind kind) {
    const auto row = kindWords().find(kind.value());
    if (row == kindWords().end()) return false;
    return std::ranges::any_of(row->second, [&](const std::string& word) {
        return question.names(word) && (!subjectWords().contains(word) || namesDocuments(question));
    });
}

// A payee is named by a run of its words that holds its first word past the legal and place
// words ("oakline", "bright smile"); a word it only ends with ("insurance" of "Harbor Mutual
// Insurance") is as likely the thing asked about.
bool leadsName(const std::vector<std::string>& run, const std::vector<std::string>& name) {
    if (!QuestionRouter::containsRun(run, name)) return false;
    const auto lead = std::ranges::find_if(
        name, [](const std::string& word) { return !QuestionRouter::nameNoiseWords().contains(word); });
    return lead != name.end() && std::ranges::find(run, *lead) != run.end();
}

// Words that ask about money outright: what was spent, paid or charged, and what it cost.
const std::vector<std::string>& moneyWords() {
    static const std::vector<std::string> words{"spend",    "spent",   "spending", "pay",    "paid",  "paying",
                                                "charge",   "charged", "billed",   "cost",   "costs", "price",
                                                "fee",      "owe",     "owed",     "refund", "worth", "expensive",
                                                "cheapest", "money",   "expense",  "dollar", "euro",  "amount"};
    return words;
}

// Words of a quantity that is no money: a meter's units, a plan's minutes and data, what was used.
const std::vector<std::string>& quantityWords() {
    static const std::vector<std::string> words{
        "kwh",      "kw",    "mwh",         "wh",        "m3",           "m³",    "litre",       "liter",    "gallon",
        "minute",   "hour",  "gb",          "mb",        "tb",           "kg",    "km",          "mile",     "unit",
        "reading",  "meter", "metre",       "usage",     "use",          "used",  "consumption", "consumed", "record",
        "recorded", "data",  "zahlerstand", "verbrauch", "consommation", "releve"};
    return words;
}

// A singular word for one document after "the", "my", "this" or "that", where the spending answer
// would not cut the plan to that one document because the question names a total: "the total due
// on the Pixelgrove invoice" is that invoice's figure, read from its page, not a sum of everything
// its issuer was paid. "All" or "every" asks for many.
bool pointsAtOneDocument(const QuestionWords& words, std::string_view question) {
    static const std::set<std::string> one{"invoice", "bill",    "receipt", "statement",
                                           "paystub", "payslip", "quote",   "estimate"};
    static const std::set<std::string> pointers{"the", "my", "this", "that"};
    static const std::set<std::string> many{"every", "each", "all"};
    if (QuestionRouter::singleDocumentWord(question)) return false;
    bool pointed = false;
    for (const std::string& word : words.words()) {
        if (many.contains(word)) return false;
        if (pointers.contains(word)) pointed = true;
        if (one.contains(word)) return pointed;
    }
    return false;
}

// Whether the question asks what money came to: a word of paying ("what did the dentist charge",
// "bill me"), a currency's sign, or one of the router's phrases of a figure ("how much", "total") where the
// question asks neither for a quantity that is no money ("how many kWh did the meter record") nor
// for a figure one document prints ("the total due on the Pixelgrove invoice").
bool asksMoney(const QuestionWords& words, std::string_view question) {
    if (pointsAtOneDocument(words, question)) return false;
    if (words.namesAny(moneyWords())) return true;
    for (const char* sign : {"$", "€", "£"})
        if (question.find(sign) != std::string_view::npos) return true;
    if (words.namesAny(quantityWords())) return false;
    if (QuestionRouter::aggregate(question)) return true;
    // "Bill" asks what was charged as a verb ("what did the dentist bill me"), not as a kind of
    // document ("my bills and statements from 2024").
    const std::vector<std::string>& all = words.words();
    for (std::size_t i = 0; i + 1 < all.size(); ++i)
        if (all[i] == "bill" && (all[i + 1] == "me" || all[i + 1] == "us" || all[i + 1] == "you")) return true;
    return false;
}

// A word of a keyword that could name a subject of the question's own: not one of the question's
// words for a kind of document, a total or a period, which only its other filters stand for. A
// small planner wrote "costco", "receipts", "statements" for a question about a statement, and the
// question's "September" inside a sentence of its own as keywords.
bool subjectWord(const std::string& word) {
    if (searchStopWords().contains(word) || timeWords().contains(word) || QuestionRouter::totalWords().contains(word) ||
        QuestionDates::monthNumber(word))
        return false;
    const std::string stem = word.size() > 3 && word.ends_with('s') ? word.substr(0, word.size() - 1) : word;
    return std::ranges::none_of(kindWords(), [&](const auto& row) {
        return std::ranges::find(row.second, word) != row.second.end() ||
               std::ranges::find(row.second, stem) != row.second.end();
    });
}

// A subject the planner wrote as a business ("car insurance", "tax"): it ends in a subject word and
// no other word of it is in a name the library knows, so as a payee it could only find nothing or
// every business of that trade.
bool isSubject(const std::string& merchant, const std::vector<std::vector<std::string>>& nameWords) {
    const std::vector<std::string> words = QuestionRouter::words(merchant);
    if (words.empty() || !subjectWords().contains(words.back())) return false;
    return std::none_of(words.begin(), words.end() - 1, [&](const std::string& word) {
        return !searchStopWords().contains(word) && std::ranges::any_of(nameWords, [&](const auto& name) {
            return std::ranges::find(name, word) != name.end();
        });
    });
}

} // namespace

Named named(std::string_view question, const QuestionDates::Day& today) {
    const QuestionWords words(question);
    Named named;
    for (DocumentKind kind : DocumentKind::all())
        if (namesType(words, kind)) named.types.emplace_back(kind.text());
    named.amounts = !writtenAmounts(question).empty();
    for (const std::string& word : words.words())
        if (isYear(word) && std::ranges::find(named.years, std::stoi(word)) == named.years.end())
            named.years.push_back(std::stoi(word));
    named.period = namesPeriod(words, question, today);
    for (const std::string& word : std::set<std::string>(words.words().begin(), words.words().end()))
        if (!searchStopWords().contains(word)) ++named.nameWords;
    return named;
}

QuestionPlan only(QuestionPlan plan, std::string_view question, const QuestionDates::Day& today) {
    const QuestionWords words(question);
    std::erase_if(plan.merchants, [&](const std::string& name) { return !namesName(words, name); });
    std::erase_if(plan.types, [&](const std::string& type) {
        const std::optional<DocumentKind> kind = DocumentKind::named(type);
        return !kind || !namesType(words, *kind);
    });
    // Keywords come with the planner's synonyms ("gas", "fuel", "gasoline"): one whose subject the
    // question holds keeps them all.
    const bool keywordNamed = std::ranges::any_of(plan.keywords, [&](const std::string& keyword) {
        std::vector<std::string> subject = foldedWords(keyword);
        std::erase_if(subject, [](const std::string& word) { return !subjectWord(word); });
        return words.namesAny(subject);
    });
    if (!keywordNamed) plan.keywords.clear();
    const std::set<std::int64_t> written = writtenAmounts(question);
    keepWritten(plan.minCents, written);
    keepWritten(plan.maxCents, written);
    // A small planner writes "sum" for every question; a figure of money the question doesn't ask
    // for turns "when does it renew" into a total of whatever the subject's category holds.
    if (plan.aggregate && *plan.aggregate != Aggregate::count && !asksMoney(words, question)) plan.aggregate.reset();
    plan.dates = namesPeriod(words, question, today) ? groundedDates(plan.dates, words, question, today) : DateFilter{};
    return plan;
}

QuestionPlan withNamedPayees(QuestionPlan plan, std::string_view question, const std::vector<std::string>& names) {
    const std::vector<std::string> words = QuestionRouter::words(question);
    std::vector<std::vector<std::string>> nameWords;
    for (const std::string& name : names) nameWords.push_back(QuestionRouter::words(name));
    std::erase_if(plan.merchants, [&](const std::string& merchant) { return isSubject(merchant, nameWords); });
    for (const std::vector<std::string>& run : QuestionRouter::merchantMentions(words, names)) {
        if (std::ranges::none_of(nameWords, [&](const auto& name) { return leadsName(run, name); })) continue;
        std::string named;
        for (const std::string& word : run) named += (named.empty() ? "" : " ") + word;
        if (std::ranges::find(plan.merchants, named) == plan.merchants.end()) plan.merchants.push_back(named);
    }
    return plan;
}

} // namespace qor::NamedFilters
