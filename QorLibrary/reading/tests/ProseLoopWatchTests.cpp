// Streamed prose is ended where it begins to go round in a loop: a sentence, a line or a block of
// lines written for the third time, a run of empty headings, or blank space that runs on. What the
// page itself prints as often is no loop, and whole, varied prose streams through untouched.
#include "reading/ProseLoopWatch.h"

#include <gtest/gtest.h>

namespace qor {
namespace {
namespace proseLoops {

std::string copies(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

// The name doubles as the test's name, so it must be unique and hold only letters, digits or
// underscores.
struct ProseCase {
    std::string name;
    std::string page;
    std::string reply;
    // The exact text that remains, with no blank space at its end.
    std::optional<std::string> kept; // none: no loop
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the struct's own
// namespace. Without it a failure would print the case in a generic form instead of by name.
void PrintTo(const ProseCase& c, std::ostream* out) { *out << c.name; }

// Coffee is printed three times on purpose: three such lines in a reply are faithful copying, and
// only a fourth is a loop. This text and the next must be defined before the cases, which read
// them while they are being initialized.
const std::string deliPage = "Corner Deli\nBagel 2.00\nCoffee 3.50\nCoffee 3.50\nCoffee 3.50\nTotal 12.50";
const std::string deliHead = "## Receipt - Corner Deli\n**A receipt from Corner Deli for 12.50.**\n\n";

// The cases down to the first blank line loop, the rest must pass whole. A unit the page does not
// repeat keeps two copies and is cut at the third, while the coffee line keeps three because the
// page has three. Empty headings and blank runs are removed entirely. Among the whole replies, the
// varied one writes a table rule and a sentence about the total twice and one empty heading, all
// of which stay below the limits, and the 90 spaces are allowed because the page prints as many.
const std::vector<ProseCase> proseCases{
    {"EmptyHeadingsOverAndOver", deliPage, deliHead + "- Bagel 2.00\n" + copies("##\n", 300),
     "## Receipt - Corner Deli\n**A receipt from Corner Deli for 12.50.**\n\n- Bagel 2.00"},
    {"OneSentenceOverAndOverInOneLine", "Home policy HP-221\n4 Mill Road\nPremium 320.00 a year",
     "## Policy - HP-221\nThe policy covers the house at 4 Mill Road. " + copies("The premium is 320.00 a year. ", 80),
     "## Policy - HP-221\nThe policy covers the house at 4 Mill Road. The premium is 320.00 a year. The premium is "
     "320.00 a year."},
    {"ThePageBlockCopiedAgainAndAgain", deliPage, deliHead + copies("- Bagel 2.00\n- Coffee 3.50\n- Total 12.50\n", 40),
     deliHead + "- Bagel 2.00\n- Coffee 3.50\n- Total 12.50\n- Bagel 2.00\n- Coffee 3.50\n- Total 12.50"},
    {"ALongLineCopiedBetweenOthers", "Northgrid Energy\nAccount 88120-4\nAmount due 61.30",
     "## Bill - Northgrid Energy\n" +
         copies("- The account 88120-4 is billed by Northgrid Energy each month.\n- Amount due: 61.30\n", 30),
     "## Bill - Northgrid Energy\n- The account 88120-4 is billed by Northgrid Energy each month.\n- Amount due: "
     "61.30\n- The account 88120-4 is billed by Northgrid Energy each month.\n- Amount due: 61.30"},
    {"BlankLinesAndSpacesRunOn", deliPage, deliHead + "- Bagel 2.00\n" + copies("\n \n", 1000),
     "## Receipt - Corner Deli\n**A receipt from Corner Deli for 12.50.**\n\n- Bagel 2.00"},
    {"ALineWrittenMoreOftenThanThePagePrintsIt", deliPage, deliHead + copies("| Coffee | 3.50 |\n", 50),
     deliHead + "| Coffee | 3.50 |\n| Coffee | 3.50 |\n| Coffee | 3.50 |"},

    {"WholeVariedProse", deliPage,
     deliHead + "### Items\n| Item | Price |\n|---|---|\n| Bagel | 2.00 |\n| Coffee | 3.50 |\n\n### Payment\n"
                "|---|---|\n| Total | 12.50 |\n\nThe total is 12.50. The receipt was printed by Corner Deli.\n\n"
                "### Findings\n- The total is 12.50.\n##\n- Paid in full.\n",
     std::nullopt},
    {"ALineAsOftenAsThePagePrintsIt", deliPage,
     deliHead + "- Bagel 2.00\n" + copies("- Coffee 3.50\n", 3) + "- Total 12.50\n", std::nullopt},
    {"SpacesAsLongAsThePagePrintsThem", "Flat white" + std::string(90, ' ') + "3.40",
     "| Flat white" + std::string(90, ' ') + "| 3.40 |\n\nOne flat white for 3.40.\n", std::nullopt},
    {"ABlockAsOftenAsThePagePrintsIt", copies("Duplicate copy\nParcel 7731 to Lena Ostrova\nSigned at the door\n", 3),
     "## Delivery note - Parcel 7731\n" +
         copies("- Duplicate copy\n- Parcel 7731 to Lena Ostrova\n- Signed at the door\n", 3) +
         "Three copies of one delivery note.\n",
     std::nullopt},
};

class ProseLoops : public ::testing::TestWithParam<ProseCase> {};

// Four-byte pieces cut words and lines anywhere, so the watch has to recognise repeats across
// calls. The loop stops feeding it at the first true.
TEST_P(ProseLoops, EndWhereTheReplyStartsToGoRound) {
    const ProseCase& c = GetParam();
    ProseLoopWatch watch(c.page);
    bool looped = false;
    std::size_t streamed = 0;
    // As tokens come: a few bytes each, until the watch says it looped.
    for (; streamed < c.reply.size() && !looped; streamed += 4) looped = watch.pass(c.reply.substr(streamed, 4));
    // Asked in both outcomes: a reply that streamed to its end must report no loop here as well.
    EXPECT_EQ(watch.beforeLoop(), c.kept);
    EXPECT_EQ(looped, c.kept.has_value());
    if (c.kept) {
        // The count already includes the piece that raised the alarm, so a loop noticed only in
        // the last piece fails too.
        EXPECT_LT(streamed, c.reply.size()) << "the loop was seen only at the reply's end";
    }
}

INSTANTIATE_TEST_SUITE_P(Replies, ProseLoops, ::testing::ValuesIn(proseCases),
                         [](const ::testing::TestParamInfo<ProseCase>& c) { return c.param.name; });

// Five empty headings are enough to loop, even within a single call. After the restart, two more
// followed by a real line must not add to those five, and the text kept from the first try must be
// gone. The first check is fatal because without a loop there would be nothing to forget.
TEST(ProseLoopWatch, ARestartForgetsTheFirstTry) {
    ProseLoopWatch watch(deliPage);
    ASSERT_TRUE(watch.pass(deliHead + copies("##\n", 5)));
    watch.restart();
    EXPECT_FALSE(watch.pass(deliHead + "##\n##\n- Bagel 2.00\n"));
    EXPECT_EQ(watch.beforeLoop(), std::nullopt);
}

} // namespace proseLoops
} // namespace
} // namespace qor
