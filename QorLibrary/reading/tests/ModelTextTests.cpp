// Long texts cut into pieces by user-perceived characters.
#include "base/ModelText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qor {
namespace {

using ::testing::ElementsAre;

TEST(ModelText, BlankLineSplitKeepsParagraphsWholeWhereTheyFit) {
    EXPECT_THAT(splitAtBlankLines("aaaa\n\nbbbb", 10), ElementsAre("aaaa\n\nbbbb"));
    // The text above is exactly 10 characters with its line feeds counted, so it stays whole. One
    // more b makes 11, and the cut falls at the blank line, which goes into neither piece.
    EXPECT_THAT(splitAtBlankLines("aaaa\n\nbbbbb", 10), ElementsAre("aaaa", "bbbbb"));
    EXPECT_THAT(splitAtBlankLines(std::string(30, 'x'), 10),
                ElementsAre(std::string(10, 'x'), std::string(10, 'x'), std::string(10, 'x')));
    // An overlong paragraph is cut at its last line end within the limit, never at its first character.
    EXPECT_THAT(splitAtBlankLines("abc\ndefgh\nij", 8), ElementsAre("abc", "defgh\nij"));
    EXPECT_THAT(splitAtBlankLines("\nabcdefghij", 5), ElementsAre("\nabcd", "efghi", "j"));
    EXPECT_THAT(splitAtBlankLines("", 5), ElementsAre());
    // Characters, not bytes: five accented letters and a flag are six characters.
    EXPECT_THAT(splitAtBlankLines("ééééé🇩🇪\n\nx", 6), ElementsAre("ééééé🇩🇪", "x"));
}

TEST(ModelText, SplitNearMiddlePrefersALineFeedBeforeTheMiddle) {
    EXPECT_EQ(splitNearMiddle("abcdef"), std::make_pair(std::string("abc"), std::string("def")));
    EXPECT_EQ(splitNearMiddle("\nabcdef"), std::make_pair(std::string("\nab"), std::string("cdef")));
    // A line feed at index 0 would leave nothing before it, so it is passed over, and the one at
    // index 5 is used although it lies past the middle, 4.
    EXPECT_EQ(splitNearMiddle("\nabcd\nef"), std::make_pair(std::string("\nabcd"), std::string("ef")));
    EXPECT_EQ(splitNearMiddle("ab\ncdefgh"), std::make_pair(std::string("ab"), std::string("cdefgh")));
    // Of the feeds at 2, 3 and 4, the last one before the middle, 5, is dropped; the other two
    // stay in the first half.
    EXPECT_EQ(splitNearMiddle("ab\n\n\ncdefgh"), std::make_pair(std::string("ab\n\n"), std::string("cdefgh")));
    EXPECT_EQ(splitNearMiddle("äöü🇩🇪x"), std::make_pair(std::string("äö"), std::string("ü🇩🇪x")));
}

TEST(ModelText, HeadAndTailKeepBothEnds) {
    std::string text = std::string(12000, 'h') + std::string(6000, 'm') + std::string(12000, 't');
    // Each end gets half the limit, 12000; the blank line that joins them comes on top of it.
    EXPECT_EQ(headAndTail(text, 24000), std::string(12000, 'h') + "\n\n" + std::string(12000, 't'));
    EXPECT_EQ(headAndTail("short", 24000), "short");
    // 3 / 2 gives one character to each end, so an odd limit leaves one unused.
    EXPECT_EQ(headAndTail("ééééé", 3), "é\n\né");
}

TEST(ModelText, FirstDistinctKeepsFirstOccurrences) {
    EXPECT_THAT(firstDistinct({"b", "a", "b", "A", "c"}, 3), ElementsAre("b", "a", "A"));
    EXPECT_THAT(firstDistinct({}, 3), ElementsAre());
}

TEST(ModelText, CharactersAreGraphemeClusters) {
    EXPECT_EQ(characterCount("e\u0301👍🏽🇩🇪"), 3u);
    EXPECT_EQ(characterCount(""), 0u);
    // The final line feed is neither a space nor a tab, so trimming from the right stops there and
    // the no-break space before it stays.
    EXPECT_EQ(trimSpacesAndTabs("\u2003\t a b \u00a0\n"), "a b \u00a0\n");
}

} // namespace
} // namespace qor
