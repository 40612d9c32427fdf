/*
 * Turns ledger rows into a flat list of labelled facts about a period: totals, categories,
 * merchants, findings, stopped monthly charges and single months. facts leads the way: periods
 * works out the spans to compare, the day index picks each span's rows, the line table or
 * LedgerProfitLoss sums them, and the helpers word the facts from those sums. Patterns holds what
 * is learned from all the rows and fills some parts on first request, so one instance must be
 * asked with the same rows each time. Amounts are whole minor units of currency, and a change
 * smaller than significance() gets no change fact.
 */
#include "insights/LedgerInsightFacts.h"

#include "base/DayReading.h"
#include "base/DayWriting.h"
#include "base/HomeCurrency.h"
#include "base/Money.h"
#include "books/LedgerReports.h"
#include "store/ImportStore.h"
#include "store/cards/EntityNameStore.h"
#include "store/money/CategoryStore.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>
#include <unordered_map>

namespace qor::LedgerInsightFacts {
namespace {

constexpr std::size_t evidenceLimit = 12;
constexpr std::size_t findingLimit = 8;
constexpr std::size_t stoppedLimit = 8;

// A stored day as the pages write a day, "—" for a text that is no day.
std::string displayDay(const std::string& day, const std::string& locale) {
    const auto read = DayReading::stored(day);
    return (read ? DayWriting::written(*read, "yMMMd", locale) : std::nullopt).value_or("\u2014");
}

} // namespace

Context context(ImportStore& store, const std::vector<LedgerTransaction>& rows, std::string locale) {
    Context loaded;
    loaded.resolver = store.entityNames().entityResolver();
    loaded.dismissed = store.categories().dismissedAnomalyKeys();
    loaded.locale = std::move(locale);
    // The resolver must be loaded before this line, since the constructor learns merchant aliases
    // and recurring charges with it.
    loaded.patterns = std::make_shared<const Patterns>(rows, loaded.resolver);
    return loaded;
}

// The threshold for a change worth telling, in minor units: 2500 where a unit has 100 of them, 25
// where it has one.
std::int64_t significance() { return 25 * HomeCurrency::minorUnitsPerUnit(); }

namespace {
using Rows = std::vector<const LedgerTransaction*>;

Rows pointersTo(const std::vector<LedgerTransaction>& transactions) {
    Rows rows;
    rows.reserve(transactions.size());
    for (const LedgerTransaction& t : transactions) rows.push_back(&t);
    return rows;
}

// Nets as spending: credits are taken off, other rows added. Charges of 5000 and 1200 with a
// credit of 700 give 5500.
std::int64_t netCentsOf(const Rows& transactions) {
    std::int64_t net = 0;
    for (const LedgerTransaction* t : transactions)
        net = t->isCredit() ? Money::subtract(net, t->cents) : Money::add(net, t->cents);
    return net;
}

// Picks the largest rows as evidence, at most evidenceLimit of them. Equal amounts are ordered by
// id, so the same rows are chosen whatever order they arrive in. The list is taken by value
// because the partial sort reorders it.
std::vector<InsightRow> evidenceOf(Rows transactions) {
    const auto larger = [](const LedgerTransaction* a, const LedgerTransaction* b) {
        return a->cents != b->cents ? a->cents > b->cents : a->id > b->id;
    };
    const std::size_t kept = std::min(transactions.size(), evidenceLimit);
    std::partial_sort(transactions.begin(), transactions.begin() + static_cast<std::ptrdiff_t>(kept),
                      transactions.end(), larger);
    std::vector<InsightRow> rows;
    rows.reserve(kept);
    for (std::size_t i = 0; i < kept; ++i) {
        const LedgerTransaction& t = *transactions[i];
        // The day falls back from paid date to date to empty text, and a matched document goes
        // before the row's own.
        rows.push_back({t.paidDate.value_or(t.date.value_or(std::string())), t.merchant, t.cents,
                        t.matchedDocument ? t.matchedDocument : t.documentID});
    }
    return rows;
}
} // namespace

std::int64_t netCents(const std::vector<LedgerTransaction>& transactions) {
    return netCentsOf(pointersTo(transactions));
}

std::string merchantKey(const LedgerTransaction& transaction, const MerchantGrouping& grouping) {
    return grouping.key(transaction);
}

std::vector<InsightRow> evidenceRows(std::vector<LedgerTransaction> transactions) {
    return evidenceOf(pointersTo(transactions));
}

// Each step uses the member before it: aliases need the stored resolver, as r has been moved from,
// and recurring charges need the grouping. Members are initialised in the order the class declares
// them, so resolver, grouping and recurring must stay declared in that order.
Patterns::Patterns(const std::vector<LedgerTransaction>& rows, EntityResolver r)
    : resolver(std::move(r)), grouping(learnMerchantAliases(rows, resolver)),
      recurring(findRecurringCharges(rows, grouping, HomeCurrency::cachedCode())), days(rows) {}

// The rows and the home currency are read on the first call alone; later calls return the kept
// result whatever they pass. call_once makes threads that arrive together wait for a single
// computation.
const SteadyAnomalies& Patterns::steady(const std::vector<LedgerTransaction>& rows) const {
    std::call_once(found, [&] { findings = steadyAnomalies(rows, grouping, recurring, HomeCurrency::cachedCode()); });
    return findings;
}

const LedgerProfitLoss::PairedPayments& Patterns::paired(const std::vector<LedgerTransaction>& rows) const {
    std::call_once(pairing, [&] { pairs = LedgerProfitLoss::pairedCardPayments(rows); });
    return pairs;
}

// Keeps the findings by as-of day, so asking again for a day costs a lookup and a copy. The steady
// part, which needs no day, comes from its own one-time step before the lock is taken. The copy is
// made while the lock is held, so a later clear can't disturb a caller's list.
std::vector<LedgerAnomaly> Patterns::anomalies(const std::vector<LedgerTransaction>& rows,
                                               const std::string& today) const {
    const SteadyAnomalies& found = steady(rows);
    const std::lock_guard lock(findingsLock);
    if (const auto kept = findingsAsOf.find(today); kept != findingsAsOf.end()) return kept->second;
    // Bounds the cache: a ninth day empties it and starts again with that day alone.
    if (findingsAsOf.size() == 8) findingsAsOf.clear();
    return findingsAsOf.emplace(today, findAnomalies(found, today, recurring, HomeCurrency::cachedCode()))
        .first->second;
}

const LedgerLineTable& Patterns::lines(const std::vector<LedgerTransaction>& rows) const {
    // paired runs its own call_once inside this one. The two need separate flags, as a call
    // waiting on its own flag would never end.
    std::call_once(tabling, [&] { table = LedgerLineTable(rows, paired(rows)); });
    return table;
}

namespace {
// Takes the findings as of the span's last day, leaves out those dated outside the span or
// dismissed by id, and words the largest ones, up to findingLimit. Equal amounts are ordered by id
// to keep the list steady.
std::vector<InsightFact> findingFactsOf(const std::vector<LedgerTransaction>& transactions, const Span& span,
                                        const Patterns& patterns, const std::set<std::string>& dismissed,
                                        const std::string& locale) {
    std::vector<LedgerAnomaly> kept;
    // The loop runs over a copy of the cached list, so findings can be moved out of it without
    // emptying the cache.
    for (LedgerAnomaly& found : patterns.anomalies(transactions, span.to))
        if (found.date >= span.from && found.date <= span.to && !dismissed.contains(found.id()))
            kept.push_back(std::move(found));
    // Ids are worked out once here rather than at each comparison. The pointers lead into kept,
    // which must not grow or move from here on.
    std::vector<std::pair<std::string, const LedgerAnomaly*>> keyed;
    for (const LedgerAnomaly& finding : kept) keyed.emplace_back(finding.id(), &finding);
    const std::size_t count = std::min(keyed.size(), findingLimit);
    std::partial_sort(keyed.begin(), keyed.begin() + static_cast<std::ptrdiff_t>(count), keyed.end(),
                      [](const auto& a, const auto& b) {
                          return a.second->cents != b.second->cents ? a.second->cents > b.second->cents
                                                                    : a.first > b.first;
                      });
    std::vector<InsightFact> facts;
    for (std::size_t i = 0; i < count; ++i) {
        const LedgerAnomaly& f = *keyed[i].second;
        facts.push_back({"Finding, " + std::string(LedgerAnomaly::title(f.kind)) + ": " + f.merchant + " on " +
                             displayDay(f.date, locale) + " (" + f.reason + ")",
                         InsightFact::Money{f.cents},
                         {{f.date, f.merchant, f.cents, f.documentID}}});
    }
    return facts;
}

// A charge counts as stopped when it was seen at least three times and last came 45 to 90 days
// before through, both included. Last on 2026-01-10 and asked through 2026-03-01 is 50 days, so it
// is told; asked through 2026-02-10 it is 31 days and still may come. Charges are taken in the
// order given until stoppedLimit is reached, and an unreadable last day skips the charge.
std::vector<InsightFact> stoppedChargeFactsOf(const std::vector<RecurringCharge>& recurring, const std::string& through,
                                              const std::string& locale) {
    std::vector<InsightFact> facts;
    const auto end = DayReading::stored(through);
    if (!end) return facts;
    for (const RecurringCharge& charge : recurring) {
        if (facts.size() == stoppedLimit) break;
        if (charge.count < 3) continue;
        const auto last = DayReading::stored(charge.last);
        if (!last) continue;
        const std::int64_t quiet = last->daysUntil(*end);
        if (quiet < 45 || quiet > 90) continue;
        facts.push_back(
            {"Monthly charge that stopped: " + charge.merchant + ", last on " + displayDay(charge.last, locale),
             InsightFact::Money{charge.cents},
             {}});
    }
    return facts;
}
} // namespace

// Learns a fresh Patterns for this one call, a cost that facts avoids when its context brings a
// shared one.
std::vector<InsightFact> findingFacts(const std::vector<LedgerTransaction>& transactions, const Span& span,
                                      const EntityResolver& resolver, const std::set<std::string>& dismissed,
                                      const std::string& locale) {
    return findingFactsOf(transactions, span, Patterns(transactions, resolver), dismissed, locale);
}

std::vector<InsightFact> stoppedChargeFacts(const std::vector<LedgerTransaction>& transactions,
                                            const std::string& through, const EntityResolver& resolver,
                                            const std::string& locale) {
    return stoppedChargeFactsOf(findRecurringCharges(transactions, resolver, HomeCurrency::cachedCode()), through,
                                locale);
}

namespace {
// |a - b| as an unsigned magnitude: differences of 64-bit sums can't overflow it.
std::uint64_t gap(std::int64_t a, std::int64_t b) {
    // Unsigned subtraction wraps, so mixed signs work too: for -5 and 3 the second branch gives 8.
    return a >= b ? static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b)
                  : static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a);
}
bool significant(std::int64_t amount) { return gap(amount, 0) >= static_cast<std::uint64_t>(significance()); }

