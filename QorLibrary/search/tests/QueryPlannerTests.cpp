// The model planner's request and the mapping of its replies onto plans.
#include "base/HomeCurrency.h"
#include "search/NamedFilters.h"
#include "search/QueryPlanner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qor {
namespace {

using namespace std::chrono;
using ::testing::ElementsAre;

// A fixed today makes relative periods testable: seen from this day, last month is March 2026,
// last quarter is January to March, and this year ends on 2026-04-21.
constexpr QuestionDates::Day tuesday{year{2026}, month{4}, day{21}};

// Builds a reply that holds every key the planner reads, with empty lists and nulls that filter
// nothing, then lays the changes over it. The full set matters because a reply without one of its
// keys can be refused, as the one lacking date_years is below.
std::string replyWith(const nlohmann::json& changes) {
    const auto none = nlohmann::json::array();
    nlohmann::json reply = {{"aggregate", nullptr},   {"semantic_query", "gas fuel"}, {"document_types", none},
                            {"merchant_names", none}, {"content_keywords", none},     {"date_from", nullptr},
                            {"date_to", nullptr},     {"date_years", none},           {"amount_min", nullptr},
                            {"amount_max", nullptr}};
    // A change replaces the whole value of its key; lists are not merged.
    for (const auto& [key, value] : changes.items()) reply[key] = value;
    return reply.dump();
}

TEST(QueryPlanner, TheRequestIsHeldToTheSchemaAndChangesOnlyWithTheDay) {
    // Pins the length in bytes, so an edit that makes the general schema longer or shorter has to
    // be made here too.
    EXPECT_EQ(std::string(QueryPlanner::schema).size(), 808u);
    EXPECT_TRUE(nlohmann::json::accept(QueryPlanner::schema));
    // The misspelled question must reach the model untouched, as a user message of its own, apart
    // from the instructions in the system message.
    const GenerateRequest request = QueryPlanner::request("costco recpts over $50 from 2025", tuesday);
    ASSERT_EQ(request.messages.size(), 2u);
    EXPECT_EQ(request.messages[0].role, "system");
    EXPECT_EQ(request.messages[1].role, "user");
    EXPECT_EQ(request.messages[1].content, "costco recpts over $50 from 2025");
    const std::string& prompt = request.messages[0].content;
    // rfind with position 0 can match only at the very start, so this is a test of how the prompt
    // begins.
    EXPECT_EQ(prompt.rfind("You turn a question about a personal document library into a search plan, as JSON.\n", 0),
              0u);
    EXPECT_NE(prompt.find("never guessed from the topic; from: receipt, invoice, quote, bank_statement,"),
              std::string::npos);
    EXPECT_NE(prompt.find("id_document, other. Empty when not named.\n"), std::string::npos);
    EXPECT_NE(prompt.find("against today, 2026-04-21. A year runs Jan 1"), std::string::npos);
    EXPECT_TRUE(prompt.ends_with("document_types empty (no kind of document is named)."));
    EXPECT_EQ(request.maxTokens, 512);
    // The request carries the schema narrowed to this question, not the general one checked above.
    EXPECT_EQ(request.jsonSchema, QueryPlanner::groundedSchema("costco recpts over $50 from 2025", tuesday));
    // Temperature 0 takes the likeliest token each time, and a repeat penalty of 1 leaves repeated
    // tokens alone, which JSON needs for its quotes and keys.
    EXPECT_EQ(request.temperature, 0.0f);
    EXPECT_EQ(request.repeatPenalty, 1.0f);
    // The cached prefix ends after the system message, so the question, which comes second, is
    // outside it.
    EXPECT_EQ(request.cachedPrefixMessages, 1);
    EXPECT_FALSE(request.interactive || request.compactJSON || request.stopOnRepeat || request.image);

    GenerateRequest later = QueryPlanner::request("costco recpts over $50 from 2025", {year{2026}, month{4}, day{22}});
    EXPECT_NE(later.id, request.id);
    later.id = request.id;
    // A copy, since replace changes the string in place. Only the first "2026-04-22" is put back
    // by a day, so the prompts come out equal only if the date stands there once and nothing else
    // depends on the day.
    std::string laterPrompt = later.messages[0].content;
    EXPECT_NE(laterPrompt, prompt);
    EXPECT_EQ(laterPrompt.replace(laterPrompt.find("2026-04-22"), 10, "2026-04-21"), prompt);
}

// A small model fills every list and field the schema leaves open, with its prompt's examples: the
// schema a question is planned under offers only what the question can ground, and whatever it
// offers is kept when the reply is held against the question.
TEST(QueryPlanner, TheSchemaOffersOnlyWhatTheQuestionGrounds) {
    // The cached code is shared by all that runs in this process, so each test that sets it puts
    // it back to nullopt at its end.
    HomeCurrency::setCachedCode("USD");
    using Json = nlohmann::json;
    // A list whose one element is the empty list: the only answer offered is to name nothing. The
    // outer call to array keeps it from being read as a plain empty list.
    const Json none = Json::array({Json::array()});
    struct Case {
        std::string question;
        // Each element is itself one complete list the model may answer with. Two grounded years,
        // 2022 and 2024, therefore give four: none, either one, or both.
        Json types, years; // every list offered
        bool dates, amounts;
        // The limit follows the question: three for the one about Oakline Plumbing, one for
        // "skishop?".
        int names; // at most that many merchant names
    };
    const Case cases[] = {
        {"How much did Oakline Plumbing charge?", none, none, false, false, 3},
        {"costco recpts over $50 from 2025", {Json::array(), {"receipt"}}, {Json::array(), {2025}}, true, true, 3},
        {"receipts and invoices from 2022 and 2024",
         {Json::array(), {"receipt"}, {"invoice"}, {"receipt", "invoice"}},
         {Json::array(), {2022}, {2024}, {2022, 2024}},
         true,
         true, // a year is also a written number
         3},
        {"what is my accountant's email address", none, none, false, false, 3},
        {"skishop?", none, none, false, false, 1},
        // A subject names its kind only beside a word for documents.
        {"when does my car insurance renew", none, none, false, false, 3},
        {"how much tax did I pay", none, none, false, false, 2},
        {"my insurance documents", {Json::array(), {"insurance"}}, none, false, false, 2},
        {"tax forms",
         {Json::array(), {"tax_document"}, {"government_form"}, {"tax_document", "government_form"}},
         none,
         false,
         false,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question);
        const Json schema = Json::parse(QueryPlanner::groundedSchema(c.question, tuesday));
        const Json general = Json::parse(QueryPlanner::schema);
        // A field that the question can't ground is closed, not left out, so a reply held to the
        // narrowed schema still has every required key.
        EXPECT_EQ(schema.at("required"), general.at("required"));
        ASSERT_EQ(schema.at("properties").size(), general.at("properties").size());
        const Json& keys = schema.at("properties");
        EXPECT_EQ(keys.at("aggregate"), general.at("properties").at("aggregate"));
        // The search text stays open whatever the question says, with room for more than 100
        // characters.
        EXPECT_GT(keys.at("semantic_query").at("maxLength"), 100);
        // A single choice is written as a const and several as an enum. Wrapping the const in a
        // list lets both forms be compared with the same expected value.
        const auto offered = [](const Json& key) {
            return key.contains("const") ? Json::array({key.at("const")}) : key.at("enum");
        };
        EXPECT_THAT(offered(keys.at("document_types")), ::testing::UnorderedElementsAreArray(c.types));
        EXPECT_THAT(offered(keys.at("date_years")), ::testing::UnorderedElementsAreArray(c.years));
        // An ungrounded date is pinned by a const, so the model has nothing to choose; a grounded
        // one has no const. The amounts below work the same way.
        for (const char* key : {"date_from", "date_to"}) EXPECT_EQ(keys.at(key).contains("const"), !c.dates) << key;
        for (const char* key : {"amount_min", "amount_max"})
            EXPECT_EQ(keys.at(key).contains("const"), !c.amounts) << key;
        EXPECT_EQ(keys.at("merchant_names").at("maxItems"), c.names);
        EXPECT_LE(keys.at("content_keywords").at("maxItems"), 8);

        // Every list offered survives the check against the question's words.
        for (const Json& types : c.types) {
            // Sends each offered list through the same two steps as a real reply: plan reads it,
            // then only drops what the question doesn't bear out. A list lost here would be one
            // the schema invites and the check then throws away.
            const QuestionPlan plan = NamedFilters::only(
                QueryPlanner::plan(replyWith({{"document_types", types}}), c.question), c.question, tuesday);
            EXPECT_EQ(Json(plan.types), types);
        }
        for (const Json& years : c.years) {
            // The years make the same trip, the empty list among them, and must come back in the
            // order they were offered.
            const QuestionPlan plan = NamedFilters::only(
                QueryPlanner::plan(replyWith({{"date_years", years}}), c.question), c.question, tuesday);
            EXPECT_EQ(Json(plan.dates.years), years);
        }
    }
    // Up to six kinds, every list of them; past that, a list of any of them, no longer than they are
    // many.
    const Json six = Json::parse(QueryPlanner::groundedSchema("bills and statements", tuesday))
                         .at("properties")
                         .at("document_types");
    // Bills stand for two kinds and statements for four. Each of the six is either in a list or
    // not, which makes 2 to the power of 6, so 64 lists with the empty one.
    EXPECT_EQ(six.at("enum").size(), 64u);
    // Receipts add a seventh kind, which would double the lists to 128. The schema then names the
    // kinds an item may have and caps the length at seven.
    const Json many = Json::parse(QueryPlanner::groundedSchema("receipts, bills and statements", tuesday))
                          .at("properties")
                          .at("document_types");
    EXPECT_THAT(many.at("items").at("enum"),
                ::testing::UnorderedElementsAre("receipt", "invoice", "utility_bill", "bank_statement",
                                                "card_statement", "investment_statement", "account_statement"));
    EXPECT_EQ(many.at("maxItems"), 7);
    HomeCurrency::setCachedCode(std::nullopt);
}

TEST(QueryPlanner, RepliesMapOntoPlansAndKeepOnlyWhatTheyMayHold) {
    // The dollar has two decimals, which the amounts in cents below rest on.
    HomeCurrency::setCachedCode("USD");
    // A search text of nothing but white space counts as missing, and the question itself is
    // searched instead.
    const QuestionPlan empty = QueryPlanner::plan(replyWith({{"semantic_query", " \t "}}), "What about it?");
    EXPECT_EQ(empty.search, "What about it?");
    EXPECT_FALSE(empty.aggregate);
    EXPECT_EQ(empty.route, QuestionRoute::planner);

    // One reply with something to clean in nearly every field: near misses of kinds, blanks,
    // repeats that differ only in case, a date in another notation, a date that is none, and
    // amounts that need rounding or a limit.
    const QuestionPlan plan =
        QueryPlanner::plan(replyWith({{"aggregate", "sum"},
                                      {"semantic_query", " gas\nfuel "},
                                      {"document_types", {"receipts", "bill", "receipt", "Invoice"}},
                                      {"merchant_names", {"Ski Shop", "", "ski shop"}},
                                      {"content_keywords", {"GAS", "", "Fuel", "gas"}},
                                      {"date_from", "2026/3/1"},
                                      {"date_to", "last month"},
                                      {"date_years", {2024, 2022}},
                                      {"amount_min", 0.125},
                                      {"amount_max", 1e300}}),
                           "q");
    EXPECT_EQ(plan.aggregate, Aggregate::sum);
    EXPECT_EQ(plan.search, "gas\nfuel");
    // Kinds must match their exact spelling: "receipts", "bill" and "Invoice" are dropped rather
    // than corrected.
    EXPECT_THAT(plan.types, ElementsAre("receipt"));
    // Names are lowercased before repeats are looked for, so "Ski Shop" and "ski shop" become one,
    // and the blank goes.
    EXPECT_THAT(plan.merchants, ElementsAre("ski shop"));
    // Keywords are cleaned in the same way and keep the order in which each first appeared.
    EXPECT_THAT(plan.keywords, ElementsAre("gas", "fuel"));
    // "2026/3/1" is rewritten with dashes and padded to two digits, while "last month" is no date
    // and leaves the bound unset without failing the reply. The years keep the reply's order, 2024
    // before 2022.
    EXPECT_EQ(plan.dates, (DateFilter{"2026-03-01", std::nullopt, {2024, 2022}}));
    // 0.125 dollars are 12.5 cents, and the half rounds up to 13.
    EXPECT_EQ(plan.minCents, 13);
    // 1e300 doesn't fit a 64-bit integer, and converting it directly would be undefined, so the
    // amount is held to the limit.
    EXPECT_EQ(plan.maxCents, HomeCurrency::amountLimit);
    EXPECT_TRUE(plan.categories.empty());
    // The reply has no keys for these fields, so they must stay unset in a plan from the model.
    EXPECT_FALSE(plan.documents || plan.added || plan.addedSince || plan.list || plan.limit);

    // The question's own words stay searched when the planner leaves them out, each once.
    EXPECT_EQ(
        QueryPlanner::plan(replyWith({{"semantic_query", "cost"}}), "How much did Oakline Plumbing charge?").search,
        "cost oakline plumbing charge");
    // "Oakline" and "invoice" are already in the search text, whatever their case, so only
    // "charge" and "send" are added. Words such as "what", "did" and "an" are never appended, and
    // "Oakline", which the question says twice, isn't repeated.
    EXPECT_EQ(QueryPlanner::plan(replyWith({{"semantic_query", "plumber invoice Oakline"}}),
                                 "What did Oakline charge, and did Oakline send an invoice?")
                  .search,
              "plumber invoice Oakline charge send");

    EXPECT_EQ(QueryPlanner::plan(replyWith({{"amount_min", 50}}), "q").minCents, 5000);
    // The Kuwaiti dinar has three decimals, so the same 50 becomes 50000 of its smallest unit
    // instead of 5000.
    HomeCurrency::setCachedCode("KWD");
    EXPECT_EQ(QueryPlanner::plan(replyWith({{"amount_min", 50}}), "q").minCents, 50000);
    HomeCurrency::setCachedCode(std::nullopt);

    nlohmann::json withoutYears = nlohmann::json::parse(replyWith({}));
    withoutYears.erase("date_years");
    // An unknown aggregate, a missing key, text that isn't JSON, a string in place of a list and
    // an empty reply all end in the same exception type, so a caller needs only one handler.
    for (const std::string& bad : {replyWith({{"aggregate", "median"}}), withoutYears.dump(), std::string("not json"),
                                   replyWith({{"merchant_names", "ski shop"}}), std::string("")})
        EXPECT_THROW(QueryPlanner::plan(bad, "q"), nlohmann::json::exception) << bad;
}

// A small planner copies its prompt's examples into questions that name none of them; what the
// question names stays, in its own spelling.
TEST(QueryPlanner, OnlyFiltersTheQuestionNamesAreKept) {
    HomeCurrency::setCachedCode("USD");
    // A reply with every filter filled in. A question that names none of this must come out with
    // no filter at all.
    const nlohmann::json invented = {{"document_types", {"receipt"}},
                                     {"merchant_names", {"jiffy lube"}},
                                     {"content_keywords", {"gas", "fuel"}},
                                     {"date_from", "2026-03-01"},
                                     {"date_to", "2026-03-31"},
                                     {"date_years", {2026}},
                                     {"amount_min", 50},
                                     {"amount_max", 500}};
    // The reply lists only what differs from the neutral one; the other members are what must be
    // left of it after the check.
    struct Case {
        std::string question;
        nlohmann::json reply;
        std::vector<std::string> merchants, types, keywords;
        // In cents, while the reply's amounts are in whole units: 1200.5 in the reply is 120050
        // here.
        std::optional<std::int64_t> minCents, maxCents;
        DateFilter dates;
    };
    const DateFilter march{"2026-03-01", "2026-03-31", {}};
    // Matching forgives spelling but not extra words. "recpts" bears out receipt, "skishop" bears
    // out "ski shop", and "Café Zoë’s" bears out "cafe zoe" and even "the zoe cafe", but "zoe
    // bistro" goes because the question has no bistro. Amounts must equal a number in the
    // question: "2k" bears out 2000, but 75 doesn't bear out 750. The invoice number of 400 nines
    // is too large for a double and must neither fail nor let the 50 through.
    const std::vector<Case> cases{
        {"How much did Oakline Plumbing charge?", invented, {}, {}, {}, {}, {}, {}},
        {"what is my accountant's email address", invented, {}, {}, {}, {}, {}, {}},
        {"When does my car insurance renew?", {{"document_types", {"insurance"}}}, {}, {}, {}, {}, {}, {}},
        {"What did Oakline Plumbing charge in March?",
         {{"merchant_names", {"Oakline Plumbing", "jiffy lube"}},
          {"date_from", "2026-03-01"},
          {"date_to", "2026-03-31"}},
         {"oakline plumbing"},
         {},
         {},
         {},
         {},
         march},
        {"costco recpts over $50 from 2025",
         {{"document_types", {"receipt", "invoice"}},
          {"merchant_names", {"costco"}},
          {"date_from", "2025-01-01"},
          {"date_to", "2025-12-31"},
          {"amount_min", 50}},
         {"costco"},
         {"receipt"},
         {},
         5000,
         {},
         {"2025-01-01", "2025-12-31", {}}},
        {"how much did I spend on gas last month",
         invented,
         {},
         {},
         {"gas", "fuel"},
         {},
         {},
         march}, // the year it wrote is no other period
        {"What was on Café Zoë’s bills this year?",
         {{"merchant_names", {"cafe zoe", "the zoe cafe", "zoe bistro"}},
          {"document_types", {"utility_bill", "invoice", "receipt"}},
          {"date_from", "2026-01-01"},
          {"date_to", "2026-04-21"}},
         {"cafe zoe", "the zoe cafe"},
         {"invoice", "utility_bill"},
         {},
         {},
         {},
         {"2026-01-01", "2026-04-21", {}}},
        {"did the skishop charge me between $1,200.50 and 2k last quarter",
         {{"merchant_names", {"ski shop"}}, {"amount_min", 1200.5}, {"amount_max", 2000}, {"date_from", "2026-01-01"}},
         {"ski shop"},
         {},
         {},
         120050,
         200000,
         {"2026-01-01", "2026-03-31", {}}},
        {"invoice " + std::string(400, '9'), {{"amount_min", 50}}, {}, {}, {}, {}, {}, {}},
        // Keywords the question holds only as its words for a kind, a total or a period, beside
        // keywords of the planner's own, name nothing of the question's.
        {"What is the new balance on the Crestline statement?",
         {{"content_keywords", {"costco", "receipts", "invoices", "statements"}}},
         {},
         {},
         {},
         {},
         {},
         {}},
        {"Quel est le total du ticket de la Pharmacie des Tilleuls ?",
         {{"content_keywords", {"total", "total"}}},
         {},
         {},
         {},
         {},
         {},
         {}},
        {"How much pension was paid into my account?",
         {{"content_keywords", {"what was the revenue of", "the company in march"}}},
         {},
         {},
         {},
         {},
         {},
         {}},
        {"What did the Kingsbridge Bank statement say?",
         {{"content_keywords", {"kingsbridge bank", "statement"}}},
         {},
         {},
         {"kingsbridge bank", "statement"},
         {},
         {},
         {}},
        {"bank statements over 75",
         {{"document_types", {"bank_statement", "tax_document"}}, {"amount_min", 750}},
         {},
         {"bank_statement"},
         {},
         {},
         {},
         {}},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh neutral reply, so nothing carries over from the one
        // before.
        nlohmann::json reply = nlohmann::json::parse(replyWith({}));
        for (const auto& [key, value] : c.reply.items()) reply[key] = value;
        // The same question goes to both steps: plan takes the missing search words from it, and
        // only holds the filters against it.
        const QuestionPlan plan = NamedFilters::only(QueryPlanner::plan(reply.dump(), c.question), c.question, tuesday);
        EXPECT_EQ(plan.merchants, c.merchants) << c.question;
        // The kinds may come back in another order than the reply gave them, so only the set is
        // compared; merchants and keywords are compared in order.
        EXPECT_THAT(plan.types, ::testing::UnorderedElementsAreArray(c.types)) << c.question;
        EXPECT_EQ(plan.keywords, c.keywords) << c.question;
        EXPECT_EQ(plan.minCents, c.minCents) << c.question;
        EXPECT_EQ(plan.maxCents, c.maxCents) << c.question;
        // A range and a list of years may both arrive. For "last month" the range of March stays
        // and the year 2026 goes, since it would name no other period.
        EXPECT_EQ(plan.dates, c.dates) << c.question;
        // Dropping filters doesn't change who made the plan: the route stays planner.
        EXPECT_EQ(plan.route, QuestionRoute::planner) << c.question;
    }
    HomeCurrency::setCachedCode(std::nullopt);
}

// A small planner writes its prompt's example range (March 2026) for any period a question names.
TEST(QueryPlanner, TheQuestionsPeriodStandsInForARangeItDoesNotBearOut) {
    // On the last day of the year, March is neither last month nor in last quarter, so a copied
    // March range stands out. It also makes "this year" run the full twelve months.
    constexpr QuestionDates::Day newYearsEve{year{2026}, month{12}, day{31}};
    const nlohmann::json copied = {{"date_from", "2026-03-01"}, {"date_to", "2026-03-31"}};
    // Sets the two bounds only; the years come from the neutral reply and stay empty.
    const auto range = [](const char* from, const char* to) {
        return nlohmann::json{{"date_from", from}, {"date_to", to}};
    };
    // No bounds and no years: the range was dropped and nothing took its place.
    const DateFilter none;
    struct Case {
        std::string question;
        nlohmann::json reply;
        DateFilter dates;
        // A case may bring its own today. "receipts in december" does, because in April the last
        // December is that of 2025, and that range is kept.
        QuestionDates::Day today = newYearsEve;
    };
    // Where the question has one certain reading, that reading replaces a range that disagrees:
    // "last month" turns the copied March into November. A range that agrees is kept as it came,
    // so all of 2025 stays a pair of bounds rather than a year. Where the reading is uncertain,
    // the range is only kept or dropped: March 2025 stays for "März 2025" and March 2026 goes,
    // though a year of 2025 in the same reply survives. A range that ends before it begins is
    // dropped too.
    const std::vector<Case> cases{
        // Periods the words read with certainty.
        {"receipts from 2025", copied, {{}, {}, {2025}}},
        {"receipts from 2025", range("2025-01-01", "2025-12-31"), {"2025-01-01", "2025-12-31", {}}},
        {"how much did I spend on gas last month", copied, {"2026-11-01", "2026-11-30", {}}},
        {"What did Bright Smile Dental bill me in March?", copied, {"2026-03-01", "2026-03-31", {}}},
        {"invoices this year", copied, {"2026-01-01", "2026-12-31", {}}},
        {"what did I pay last quarter", copied, {"2026-07-01", "2026-09-30", {}}},
        {"what did I pay last quarter", copied, {"2026-01-01", "2026-03-31", {}}, tuesday},
        {"spending in q3", copied, {"2026-07-01", "2026-09-30", {}}},
        {"letters since june", copied, {"2026-06-01", "2026-12-31", {}}},
        {"letters after june", copied, {"2026-07-01", "2026-12-31", {}}},
        {"bills before march", copied, {{}, "2026-02-28", {}}},
        {"bills before january 2026", copied, {{}, "2025-12-31", {}}},
        // Periods they don't: the planner's range stays when it holds a day the words point to.
        {"receipts from dec 2024", copied, none},
        {"receipts from dec 2024", range("2024-12-01", "2024-12-31"), {"2024-12-01", "2024-12-31", {}}},
        {"Quittungen vom März 2025", copied, none},
        {"Quittungen vom März 2025",
         {{"date_from", "2026-03-01"}, {"date_to", "2026-03-31"}, {"date_years", {2025}}},
         {{}, {}, {2025}}},
        {"Quittungen vom März 2025", range("2025-03-01", "2025-03-31"), {"2025-03-01", "2025-03-31", {}}},
        {"Quittungen vom März", range("2026-03-01", "2026-03-31"), {"2026-03-01", "2026-03-31", {}}},
        {"Quittungen vom März", range("2026-04-01", "2026-04-30"), none},
        {"bills from 2021 to 2023", range("2021-01-01", "2023-12-31"), {"2021-01-01", "2023-12-31", {}}},
        {"bills from 2021 to 2023", copied, none},
        {"what did I buy last summer", copied, none},
        {"what did I buy last summer", range("2026-06-01", "2026-08-31"), {"2026-06-01", "2026-08-31", {}}},
        {"what did the vet charge recently", copied, none},
        {"what did the vet charge recently", range("2026-12-01", "2026-12-31"), {"2026-12-01", "2026-12-31", {}}},
        {"what did the vet charge recently", range("2026-12-31", "2026-12-01"), none},
        {"receipts in december", range("2025-12-01", "2025-12-31"), {"2025-12-01", "2025-12-31", {}}, tuesday},
        {"receipts in december", copied, none, tuesday},
    };
    for (const Case& c : cases) {
        nlohmann::json reply = nlohmann::json::parse(replyWith({}));
        for (const auto& [key, value] : c.reply.items()) reply[key] = value;
        const QuestionPlan plan = NamedFilters::only(QueryPlanner::plan(reply.dump(), c.question), c.question, c.today);
        // toJson writes the years every time and a bound only when it is set, so filters that
        // differ in any of the three differ here as well.
        EXPECT_EQ(toJson(plan.dates), toJson(c.dates)) << c.question << " " << c.reply.dump();
    }
}

// A small planner writes the subject of a question as its business once no kind is offered for it.
TEST(QueryPlanner, ASubjectIsNoBusinessUnlessTheLibraryKnowsIt) {
    // The payees the library knows. One of them contains the word "insurance", which alone must
    // not make the subject "car insurance" a payee.
    const std::vector<std::string> names{"Harbor Mutual Insurance", "Oakline Plumbing"};
    struct Case {
        std::string question;
        // The merchants as the model wrote them and those that must remain, both in lower case
        // although the library's names are not.
        std::vector<std::string> planned, kept;
    };
    const Case cases[] = {
        {"when does my car insurance renew", {"car insurance", "insurance"}, {}},
        {"how much tax did I pay", {"tax"}, {}},
        {"what did Harbor Mutual Insurance charge", {"harbor mutual insurance"}, {"harbor mutual insurance"}},
        {"what did oakline plumbing charge", {"oakline plumbing"}, {"oakline plumbing"}},
    };
    for (const Case& c : cases) {
        // The plan is built by hand, without a reply, so the test covers only the step that
        // compares merchants with the library's names.
        QuestionPlan plan;
        plan.merchants = c.planned;
        // "insurance" is both in the question and in a known name and still goes, while "harbor
        // mutual insurance", the full name, stays.
        EXPECT_EQ(NamedFilters::withNamedPayees(plan, c.question, names).merchants, c.kept) << c.question;
    }
}

TEST(QueryPlanner, AFigureOfMoneyStaysOnlyWhenTheQuestionAsksForOne) {
    const std::pair<const char*, bool> cases[] = {
        {"when does my car insurance renew", false},
        {"what is my accountant's email address", false},
        {"How much did Oakline Plumbing charge?", true},
        {"What did Bright Smile Dental bill me in March?", true},
        {"what did I pay the plumber", true},
        {"cheapest flight to Oslo", true},
        // A quantity that is no money is read from the documents, as is a figure one document
        // prints where the spending answer would add up everything its issuer was paid.
        {"How many kWh did the meter record in February 2024?", false},
        {"How much electricity did I use last month?", false},
        {"How many GB of data did I use in September?", false},
        {"How much did I pay for 412 kWh?", true},
        {"What is the total due on the Pixelgrove Design Studio invoice?", false},
        {"What is the total on my Larkspur bill?", false},
        {"How much was the Pixelgrove invoice?", true},
        {"How much was my last electric bill?", true},
        {"What is the total of all my invoices from Pixelgrove?", true},
        {"How much did I spend at Pixelgrove Design Studio in 2025?", true},
        {"my bills and statements from 2024", false},
    };
    // Sum, average and maximum are all figures of money here, so each question must treat the
    // three alike.
    for (const auto& [question, kept] : cases)
        for (const char* aggregate : {"sum", "average", "maximum"}) {
            const QuestionPlan plan = NamedFilters::only(
                QueryPlanner::plan(replyWith({{"aggregate", aggregate}}), question), question, tuesday);
            // Only its presence is checked: the step removes an aggregate and isn't tested for
            // changing one into another.
            EXPECT_EQ(plan.aggregate.has_value(), kept) << question << " " << aggregate;
        }
    // How many is asked by the words of counting, held elsewhere.
    EXPECT_EQ(
        NamedFilters::only(QueryPlanner::plan(replyWith({{"aggregate", "count"}}), "my letters"), "my letters", tuesday)
            .aggregate,
        Aggregate::count);
}

} // namespace
} // namespace qor
