// Notes on the books: every number a note writes must trace to a figure it was given. Given reply
// texts stand in for the model.
#include "base/HomeCurrency.h"
#include "studio/LedgerInsights.h"
#include "reading/PageReadError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qor {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Feeds hand-made figures to LedgerInsights and checks which notes survive. Most tests go through
// kept(), which passes one note to checked() and tells whether it came back; the last runs the
// whole insights() path with a callback answering for the model. The home currency is static
// state, so each test starts with USD and leaves the code cleared for the next.
class LedgerInsightsTest : public ::testing::Test {
protected:
    void SetUp() override { HomeCurrency::setCachedCode("USD"); }
    void TearDown() override { HomeCurrency::setCachedCode(std::nullopt); }
    bool kept(const std::string& detail, const std::vector<InsightFact>& facts) {
        return !LedgerInsights::checked({{"Note", detail}}, facts).empty();
    }
};

TEST_F(LedgerInsightsTest, MoneyMayBeRoundedOnlyTheWayItIsWritten) {
    // Amounts are in hundredths: 123456 is $1,234.56.
    const std::vector<InsightFact> facts{{"Dining in March", InsightFact::Money{123456}, {}}};
    // Each rounding is judged at the precision written: 1,234.56 gives 1,234.6, 1,235, or 1.2 and
    // 1.23 in thousands. A note without numbers has nothing to trace and stays.
    for (const char* good : {"You spent $1,234.56.", "About $1,234.6.", "About $1,235.", "Roughly $1.2k.",
                             "Some 1.23 thousand.", "No numbers here."})
        EXPECT_TRUE(kept(good, facts)) << good;
    // The nearest whole dollar is 1,235 and the nearest tenth of a thousand 1.2; 1234.57 is a cent
    // off. The last has the right digits but the wrong currency.
    for (const char* bad : {"About $1,236.", "Roughly $1.3k.", "It was 1234.57.", "€1,234.56"})
        EXPECT_FALSE(kept(bad, facts)) << bad;
}

TEST_F(LedgerInsightsTest, ChangesAndPercentsMustGoTheWayTheFigureWent) {
    const std::vector<InsightFact> change{{"Groceries change", InsightFact::Change{-4200}, {}}};
    // The figure is negative while the note gives a bare amount, so the direction is read from
    // words such as "fell" or "less".
    EXPECT_TRUE(kept("Groceries fell by $42.00.", change));
    EXPECT_TRUE(kept("You spent $42.00 less on groceries.", change));
    EXPECT_FALSE(kept("Groceries rose by $42.00.", change));
    const std::vector<InsightFact> percent{{"Dining change", InsightFact::Percent{-30.66}, {}}};
    EXPECT_EQ(LedgerInsights::factLine(percent[0]), "Dining change: -30.7%");
    EXPECT_TRUE(kept("Dining fell 30.7% from last month.", percent));
    EXPECT_TRUE(kept("Dining fell 31%.", percent));
    EXPECT_FALSE(kept("Dining rose 30.7%.", percent));
    EXPECT_EQ(LedgerInsights::factLine({"Rent", InsightFact::Change{150000}, {}}), "Rent: +$1,500.00");
    // Negative zero would print as "-0.0%" if its sign bit were kept.
    EXPECT_EQ(LedgerInsights::factLine({"Flat", InsightFact::Percent{-0.0}, {}}), "Flat: +0.0%");
}

TEST_F(LedgerInsightsTest, LabelsLendTheirNumbersAndOtherCurrenciesRefuseDollars) {
    const std::vector<InsightFact> facts{{"Spending in 2024 across 3 cards", InsightFact::Money{5000}, {}},
                                         {"Subscriptions", InsightFact::Money{300}, {}}};
    EXPECT_TRUE(kept("In 2024 you used 3 cards.", facts));
    EXPECT_TRUE(kept("You paid $3.00 in subscriptions.", facts));
    // The 4 is in neither a label nor a figure, unlike the 2024 and 3 above.
    EXPECT_FALSE(kept("You used 4 cards.", facts));
    // The same 5000 now reads as €50.00. TearDown clears this code.
    HomeCurrency::setCachedCode("EUR");
    EXPECT_FALSE(kept("It came to $50.00.", facts));
    EXPECT_TRUE(kept("It came to €50.00.", facts));
}

TEST_F(LedgerInsightsTest, TheRequestCarriesTheFiguresAndTheRepliesAreChecked) {
    const std::vector<InsightRow> rowsA{{"2026-03-01", "Netflix", 1599, 4}, {"2026-03-02", "Hulu", 999, std::nullopt}};
    const std::vector<InsightFact> facts{{"Streaming", InsightFact::Money{2598}, rowsA},
                                         {"Streaming again", InsightFact::Money{2598}, {rowsA[0]}},
                                         {"Coffee", InsightFact::Money{1000}, {{"2026-03-03", "Cafe", 1000, 7}}}};
    GenerateRequest sent;
    Asker asker;
    asker.generate = [&](const GenerateRequest& request, std::stop_token) {
        sent = request;
        GenerateReply reply;
        // No figure gives $99.00, so the middle note is dropped; "Calm" has no number and stays.
        reply.text = R"({"insights":[{"title":"Streaming","detail":"Streaming cost $25.98."},)"
                     R"({"title":"Made up","detail":"You saved $99.00."},{"title":"Calm","detail":"Nothing new."}]})";
        return reply;
    };
    EXPECT_THAT(LedgerInsights::insights(facts, asker),
                ElementsAre(Insight{"Streaming", "Streaming cost $25.98."}, Insight{"Calm", "Nothing new."}));
    // The exact match also shows that the rows behind a figure stay out of this message.
    EXPECT_EQ(sent.messages[1].content, "Figures:\n- Streaming: $25.98\n- Streaming again: $25.98\n- Coffee: $10.00");
    EXPECT_THAT(sent.messages[0].content, HasSubstr("\"rose by $420.00\"), without a sign."));
    EXPECT_EQ(sent.maxTokens, 1024);
    EXPECT_EQ(sent.jsonSchema, std::string(LedgerInsights::schema));
    EXPECT_TRUE(nlohmann::json::accept(LedgerInsights::schema));
    // Both streaming facts equal $25.98 and share the Netflix row, yet it comes back once.
    EXPECT_EQ(LedgerInsights::rows("Streaming", "Streaming cost $25.98.", facts), rowsA);

    asker.generate = [](const GenerateRequest&, std::stop_token) {
        GenerateReply reply;
        reply.error = "busy";
        return reply;
    };
    // A plain EXPECT_THROW could not check the description.
    try {
        LedgerInsights::insights(facts, asker);
        ADD_FAILURE() << "an error reply gave notes";
    } catch (const PageReadError& error) {
        EXPECT_EQ(error.errorDescription, "insights: busy");
    }
    // A default reply has no JSON text, and the parser's own exception reaches the caller rather
    // than a PageReadError.
    asker.generate = [](const GenerateRequest&, std::stop_token) { return GenerateReply{}; };
    EXPECT_THROW(LedgerInsights::insights(facts, asker), nlohmann::json::exception);
}

} // namespace
} // namespace qor
