// Totals in written answers checked against the amounts the sources print.
#include "answers/AnswerTotals.h"
#include "base/HomeCurrency.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

TEST(AnswerTotals, TotalsNoSourcePrintsAreSummed) {
    HomeCurrency::setCachedCode(std::string("USD"));
    const std::vector<std::string> sources{"Rent 1,200.00 due on the 1st.", "Wasser 45.50 für März; Gutschrift 20.00"};
    // A total no source prints becomes the sum of the listed lines; its dollar sign stays.
    EXPECT_EQ(AnswerTotals::fixTotals("- Rent $1,200.00 [1]\n- Water $45.50 [2]\nTotal: $1,300.00", sources, false),
              "- Rent $1,200.00 [1]\n- Water $45.50 [2]\nTotal: $1,245.50");
    // A question for a total without a total line gets one when every amount is printed.
    EXPECT_EQ(AnswerTotals::fixTotals("Rent was $1,200.00 and water $45.50.", sources, true),
              "Rent was $1,200.00 and water $45.50.\n\nTotal: $1,245.50");
    EXPECT_EQ(AnswerTotals::fixTotals("Rent was $1,200.00 and water $99.50.", sources, true),
              "Rent was $1,200.00 and water $99.50.");
    // A refund line counts against the sum.
    EXPECT_EQ(AnswerTotals::fixTotals("- Rent 1,200.00\n- Refund 20.00\nIn total 1,000.00", sources, false),
              "- Rent 1,200.00\n- Refund 20.00\nIn total 1,180.00");
    // Without a total question only list lines are summed; a printed total stays.
    EXPECT_EQ(AnswerTotals::fixTotals("Rent 1,200.00. Water 45.50.\nTotal 9.99", sources, false),
              "Rent 1,200.00. Water 45.50.\nTotal 9.99");
    EXPECT_EQ(AnswerTotals::fixTotals("- a 1,200.00\n- b 45.50\nTotal 1,200.00", sources, false),
              "- a 1,200.00\n- b 45.50\nTotal 1,200.00");
    EXPECT_EQ(AnswerTotals::fixTotals("", sources, true), "");

    // Totals reach the largest amount and refuse one cent past it, where the answer stays as written.
    const std::string half = "46,116,860,184,273,879.03";
    const std::vector<std::string> large{"Gold " + half + " twice; fees 0.01 and 0.02"};
    EXPECT_EQ(
        AnswerTotals::fixTotals("- Gold $" + half + "\n- Gold $" + half + "\n- Fee $0.01\nTotal: $1.00", large, false),
        "- Gold $" + half + "\n- Gold $" + half + "\n- Fee $0.01\nTotal: $92,233,720,368,547,758.07");
    const std::string past = "- Gold $" + half + "\n- Gold $" + half + "\n- Fee $0.02\nTotal: $1.00";
    EXPECT_EQ(AnswerTotals::fixTotals(past, large, false), past);
    EXPECT_EQ(AnswerTotals::fixTotals("Gold $" + half + ", gold $" + half + " and a fee of $0.01.", large, true),
              "Gold $" + half + ", gold $" + half + " and a fee of $0.01.\n\nTotal: $92,233,720,368,547,758.07");
    const std::string pastLine = "Gold $" + half + ", gold $" + half + " and a fee of $0.02.";
    EXPECT_EQ(AnswerTotals::fixTotals(pastLine, large, true), pastLine);
}

} // namespace
} // namespace qor