// How far one merchant group moved a line. A group exists because some row fell into it, so
// transactions has at least one row and its first can be read without a test.
struct MerchantChange {
    std::string key;
    Rows transactions; // the current group's, then the previous group's
    std::int64_t delta = 0;
};

// Returns a pointer into lines, or null when no line has the name; it is valid while that vector
// is unchanged.
const LedgerProfitLoss::Line* named(const std::vector<LedgerProfitLoss::Line>& lines, const std::string& name) {
    const auto found = std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l.name == name; });
    return found == lines.end() ? nullptr : &*found;
}

using LineRows = LedgerProfitLoss::LineRows;

// A line's rows: kept in the line itself, or found by its name among rows when the lines are sums.
Rows rowsOf(const LedgerProfitLoss::Line& line, const LineRows* rows, bool revenue) {
    // Null means the lines carry their own rows. Otherwise the map for the line's side is asked,
    // and a name it lacks gives no rows.
    if (!rows) return pointersTo(line.transactions);
    const auto& lines = revenue ? rows->revenue : rows->expenses;
    const auto found = lines.find(line.name);
    return found == lines.end() ? Rows() : found->second;
}

// A merchant's group key depends on its text and whether it is a statement line alone, and the rows
// of a period repeat a few merchants many times: each key is worked out once.
class GroupKeys {
public:
    // Keeps a reference, so the grouping must outlive this object.
    explicit GroupKeys(const MerchantGrouping& grouping) : grouping(grouping) {}
    const std::string& of(const LedgerTransaction& t) {
        // The statement flag picks one of the two maps, so a merchant text met both ways keeps two
        // keys. try_emplace leaves an empty key for a new text, which the next line fills. The
        // returned reference survives later additions, because unordered_map doesn't move its
        // elements when it grows.
        auto [key, fresh] = known[t.statement].try_emplace(t.merchant);
        if (fresh) key->second = grouping.key(t);
        return key->second;
    }

private:
    const MerchantGrouping& grouping;
    std::unordered_map<std::string, std::string> known[2];
};

