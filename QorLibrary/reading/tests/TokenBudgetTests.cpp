// Sharing a token budget among texts and cutting one text to its share.
#include "reading/TokenBudget.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qor {
namespace {

using ::testing::ElementsAre;

TEST(TokenBudget, FairShareGivesSmallTextsAllAndSplitsTheRest) {
    EXPECT_THAT(fairShare({100, 5000, 3000}, 6000), ElementsAre(100, 2950, 2950));
    EXPECT_THAT(fairShare({100, 5000, 3000}, 9000), ElementsAre(100, 5000, 3000));
    EXPECT_THAT(fairShare({10, 10}, 15), ElementsAre(7, 8));
    EXPECT_THAT(fairShare({10, 20}, 0), ElementsAre(0, 0));
    EXPECT_THAT(fairShare({}, 100), ElementsAre());
}

TEST(TokenBudget, TrimToShareCutsAtALineOrSentenceEnd) {
    EXPECT_EQ(trimToShare("unchanged", 10, 10), "unchanged");
    EXPECT_EQ(trimToShare("anything", 0, 10), "");
    EXPECT_EQ(trimToShare("anything", -3, 10), "");
    // 20 characters, half kept: the head is "First one.\nSecond" (11 characters).
    EXPECT_EQ(trimToShare("First one.\nSecond li", 5, 10), "First one.");
    EXPECT_EQ(trimToShare("One. Two three four", 5, 10), "One.");
    EXPECT_EQ(trimToShare("one two three four f", 5, 10), "one two");
    EXPECT_EQ(trimToShare("abcdefghijklmnopqrst", 5, 10), "abcdefghij");
    // Characters, not bytes.
    EXPECT_EQ(trimToShare("ééééééééé🇩🇪", 1, 2), "ééééé");
}

TEST(TokenBudget, ByteCountsAreUtf8Bytes) {
    EXPECT_THAT(TokenBudget::byteCounts({"é", "", "abc"}), ElementsAre(2, 0, 3));
}

} // namespace
} // namespace qor
