// Spending answers in one sentence and the words of the plan's filters they name.
#include "answers/SpendingSentences.h"
#include "base/HomeCurrency.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

TEST(SpendingSentences, SentencesAndTheirFilterWords) {
    // The sentences below expect dollar signs, so the home currency is set before any amount is
    // written.
    HomeCurrency::setCachedCode(std::string("USD"));
    EXPECT_EQ(SpendingSentences::rangePhrase("2024-03-01", "2024-03-31"), "in March 2024");
    // Starting one day into the month is enough to have both days written out instead of the
    // month's name.
    EXPECT_EQ(SpendingSentences::rangePhrase("2024-03-02", "2024-03-31"), "from March 2, 2024 to March 31, 2024");
    // 2024 is a leap year, so the 29th closes February and the range counts as a whole month.
    EXPECT_EQ(SpendingSentences::rangePhrase("2024-02-01", "2024-02-29"), "in February 2024");
    EXPECT_EQ(SpendingSentences::rangePhrase("2024-03-05", "2024-03-05"), "on March 5, 2024");
    EXPECT_EQ(SpendingSentences::rangePhrase(std::nullopt, "2024-03-05"), "until March 5, 2024");
    // Month 13 and a word that is no date leave nothing to name, so there is no phrase at all.
    EXPECT_EQ(SpendingSentences::rangePhrase("2024-13-05", "nonsense"), std::nullopt);

    QuestionPlan plan(Aggregate::count, "");
    SpendingAnswer answer;
    answer.aggregate = Aggregate::count;
    answer.count = 1;
    EXPECT_EQ(SpendingSentences::spendingSummary(answer, plan, "document"), "1 document.");
    answer.count = 3;
    plan.dates.years = {2023, 2024};
    EXPECT_EQ(SpendingSentences::spendingSummary(answer, plan, "document"), "3 documents in 2023 and 2024.");

    plan = QuestionPlan(Aggregate::sum, "");
    // The plan holds merchants in lower case; with no items in the answer, the sentence
    // capitalises these names itself.
    plan.merchants = {"corner bakery", "acme"};
    plan.dates.from = "2024-03-01";
    plan.dates.to = "2024-03-31";
    answer = SpendingAnswer{Aggregate::sum, 4550, 2, {}};
    EXPECT_EQ(SpendingSentences::spendingSummary(answer, plan, "document"),
              "You spent $45.50 at Corner Bakery and Acme in March 2024, across 2 transactions.");
    // The second item holds the largest amount and also the latest day, so the largest and the
    // newest sentence both give $35.50 on March 9.
    answer.items = {{1, "a.pdf", "2024-03-02", "Bäckerei Süß", 1000}, {2, "b.pdf", "2024-03-09", " Acme ", 3550}};
    answer.aggregate = Aggregate::maximum;
    answer.cents = 3550;
    EXPECT_EQ(SpendingSentences::spendingSummary(answer, plan, "document"),
              "The largest was $35.50 at Acme on March 9, 2024.");
    EXPECT_EQ(SpendingSentences::newestSummary(answer, plan, "bill"), "The newest bill was $35.50 on March 9, 2024.");
    // Without a sum the sentence says nothing was found, although the items are still there; the
    // merchants are then named as the items spell them, not as the plan does.
    answer.cents.reset();
    answer.aggregate = Aggregate::sum;
    EXPECT_EQ(SpendingSentences::spendingSummary(answer, plan, "document"),
              "No spending found at Bäckerei Süß and  Acme  in March 2024.");
}

} // namespace
} // namespace qor