// Explains a line's change by at most two merchants that moved the same way as the line. With a
// threshold of 2500 and a line up by 12000, merchants at +9000, +5000, -3000 and +1000 give the
// first two: the third moved against the line and the fourth too little. A line whose own change
// is below the threshold gives nothing.
std::vector<InsightFact> driversOf(const LedgerProfitLoss::Line& now, const LedgerProfitLoss::Line& previous,
                                   GroupKeys& keys, const LineRows* nowRows, const LineRows* previousRows) {
    const std::int64_t difference = Money::subtract(now.cents, previous.cents);
    if (!significant(difference)) return {};
    // Keys in text order, so that equal changes keep one order from one computation to the next.
    std::map<std::string, std::pair<Rows, Rows>> groups;
    // false looks among the expense lines, in step with the "Expenses" label of the facts below.
    for (const LedgerTransaction* t : rowsOf(now, nowRows, false)) groups[keys.of(*t)].first.push_back(t);
    for (const LedgerTransaction* t : rowsOf(previous, previousRows, false)) groups[keys.of(*t)].second.push_back(t);
    std::vector<MerchantChange> changes;
    for (auto& [key, both] : groups) {
        const std::int64_t delta = Money::subtract(netCentsOf(both.first), netCentsOf(both.second));
        if ((delta > 0) != (difference > 0) || delta == 0 || !significant(delta)) continue;
        // The current rows go first, so the label takes the merchant's text from this period and
        // falls back to the previous one when the group has no rows now.
        Rows all = std::move(both.first);
        all.insert(all.end(), both.second.begin(), both.second.end());
        changes.push_back({key, std::move(all), delta});
    }
    std::stable_sort(changes.begin(), changes.end(), [](const MerchantChange& a, const MerchantChange& b) {
        return gap(a.delta, 0) > gap(b.delta, 0);
    });
    if (changes.size() > 2) changes.resize(2);
    std::vector<InsightFact> facts;
    // A braced list is evaluated from left to right, so the label reads the first row before the
    // rows are moved into evidenceOf. Built in another order, the label could read an emptied
    // list.
    for (MerchantChange& change : changes)
        facts.push_back({"Expenses: " + now.name + ", merchant " + change.transactions.front()->merchant +
                             " in money vs previous period",
                         InsightFact::Change{change.delta}, evidenceOf(std::move(change.transactions))});
    return facts;
}
} // namespace

