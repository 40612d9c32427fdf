// Question dates, plans and the rule-based router: pure functions of the question, the names of
// the library and an injected today.
#include "search/QuestionRouter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qor {
namespace {

using namespace std::chrono;
using ::testing::ElementsAre;

// A day in the middle of things: its week began on Monday the 20th, its quarter on 1 April, and
// May to December are still ahead, which is what "since may" and "after june" turn on.
constexpr QuestionDates::Day tuesday{year{2026}, month{4}, day{21}};

// Both days belong to the span, written as year, month and day with leading zeros, so that
// comparing the texts also compares the dates.
DateFilter span(const char* from, const char* to) { return {from, to, {}}; }
// Leaves both bounds unset. Years are a list because a question may name some that don't adjoin,
// such as 2022 and 2024.
DateFilter years(std::vector<int> list) { return {std::nullopt, std::nullopt, std::move(list)}; }

// Pins how filter reads each phrase against the fixed day. Periods that are still running end
// today: "this month" stops on the 21st, while "last month" covers all of March.
TEST(QuestionDates, PhrasesBecomeDayBoundsOrYears) {
    struct Case {
        const char* question;
        // An empty filter means that the question names no period.
        DateFilter expected;
    };
    // "this week" starts on Monday, but "last week" goes back seven days from today. A count too
    // long for an integer is read as one, so that phrase gives one past year. "since may" reaches
    // back to 2025 because May 2026 hasn't come, while "in may" stays in 2026. "march through june
    // 2024" gives its year to both months. "feb" isn't read as a month here, so "feb 2024" leaves
    // just the year. "may I" is no month, a year in front of a capitalised word, as in "2019
    // Vantor", is no period, and only the digits 0 to 9 are read.
    const Case cases[] = {
        {"what did I spend yesterday", span("2026-04-20", "2026-04-20")},
        {"today or yesterday", span("2026-04-20", "2026-04-20")},
        {"this month", span("2026-04-01", "2026-04-21")},
        {"last month", span("2026-03-01", "2026-03-31")},
        {"this year", span("2026-01-01", "2026-04-21")},
        {"last year", span("2025-01-01", "2025-12-31")},
        {"this week", span("2026-04-20", "2026-04-21")},
        {"the past 3 months", span("2026-01-21", "2026-04-21")},
        {"last 10 days", span("2026-04-11", "2026-04-21")},
        {"past year", span("2025-04-21", "2026-04-21")},
        {"last week", span("2026-04-14", "2026-04-21")},
        {"the past 99999999999999999999 years", span("2025-04-21", "2026-04-21")},
        {"the past 9999999 years", span("2026-04-21", "2026-04-21")},
        {"March 5th, 2024", span("2024-03-05", "2024-03-05")},
        {"march 5 2024", span("2024-03-05", "2024-03-05")},
        {"february 30, 2024", span("2024-02-30", "2024-02-30")},
        {"march through june", span("2026-03-01", "2026-06-30")},
        {"march through june 2024", span("2024-03-01", "2024-06-30")},
        {"november to february", span("2026-11-01", "2026-02-28")},
        {"first half of 2024", span("2024-01-01", "2024-06-30")},
        {"second half", span("2026-07-01", "2026-12-31")},
        {"the second half of the year", span("2026-07-01", "2026-12-31")},
        // Half of a thing, not of a year.
        {"the second half of the property tax", {}},
        {"the first half of my rent", {}},
        {"in may", span("2026-05-01", "2026-05-31")},
        {"since may", span("2025-05-01", "2026-04-21")},
        {"since march", span("2026-03-01", "2026-04-21")},
        {"since june", span("2025-06-01", "2026-04-21")},
        {"march 2024", span("2024-03-01", "2024-03-31")},
        {"after march", span("2026-04-01", "2026-04-21")},
        {"after june", span("2025-07-01", "2026-04-21")},
        {"before march", {std::nullopt, "2026-02-28", {}}},
        {"before january 2025", {std::nullopt, "2024-12-31", {}}},
        {"may I see my receipts", {}},
        {"feb 2024", years({2024})},
        {"february 2024", span("2024-02-01", "2024-02-29")},
        {"february 2023", span("2023-02-01", "2023-02-28")},
        {"q3 2025", span("2025-07-01", "2025-09-30")},
        {"q1", span("2026-01-01", "2026-03-31")},
        {"q4 spending", span("2026-10-01", "2026-12-31")},
        {"this quarter", span("2026-04-01", "2026-04-21")},
        {"last quarter", span("2026-01-01", "2026-03-31")},
        {"between 2020 and 2023", span("2020-01-01", "2023-12-31")},
        {"2022 and 2024", years({2022, 2024})},
        {"from 2023 to 2021", years({2021, 2023})},
        {"since 2021", span("2021-01-01", "9999-12-31")},
        {"after 2021", span("2021-01-01", "9999-12-31")},
        {"before 2020", {std::nullopt, "2019-12-31", {}}},
        {"receipts from 2024", years({2024})},
        {"in 2025", years({2025})},
        {"my 2019 Vantor coupe title", {}},
        {"my 2019 Éclair coupe title", {}},
        {"2000 dollars", years({2000})},
        {"how much for groceries", {}},
        {"", {}},
        {"٢٠٢٤ receipts", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(QuestionDates::filter(c.question, tuesday), c.expected) << c.question;
}

// The reading a planner's dates give way to, and the months a range must touch where there is none.
TEST(QuestionDates, OnlyReadingsWithoutAnotherAreCertain) {
    // nullopt says that the words have no single reading. In April "q1" can only be the quarter
    // just past, but "q4" may be last year's or the one to come, so it gets none here although
    // filter reads it as October to December 2026.
    const std::pair<const char*, std::optional<DateFilter>> certain[] = {
        {"in march", span("2026-03-01", "2026-03-31")},
        {"receipts from 2025", years({2025})},
        {"between 2020 and 2023", span("2020-01-01", "2023-12-31")},
        {"q1", span("2026-01-01", "2026-03-31")},
        {"last quarter", span("2026-01-01", "2026-03-31")},
        {"how much for groceries", std::nullopt},
        {"from 2021 to 2023", std::nullopt},
        {"in december", std::nullopt}, // or last December
        {"q4", std::nullopt},
        {"november to february", std::nullopt},
        {"february 30, 2024", std::nullopt},
        {"dec 2024", std::nullopt},
        {"Quittungen vom März 2025", std::nullopt},
        {"summer 2025", std::nullopt},
    };
    for (const auto& [question, filter] : certain)
        EXPECT_EQ(QuestionDates::certainFilter(question, tuesday), filter) << question;
    // Month numbers without a year. These words are read more widely than by filter: "dec", the
    // German "März" and seasons count, and "q2" stands for its three months. "may" still needs its
    // surroundings, so "in may" and "may 2024" count and "may I" doesn't.
    const std::pair<const char*, std::set<int>> months[] = {
        {"Quittungen vom März", {3}},
        {"dec and jan", {12, 1}},
        {"in may", {5}},
        {"may 2024", {5}},
        {"may I see my receipts", {}},
        {"three weeks ago", {}},
        {"last winter", {12, 1, 2}},
        {"q2 bills", {4, 5, 6}},
    };
    for (const auto& [question, named] : months) EXPECT_EQ(QuestionDates::namedMonths(question), named) << question;
}

TEST(QuestionDates, MonthAndYearEdgesFollowTheCalendar) {
    // Early in January, the month before lies in another year, so both parts of the date have to
    // step back.
    const QuestionDates::Day january10{year{2026}, month{1}, day{10}};
    EXPECT_EQ(QuestionDates::filter("last month", january10), span("2025-12-01", "2025-12-31"));
    EXPECT_EQ(QuestionDates::filter("yesterday", QuestionDates::Day{year{2026}, month{1}, day{1}}),
              span("2025-12-31", "2025-12-31"));
    // A month back from the 31st lands on the last day of a shorter month; leap days too.
    EXPECT_EQ(QuestionDates::filter("past month", QuestionDates::Day{year{2024}, month{3}, day{31}}),
              span("2024-02-29", "2024-03-31"));
    EXPECT_EQ(QuestionDates::filter("past year", QuestionDates::Day{year{2024}, month{2}, day{29}}),
              span("2023-02-28", "2024-02-29"));
    // Sunday belongs to the week that began on Monday.
    EXPECT_EQ(QuestionDates::filter("this week", QuestionDates::Day{year{2026}, month{4}, day{26}}),
              span("2026-04-20", "2026-04-26"));
    // December 2026 is still ahead on 10 January 2026, so the span starts in December 2025 and
    // ends today.
    EXPECT_EQ(QuestionDates::filter("since december", january10), span("2025-12-01", "2026-01-10"));
    // Years divisible by 100 are leap years only when divisible by 400: 2100 has 28 days in
    // February, and 2000 has 29.
    EXPECT_EQ(QuestionDates::lastDayText(2100, 2), "2100-02-28");
    EXPECT_EQ(QuestionDates::lastDayText(2000, 2), "2000-02-29");
    // The month isn't checked against the calendar: 13 is written as given, with 28 as its last
    // day.
    EXPECT_EQ(QuestionDates::lastDayText(2026, 13), "2026-13-28");
    // Only full month names have a number here, so even a common short form gets none.
    EXPECT_EQ(QuestionDates::monthNumber("sept"), std::nullopt);
    EXPECT_EQ(QuestionDates::monthNumber("december"), 12);
}

TEST(QuestionDates, TodayIsTheDayOfTheTimeZone) {
    // 2026-04-21 02:30 UTC is still the 20th in New York and already the 21st in Tokyo.
    const auto moment = sys_days{year{2026} / 4 / 21} + hours{2} + minutes{30};
    // New York is four hours behind UTC in April, so the moment falls at 22:30 on the 20th; in
    // Tokyo, nine hours ahead, it is 11:30 on the 21st.
    EXPECT_EQ(QuestionDates::localDay(moment, "America/New_York"), (QuestionDates::Day{year{2026}, month{4}, day{20}}));
    EXPECT_EQ(QuestionDates::localDay(moment, "Asia/Tokyo"), tuesday);
    EXPECT_EQ(QuestionDates::localDay(moment, "UTC"), tuesday);
    EXPECT_EQ(QuestionDates::dayWord("what about today", tuesday), span("2026-04-21", "2026-04-21"));
    // The word must stand whole: "todays" is not "today".
    EXPECT_EQ(QuestionDates::dayWord("what about todays", tuesday), std::nullopt);
}

TEST(DateFilterJson, WritesYearsAlwaysAndBoundsOnlyWhenPresent) {
    EXPECT_EQ(toJson(DateFilter{}).dump(), R"({"years":[]})");
    EXPECT_EQ(toJson(span("2026-01-01", "2026-01-31")).dump(), R"({"from":"2026-01-01","to":"2026-01-31","years":[]})");
    // On reading, a null bound is the same as an absent one.
    EXPECT_EQ(dateFilterFromJson(nlohmann::json::parse(R"({"from":null,"years":[2024]})")), years({2024}));
    // The years are required even when a bound is present, which matches their being written every
    // time.
    EXPECT_THROW(dateFilterFromJson(nlohmann::json::parse(R"({"from":"2026-01-01"})")), nlohmann::json::exception);
}

TEST(QuestionPlanJson, RoundTripsEveryFieldAndRefusesUnknownValues) {
    // Fills the fields with values other than their defaults, so one that toJson or the reader
    // forgets breaks the equality below. A negative amount and an empty document list are among
    // them, since both must survive as they are.
    QuestionPlan full(Aggregate::maximum, "biggest receipt");
    full.types = {"receipt"};
    full.merchants = {"harbor fresh"};
    full.keywords = {"milk"};
    full.categories = {"Groceries"};
    full.dates = years({2024});
    full.minCents = -5;
    full.maxCents = 900;
    full.documents = std::vector<std::int64_t>{};
    full.route = QuestionRoute::planner;
    full.added = span("2024-01-01", "2024-12-31");
    full.addedSince = 1.7e9;
    full.list = ListOrder::newest;
    full.limit = 5;
    // Goes through text and back, not just through the JSON object, so the number of seconds in
    // addedSince has to survive printing as well.
    EXPECT_EQ(questionPlanFromJson(nlohmann::json::parse(toJson(full).dump())), full);
    const QuestionPlan plain(std::nullopt, "what");
    // An unset aggregate has no key at all, rather than a null.
    EXPECT_FALSE(toJson(plain).contains("aggregate"));
    EXPECT_EQ(questionPlanFromJson(toJson(plain)), plain);
    auto broken = toJson(plain);
    broken["aggregate"] = "median";
    EXPECT_THROW(questionPlanFromJson(broken), nlohmann::json::exception);
    broken = toJson(plain);
    // The route is required; a plan without one is refused instead of getting a default.
    broken.erase("route");
    EXPECT_THROW(questionPlanFromJson(broken), nlohmann::json::exception);
    broken = toJson(plain);
    // One character decides: the accepted spelling has a hyphen, and this one has a space.
    broken["route"] = "planner relaxed";
    EXPECT_THROW(questionPlanFromJson(broken), nlohmann::json::exception);
    // These are the route names in JSON. Each must read and be written back unchanged, so renaming
    // one makes plans that already hold the old name unreadable.
    for (const char* stored : {"fast", "search", "planner", "planner-relaxed", "list", "everything", "chat", "agent"}) {
        broken = toJson(plain);
        broken["route"] = stored;
        EXPECT_EQ(toJson(questionPlanFromJson(broken))["route"], stored);
    }

    EXPECT_TRUE(full.hasFilters());
    QuestionPlan onlyEmptyDocuments(std::nullopt, "");
    onlyEmptyDocuments.documents = std::vector<std::int64_t>{};
    // An empty list of documents is a filter that lets nothing through, so it must not pass for no
    // filter.
    EXPECT_TRUE(onlyEmptyDocuments.hasFilters());
    QuestionPlan listOnly(std::nullopt, "");
    listOnly.list = ListOrder::byDate;
    listOnly.limit = 3;
    // An order and a limit say how results are shown, not which ones match, so they don't count as
    // filters.
    EXPECT_FALSE(listOnly.hasFilters());
}

TEST(QuestionRouter, WordTestsOfQuestions) {
    // Words are lowercased, an apostrophe is removed so that "Ann's" stays one word, and other
    // punctuation separates, which splits 12.50 into "12" and "50".
    EXPECT_THAT(QuestionRouter::words("How much at Ann's Bakery – 12.50?"),
                ElementsAre("how", "much", "at", "anns", "bakery", "12", "50"));
    // "how many" decides, even before dollars. This is only a test of words: route turns the same
    // question down further below.
    EXPECT_EQ(QuestionRouter::aggregate("how many dollars did I spend"), Aggregate::count);
    EXPECT_EQ(QuestionRouter::aggregate("total number of receipts"), Aggregate::count);
    // "most expensive" is read as a maximum without any word for a sum.
    EXPECT_EQ(QuestionRouter::aggregate("what was the most expensive meal"), Aggregate::maximum);
    EXPECT_EQ(QuestionRouter::aggregate("show my receipts"), std::nullopt);
    EXPECT_EQ(QuestionRouter::singleDocumentWord("how much was my last electric bill"), "bill");
    EXPECT_EQ(QuestionRouter::singleDocumentWord("what is the total of my bills"), std::nullopt);
    // The first document word wins when the question has two.
    EXPECT_EQ(QuestionRouter::singleDocumentWord("how much was the receipt and my bill"), "receipt");
    EXPECT_EQ(QuestionRouter::singleDocumentWord("how much was my last bills"), std::nullopt);
    EXPECT_TRUE(QuestionRouter::countsPurchases("how many times did I go to the bakery"));
    // Naming receipts makes it a count of documents, even with transactions in the same question.
    EXPECT_FALSE(QuestionRouter::countsPurchases("how many receipts from bakery transactions"));
    // The empty run is found in everything, even in an empty list, and a run longer than the list
    // is never found.
    EXPECT_TRUE(QuestionRouter::containsRun({}, {}));
    EXPECT_FALSE(QuestionRouter::containsRun({"a", "b"}, {"a"}));
    const std::vector<std::string> names{"HARBOR FRESH MARKET #10"};
    // Neighbouring words join as long as they also adjoin in a name, so "fresh market" is one
    // mention. "harbor" and "market" stay apart because "and" stands between them. Mentions follow
    // the question's order.
    EXPECT_EQ(QuestionRouter::merchantMentions(QuestionRouter::words("fresh market then harbor and market"), names),
              (std::vector<std::vector<std::string>>{{"fresh", "market"}, {"harbor"}, {"market"}}));
}

TEST(QuestionRouter, DatesAndBareNumbersNameNoMerchant) {
    // Names chosen for having numbers or date words in them, so that a plain search for shared
    // words would take "2024", "21st" or "6 months" for a merchant.
    const std::vector<std::string> names{"HP-2024-0117", "21st Century Insurance", "7-Eleven #2024", "March Hare Café",
                                         "6 Months Gym"};
    using Mentions = std::vector<std::vector<std::string>>;
    // A number or date word counts only together with a further word of the name: "21st" alone is
    // a day, but "21st Century" is a name. In the last question "March Hare" is the merchant, and
    // the second "march" is left to the dates.
    const std::vector<std::pair<const char*, Mentions>> cases{
        {"How much did I spend in 2024?", {}},
        {"total of invoice 2024-0117", {}},
        {"how much did I spend on the 21st", {}},
        {"spent in the past 6 months", {}},
        {"how much did I pay 21st Century in 2024", {{"21st", "century"}}},
        {"how much at 7-Eleven", {{"7", "eleven"}}},
        {"spent at the March Hare in march", {{"march", "hare"}}},
    };
    for (const auto& [question, mentions] : cases)
        EXPECT_EQ(QuestionRouter::merchantMentions(QuestionRouter::words(question), names), mentions) << question;
    // The same names through route: the year has to end up in the dates and nowhere else.
    const auto year = QuestionRouter::route("How much did I spend in 2024?", names, tuesday);
    ASSERT_TRUE(year);
    EXPECT_TRUE(year->merchants.empty());
    EXPECT_EQ(year->dates, years({2024}));
}

TEST(QuestionRouter, PlansOnlyQuestionsWhoseEveryWordIsAccountedFor) {
    // "STORE" and "Bank" are everyday words as well as names, so "at the store" must not be
    // planned as a visit to that merchant.
    const std::vector<std::string> names{"HARBOR FRESH MARKET #10", "ACE #3", "ANN'S BAKERY #5", "STORE", "Bank"};
    // The verb gives the sum, "Harbor Fresh" the merchant and "last month" the dates. Nothing is
    // left over, so the rules can answer without the model.
    const auto plan = QuestionRouter::route("how much did I spend at Harbor Fresh last month", names, tuesday);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->aggregate, Aggregate::sum);
    // The search text is the whole question, even the words already turned into filters.
    EXPECT_EQ(plan->search, "how much did I spend at Harbor Fresh last month");
    // The merchant is kept as the question's words, lowercased, not as the library's full name
    // with its market and number.
    EXPECT_THAT(plan->merchants, ElementsAre("harbor fresh"));
    EXPECT_EQ(plan->dates, span("2026-03-01", "2026-03-31"));
    EXPECT_EQ(plan->route, QuestionRoute::fast);

    const auto receipts = QuestionRouter::route("how many receipts do I have", names, tuesday);
    ASSERT_TRUE(receipts);
    EXPECT_EQ(receipts->aggregate, Aggregate::count);
    EXPECT_THAT(receipts->types, ElementsAre("receipt"));
    const auto bill = QuestionRouter::route("what was my average bill", names, tuesday);
    ASSERT_TRUE(bill);
    // "bill" is no kind of its own and stands for three, while "receipt" above stands for itself.
    EXPECT_THAT(bill->types, ElementsAre("invoice", "tax_bill", "utility_bill"));
    // The curly apostrophe in the question and the straight one in the library's name must come to
    // the same word.
    const auto anns = QuestionRouter::route("how much did I spend at Ann’s Bakery in 2025", names, tuesday);
    ASSERT_TRUE(anns);
    EXPECT_THAT(anns->merchants, ElementsAre("anns bakery"));
    EXPECT_EQ(anns->dates, years({2025}));
    // "over" is the word that makes the difference: with it the question is turned down, and
    // without it, in the next line, it is planned.
    EXPECT_TRUE(QuestionRouter::route("total spent over 50 in 2024", names, tuesday) == std::nullopt);
    EXPECT_TRUE(QuestionRouter::route("total spent 50 in 2024", names, tuesday));

    // nullopt means that the rules decline, not that there is no answer. A question falls out for
    // a missing aggregate ("show my receipts"), a word that is no known merchant ("gas"), or a
    // period that doesn't exist ("q5"); the empty question is declined too.
    for (const char* unplanned :
         {"show my receipts from 2024", "how many employees does the company have", "how many dollars did I spend",
          "how much did I spend at ace", "how much did I spend at the store", "how much did I spend on gas last month",
          "how much did I spend in the past 3 months", "total spent on the 21st", "total for q5",
          // What the chat before it names: the total of everything is no answer.
          "And how much is it?", "what does it cost in total", ""})
        EXPECT_EQ(QuestionRouter::route(unplanned, names, tuesday), std::nullopt) << unplanned;
}

} // namespace
} // namespace qor
