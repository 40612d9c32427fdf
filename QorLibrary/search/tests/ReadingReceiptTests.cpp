// The reading receipt kept after a stored text, and the lines that show it.
#include "records/ReadingReceipt.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unicode/locid.h>

#include <cstdint>
#include <limits>

namespace qor {
namespace {

using ::testing::ElementsAre;

// Each test compares whole English lines, so the locale is settled before any of them runs.
class ReadingReceiptText : public ::testing::Test {
protected:
    void SetUp() override {
        UErrorCode status = U_ZERO_ERROR;
        // The ICU default locale belongs to the whole process. Left to the machine, a percent
        // could come out in another form, such as with a space before the sign.
        icu::Locale::setDefault(icu::Locale("en_US"), status);
    }
};

TEST_F(ReadingReceiptText, AppendAndSplitRoundTripAndTheLastMarkerWins) {
    // A name outside ASCII and an empty name must both come back unchanged.
    const std::vector<SourceRead> reading{{"Lease – Ünit 4.pdf", 500, 1000}, {"", 3, 3}};
    const std::string stored = embedReadingReceipt("Report text", reading);
    EXPECT_EQ(splitReadingReceipt(stored), (std::pair<std::string, std::vector<SourceRead>>{"Report text", reading}));
    // The text already ends in a receipt here. Splitting takes off the last one alone, so the
    // earlier marker stays in the text.
    const std::string twice = embedReadingReceipt(stored, {{"b", 1, 2}});
    EXPECT_EQ(splitReadingReceipt(twice).first, stored);
    // A marker that can't be read gives an empty list rather than an error.
    EXPECT_EQ(splitReadingReceipt("text\n\n<!-- quorrel-reading [broken -->").second, std::vector<SourceRead>{});
    EXPECT_EQ(splitReadingReceipt("text -->").first, "text -->");
}

TEST_F(ReadingReceiptText, SummaryAndLinesRoundAndBoundThePercent) {
    EXPECT_EQ(ReadingReceipt::summary({{"a", 500, 1000}}), "Read about 50% of your source");
    EXPECT_THAT(ReadingReceipt::lines({{"a", 500, 1000}}), ElementsAre("a: about 50%"));
    // 0.1% would round to 0 and 99.9% to 100. The percent is held between 1 and 99 while a source
    // is partly read, so "all of it" means just that.
    EXPECT_THAT(ReadingReceipt::lines({{"a", 1, 1000}, {"b", 999, 1000}, {"", 5, 5}}),
                ElementsAre("a: about 1%", "b: about 99%", "A document: all of it"));
    // The amounts are added before dividing: 10 of 40 is 25%, where the mean of 100% and 0% would
    // be 50%.
    EXPECT_EQ(ReadingReceipt::summary({{"a", 10, 10}, {"b", 0, 30}}), "Read about 25% of your sources");
    EXPECT_EQ(ReadingReceipt::summary({{"a", 10, 10}, {"b", 31, 30}}), "Read all of your sources");
    // A size of zero or below gives nothing to measure against, so there is no summary.
    EXPECT_EQ(ReadingReceipt::summary({{"a", 10, 0}, {"b", 0, -4}}), std::nullopt);
    EXPECT_TRUE(ReadingReceipt::lines({{"a", 10, 0}}).empty());
    EXPECT_EQ(ReadingReceipt::percent(5, 1000), 1);    // 0.5% rounds up to 1
    EXPECT_EQ(ReadingReceipt::percent(15, 1000), 2);   // 1.5% rounds half up
    EXPECT_EQ(ReadingReceipt::percent(994, 1000), 99); // 99.4%
    // Two such sizes together pass 64 bits, so a plain sum would wrap and spoil the 50%.
    constexpr auto big = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(ReadingReceipt::summary({{"a", big / 2, big}, {"b", big / 2, big}}), "Read about 50% of your sources");
}

} // namespace
} // namespace qor