namespace {
// Ranks this period's lines by how far they moved, up or down, and asks driversOf about the top
// three. A line with no counterpart in the previous period counts as moved by its whole amount.
// Lines found only in the previous period are not ranked.
std::vector<InsightFact> merchantFactsOf(const std::vector<LedgerProfitLoss::Line>& now,
                                         const std::vector<LedgerProfitLoss::Line>& previous,
                                         const MerchantGrouping& grouping, const LineRows* nowRows,
                                         const LineRows* previousRows) {
    struct Pair {
        const LedgerProfitLoss::Line* now;
        const LedgerProfitLoss::Line* previous;
        std::uint64_t moved;
    };
    std::vector<Pair> pairs;
    for (const auto& line : now) {
        const auto* before = named(previous, line.name);
        pairs.push_back({&line, before, gap(line.cents, before ? before->cents : 0)});
    }
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.moved > b.moved; });
    std::vector<InsightFact> facts;
    // One key cache serves all three lines, so a merchant that appears in several is grouped once.
    GroupKeys keys(grouping);
    for (std::size_t i = 0; i < std::min<std::size_t>(3, pairs.size()); ++i) {
        // A new line keeps its place among the three but gives no drivers. With moves of 90000
        // (new), 40000, 20000 and 15000, the second and third are explained and the fourth is not
        // reached.
        if (!pairs[i].previous) continue;
        for (InsightFact& fact : driversOf(*pairs[i].now, *pairs[i].previous, keys, nowRows, previousRows))
            facts.push_back(std::move(fact));
    }
    return facts;
}
} // namespace

std::vector<InsightFact> merchantFacts(const std::vector<LedgerProfitLoss::Line>& now,
                                       const std::vector<LedgerProfitLoss::Line>& previous,
                                       const MerchantGrouping& grouping) {
    return merchantFactsOf(now, previous, grouping, nullptr, nullptr);
}

namespace {
// An instant as the local calendar and clock show it, the day kept within the days the library has.
struct LocalMoment {
    CalendarDay day;
    std::chrono::milliseconds time; // since the day's midnight
};

LocalMoment local(std::chrono::system_clock::time_point instant) {
    using namespace std::chrono;
    // Rounds down rather than toward zero, so the rest is never negative, even before 1970: -0.25
    // s becomes -1 s and 750 ms.
    const auto whole = floor<seconds>(instant);
    const std::time_t stamp = std::chrono::system_clock::to_time_t(whole);
    std::tm shown{};
    localtime_r(&stamp, &shown);
    const int year = std::clamp(shown.tm_year + 1900, CalendarDay::firstYear, CalendarDay::lastYear);
    const auto day = CalendarDay::of(year, shown.tm_mon + 1, shown.tm_mday);
    const auto time = hours(shown.tm_hour) + minutes(shown.tm_min) + seconds(shown.tm_sec) +
                      duration_cast<milliseconds>(instant - whole);
    // Moving the year into range can leave a date that doesn't exist, such as 29 February in a
    // common year; that year's 1 January then stands in.
    return {day.value_or(*CalendarDay::of(year, 1, 1)), time};
}

// A calendar step that gives no day keeps the day it started from; a month's step ends on a shorter
// month's last day.
CalendarDay monthsBefore(CalendarDay day, int months) {
    // Counts months from year 0 with January as 0, so crossing a year is plain arithmetic. January
    // 2026 less 3 is 24309, which splits into year 2025 and remainder 9, hence October.
    const int index = day.year() * 12 + (day.month() - 1) - months;
    if (index < CalendarDay::firstYear * 12) return day;
    const int year = index / 12, month = index % 12 + 1;
    // Tries the same day number, then smaller ones: one month before 31 March 2026 fails at 31, 30
    // and 29 and settles on 28 February.
    for (int last = day.day(); last >= 1; --last)
        if (const auto stepped = CalendarDay::of(year, month, last)) return *stepped;
    return day;
}

CalendarDay daysBefore(CalendarDay day, std::int64_t days) { return day.plusDays(-days).value_or(day); }
} // namespace

// Works out the period itself, the one just before it and the same one a year earlier. The end is
// cut to now, so a running period is compared with an equally long part of the past. If that end
// lies before the start, the period is the start day alone.
Periods periods(std::chrono::system_clock::time_point from, std::chrono::system_clock::time_point to,
                std::chrono::system_clock::time_point now) {
    const LocalMoment start = local(from);
    const std::chrono::system_clock::time_point until = std::min(now, to);
    const LocalMoment end = until < from ? start : local(until);
    const CalendarDay first = start.day, last = end.day;
    Periods periods;
    periods.now = {first.iso(), last.iso()};
    // A period that starts on the 1st steps back by calendar months, n being the months it
    // touches. For 1 January to 15 March 2026, months is 2 and n is 3, so the previous period is 1
    // October to 15 December 2025.
    if (first.day() == 1) {
        int months = (last.year() - first.year()) * 12 + last.month() - first.month();
        // An end on the 1st at an earlier clock time than the start has not completed the last
        // month: 1 January 08:00 to 1 February 07:00 counts 0 months, so n is 1.
        if (last.day() < first.day() || (last.day() == first.day() && end.time < start.time)) --months;
        const int n = std::max(months, 0) + 1;
        periods.previous = {monthsBefore(first, n).iso(), monthsBefore(last, n).iso()};
        // Twelve months back is already the previous period when n is 12, so lastYear stays empty
        // instead of telling the same comparison twice.
        if (n != 12) periods.lastYear = Span{monthsBefore(first, 12).iso(), monthsBefore(last, 12).iso()};
        return periods;
    }
    // Other starts step back by days: whole days elapsed plus one. For 10 to 16 March, ending no
    // earlier in the day than it began, d is 7 and the previous period is 3 to 9 March, ending the
    // day before this one starts.
    std::int64_t days = first.daysUntil(last);
    if (end.time < start.time) --days;
    const std::int64_t d = std::max<std::int64_t>(days, 0) + 1;
    const CalendarDay previousEnd = daysBefore(first, 1);
    periods.previous = {daysBefore(previousEnd, d - 1).iso(), previousEnd.iso()};
    periods.lastYear = Span{monthsBefore(first, 12).iso(), monthsBefore(last, 12).iso()};
    return periods;
}

// Gives the other period's figure, then the change in money and in percent if it is significant.
// Zero for other gives nothing: callers pass it when there is no figure to compare with, and it
// could not be divided by.
std::vector<InsightFact> changeFacts(const std::string& label, std::int64_t now, std::int64_t other,
                                     const std::string& against) {
    if (other == 0) return {};
    std::vector<InsightFact> facts{{label + ", " + against, InsightFact::Money{other}, {}}};
    const std::int64_t difference = Money::subtract(now, other);
    if (!significant(difference)) return facts;
    facts.push_back({label + " in money vs " + against, InsightFact::Change{difference}, {}});
    // Dividing by the magnitude keeps the sign of the change: from -20000 to -5000 is +15000, told
    // as +75 rather than -75.
    const double percent = static_cast<double>(difference) / std::fabs(static_cast<double>(other)) * 100;
    facts.push_back({label + " vs " + against, InsightFact::Percent{std::round(percent * 10) / 10}, {}});
    return facts;
}

namespace {
void append(std::vector<InsightFact>& to, std::vector<InsightFact> more) {
    to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}
std::int64_t netIncome(const LedgerProfitLoss& report) { return report.netIncome(); }
} // namespace

std::vector<InsightFact> totalFacts(const LedgerProfitLoss& now, const LedgerProfitLoss& previous,
                                    const std::optional<LedgerProfitLoss>& lastYear) {
    struct Figure {
        const char* name;
        std::int64_t (*of)(const LedgerProfitLoss&);
    };
    const Figure figures[] = {{"Revenue", [](const LedgerProfitLoss& r) { return r.revenueCents(); }},
                              {"Expenses", [](const LedgerProfitLoss& r) { return r.expenseCents(); }},
                              {"Net income", netIncome}};
    std::vector<InsightFact> facts;
    for (const Figure& figure : figures) {
        const std::int64_t current = figure.of(now);
        // This period's figure is stated even at zero, whereas the comparisons drop out when the
        // other side is zero or missing.
        facts.push_back({std::string(figure.name) + ", this period", InsightFact::Money{current}, {}});
        append(facts, changeFacts(figure.name, current, figure.of(previous), "previous"));
        append(facts, changeFacts(figure.name, current, lastYear ? figure.of(*lastYear) : 0, "same period last year"));
    }
    return facts;
}

namespace {
using Lines = std::vector<LedgerProfitLoss::Line>;

// Words each chosen line as its own figure plus up to three facts against each earlier period, so
// one to seven per line. Lines at zero are skipped.
void addCategoryFacts(std::vector<InsightFact>& facts, const std::string& group, const Lines& chosen,
                      const Lines& previous, const Lines* lastYear, const LineRows* nowRows,
                      const LineRows* previousRows) {
    // The group text is a label and a switch at once: any other wording than "Revenue" looks for
    // rows among the expense lines.
    const bool revenue = group == "Revenue";
    for (const LedgerProfitLoss::Line& line : chosen) {
        if (line.cents == 0) continue;
        const LedgerProfitLoss::Line* before = named(previous, line.name);
        const LedgerProfitLoss::Line* yearAgo = lastYear ? named(*lastYear, line.name) : nullptr;
        const std::string label = group + ": " + line.name;
        std::vector<InsightFact> some{{label + ", this period", InsightFact::Money{line.cents}, {}}};
        append(some, changeFacts(label, line.cents, before ? before->cents : 0, "previous"));
        append(some, changeFacts(label, line.cents, yearAgo ? yearAgo->cents : 0, "same period last year"));
        // Evidence is drawn from this period and the previous one together, so a drop can show the
        // earlier rows behind it. Last year's rows take no part.
        Rows behind = rowsOf(line, nowRows, revenue);
        if (before) {
            const Rows earlier = rowsOf(*before, previousRows, revenue);
            behind.insert(behind.end(), earlier.begin(), earlier.end());
        }
        const std::vector<InsightRow> rows = evidenceOf(std::move(behind));
        // All facts of a line carry the same evidence, worked out once.
        for (InsightFact& fact : some) {
            fact.rows = rows;
            facts.push_back(std::move(fact));
        }
    }
}
} // namespace

namespace {
std::vector<InsightFact> categoryFactsOf(const LedgerProfitLoss& now, const LedgerProfitLoss& previous,
                                         const std::optional<LedgerProfitLoss>& lastYear, const LineRows* nowRows,
                                         const LineRows* previousRows) {
    // Takes the leading lines in the report's own order, at most four of revenue and eight of
    // expenses.
    const Lines revenue(now.revenue.begin(), now.revenue.begin() + std::min<std::ptrdiff_t>(4, now.revenue.size()));
    Lines expenses(now.expenses.begin(), now.expenses.begin() + std::min<std::ptrdiff_t>(8, now.expenses.size()));
    const auto uncategorized = [](const LedgerProfitLoss::Line& l) { return l.name == "Uncategorized"; };
    // Uncategorized expenses are told even when they rank below the first eight, as a ninth line.
    // The test keeps them from being added twice.
    if (std::none_of(expenses.begin(), expenses.end(), uncategorized))
        if (const auto later = std::find_if(now.expenses.begin(), now.expenses.end(), uncategorized);
            later != now.expenses.end())
            expenses.push_back(*later);
    std::vector<InsightFact> facts;
    addCategoryFacts(facts, "Revenue", revenue, previous.revenue, lastYear ? &lastYear->revenue : nullptr, nowRows,
                     previousRows);
    addCategoryFacts(facts, "Expenses", expenses, previous.expenses, lastYear ? &lastYear->expenses : nullptr, nowRows,
                     previousRows);
    return facts;
}
} // namespace

std::vector<InsightFact> categoryFacts(const LedgerProfitLoss& now, const LedgerProfitLoss& previous,
                                       const std::optional<LedgerProfitLoss>& lastYear) {
    return categoryFactsOf(now, previous, lastYear, nullptr, nullptr);
}

namespace {
// "March 2026" in the person's locale; the key itself when it is no month.
std::string monthTitle(const std::string& key, const std::string& locale) {
    // A month key such as "2026-03" becomes a readable day by adding its first.
    const auto first = DayReading::stored(key + "-01");
    const auto written = first ? DayWriting::written(*first, "yMMMM", locale) : std::nullopt;
    return written.value_or(key);
}
} // namespace

namespace {
// The result is a view into day, so the string must outlive it.
std::string_view monthOf(const std::string& day) { return std::string_view(day).substr(0, 7); }

// Transfers are paired over every transaction, as for the period's totals, so that a pair across
// the turn of a month counts in no month. rows: at least those of the span's months, in the books'
// order; sum: the lines of some rows of the span.
template <class Sum>
std::vector<InsightFact> monthFactsOf(const Rows& transactions, const Span& span, const std::string& locale, Sum sum) {
    std::map<std::string, std::vector<const LedgerTransaction*>> months;
    const std::string_view firstMonth = monthOf(span.from);
    const std::string_view lastMonth = monthOf(span.to);
    for (const LedgerTransaction* t : transactions) {
        const std::string* day = ledgerReportDay(*t);
        if (!day || day->empty()) continue;
        const std::string_view key = monthOf(*day);
        // Grouping goes by month alone: for a span from 2026-01-10, a row of 2026-01-04 enters
        // January here and is dropped by the day test below.
        if (key >= firstMonth && key <= lastMonth) months[std::string(key)].push_back(t);
    }
    // With rows in a single month, its sums would only repeat the period's totals.
    if (months.size() < 2) return {};
    std::vector<InsightFact> facts;
    for (const auto& [key, rows] : months) {
        Rows within;
        // Every grouped row passed the day test above, so the pointer can be followed without
        // another check.
        for (const LedgerTransaction* t : rows)
            if (const std::string& day = *ledgerReportDay(*t); day >= span.from && day <= span.to) within.push_back(t);
        const LedgerProfitLoss report = sum(within);
        const std::string title = monthTitle(key, locale);
        if (report.revenueCents() != 0)
            facts.push_back({"Revenue in " + title, InsightFact::Money{report.revenueCents()}, {}});
        // Expenses are stated even at zero, while a month without revenue gets no revenue fact.
        facts.push_back({"Expenses in " + title, InsightFact::Money{report.expenseCents()}, {}});
    }
    return facts;
}
} // namespace

std::vector<InsightFact> monthFacts(const std::vector<LedgerTransaction>& transactions, const Span& span,
                                    const std::string& locale) {
    const LedgerProfitLoss::PairedPayments paired = LedgerProfitLoss::pairedCardPayments(transactions);
    return monthFactsOf(pointersTo(transactions), span, locale,
                        [&](const Rows& rows) { return LedgerProfitLoss::sums(rows, span.from, span.to, paired); });
}

std::vector<InsightFact> facts(const std::vector<LedgerTransaction>& transactions,
                               std::chrono::system_clock::time_point from, std::chrono::system_clock::time_point to,
                               std::chrono::system_clock::time_point now, const Context& context) {
    const Periods spans = periods(from, to, now);
    // This copy of the pointer keeps the patterns alive for as long as the references taken from
    // them below are used.
    std::shared_ptr<const Patterns> patterns = context.patterns;
    const LedgerProfitLoss::PairedPayments own =
        patterns ? LedgerProfitLoss::PairedPayments() : LedgerProfitLoss::pairedCardPayments(transactions);
    const LedgerProfitLoss::PairedPayments& paired = patterns ? patterns->paired(transactions) : own;
    std::optional<LedgerDayIndex> ownDays;
    std::optional<LedgerLineTable> ownLines;
    // Without shared patterns, the index and the table are built into the optionals above. These
    // live to the end of the function, as the references need.
    const LedgerDayIndex& days = patterns ? patterns->days : ownDays.emplace(transactions);
    const LedgerLineTable& table = patterns ? patterns->lines(transactions) : ownLines.emplace(transactions, paired);
    // Each span's rows are found by their days, and only they are summed, each into the line it
    // was sorted into once for all periods.
    const bool tabled = table.holds(transactions);
    const auto sums = [&](const Rows& rows, const Span& span) {
        return tabled ? table.sums(transactions, rows) : LedgerProfitLoss::sums(rows, span.from, span.to, paired);
    };
    const auto lineRows = [&](const Rows& rows, const Span& span) {
        return tabled ? table.lineRows(transactions, rows)
                      : LedgerProfitLoss::rowsOfLines(rows, span.from, span.to, paired);
    };
    const auto within = [&](const Span& span) { return days.days(transactions, span.from, span.to); };
    const Rows nowRows = within(spans.now);
    const LedgerProfitLoss current = sums(nowRows, spans.now);
    // A period with neither revenue nor expenses ends here with an empty list, before the other
    // spans are summed; findings and stopped charges are not told for it either.
    if (current.revenueCents() == 0 && current.expenseCents() == 0) return {};
    const Rows previousRows = within(spans.previous);
    const LedgerProfitLoss previous = sums(previousRows, spans.previous);
    const LineRows currentLines = lineRows(nowRows, spans.now);
    const LineRows previousLines = lineRows(previousRows, spans.previous);
    std::optional<LedgerProfitLoss> lastYear;
    // Last year's lines are compared by their sums alone.
    if (spans.lastYear) lastYear = sums(within(*spans.lastYear), *spans.lastYear);
    // Learning patterns is put off until the period is known to have something to tell. The
    // references above already point at the local pairing, index and table, so filling the pointer
    // now doesn't disturb them.
    if (!patterns) patterns = std::make_shared<const Patterns>(transactions, context.resolver);

    std::vector<InsightFact> list = totalFacts(current, previous, lastYear);
    append(list, categoryFactsOf(current, previous, lastYear, &currentLines, &previousLines));
    append(list,
           merchantFactsOf(current.expenses, previous.expenses, patterns->grouping, &currentLines, &previousLines));
    append(list, findingFactsOf(transactions, spans.now, *patterns, context.dismissed, context.locale));
    append(list, stoppedChargeFactsOf(patterns->recurring, spans.now.to, context.locale));
    // Whole months are fetched, and monthFactsOf trims the first and last to the span. Passing the
    // same sums keeps the months on the same pairing and lines as the totals.
    append(list, monthFactsOf(days.months(transactions, monthOf(spans.now.from), monthOf(spans.now.to)), spans.now,
                              context.locale, [&](const Rows& rows) { return sums(rows, spans.now); }));
    return list;
}

} // namespace qor::LedgerInsightFacts
