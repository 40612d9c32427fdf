// Dates the model wrote, long texts cut into pieces by user-perceived characters, and the cards
// of a long document's parts joined into one.
#include "CardPrompt.h"
#include "ModelText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qor {
namespace {

using ::testing::ElementsAre;

// The year comes first, and both separators must be the same, so "2024/03-07" is refused. Month
// and day are padded to two digits and a time after a space or T is dropped. Spaces, tabs and
// no-break spaces around the date are trimmed, but a line feed is not. The day must exist, the
// digits must be ASCII, and the years 1899 and 2201 fall outside the accepted range.
TEST(ModelText, IsoDateAcceptsRealDaysInTheWrittenForms) {
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases{
        {"2024-3-7", "2024-03-07"},
        {"2024/03/07 14:30", "2024-03-07"},
        {"2024.12.31T9:05:00Z", "2024-12-31"},
        {" \t2024-02-29\u00a0", "2024-02-29"},
        {"2024/03-07", std::nullopt},
        {"2023-02-29", std::nullopt},
        {"1899-12-31", std::nullopt},
        {"2201-01-01", std::nullopt},
        {"1900-01-01", "1900-01-01"},
        {"2024-03-07\n", std::nullopt},
        {"2024-03-07 14:30\nnext", std::nullopt},
        {"٢٠٢٤-03-07", std::nullopt},
        {"2024-13-01", std::nullopt},
        {"2024-04-31", std::nullopt},
        {"March 7, 2024", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(CardPrompt::isoDate(in), out) << in.value_or("(none)");
}

// The month is the first argument. 1900 divides by 100 but not by 400, so its February has 28
// days, while 2000 divides by 400 and has 29.
TEST(ModelText, DaysInMonthFollowsTheGregorianLeapYears) {
    EXPECT_EQ(CardPrompt::daysInMonth(2, 1900), 28);
    EXPECT_EQ(CardPrompt::daysInMonth(2, 2000), 29);
    EXPECT_EQ(CardPrompt::daysInMonth(2, 2024), 29);
    EXPECT_EQ(CardPrompt::daysInMonth(9, 2024), 30);
    EXPECT_EQ(CardPrompt::daysInMonth(12, 2024), 31);
}

TEST(ModelText, BlankLineSplitKeepsParagraphsWholeWhereTheyFit) {
    // Two paragraphs of four characters and the blank line between them make exactly 10, which
    // still fits. One more letter makes 11, so the text is split and the blank line dropped.
    EXPECT_THAT(splitAtBlankLines("aaaa\n\nbbbb", 10), ElementsAre("aaaa\n\nbbbb"));
    EXPECT_THAT(splitAtBlankLines("aaaa\n\nbbbbb", 10), ElementsAre("aaaa", "bbbbb"));
    // With no line end to cut at, the text is cut hard at the limit.
    EXPECT_THAT(splitAtBlankLines(std::string(30, 'x'), 10),
                ElementsAre(std::string(10, 'x'), std::string(10, 'x'), std::string(10, 'x')));
    // An overlong paragraph is cut at its last line end within the limit, never at its first character.
    EXPECT_THAT(splitAtBlankLines("abc\ndefgh\nij", 8), ElementsAre("abc", "defgh\nij"));
    // Cutting at the leading line feed would give an empty first piece, so that feed stays in the
    // text and the cut falls after five characters.
    EXPECT_THAT(splitAtBlankLines("\nabcdefghij", 5), ElementsAre("\nabcd", "efghi", "j"));
    EXPECT_THAT(splitAtBlankLines("", 5), ElementsAre());
    // Characters, not bytes: five accented letters and a flag are six characters.
    EXPECT_THAT(splitAtBlankLines("ééééé🇩🇪\n\nx", 6), ElementsAre("ééééé🇩🇪", "x"));
}

// The middle is half the character count, rounded down: 7 characters give 3. A line feed used as
// the cut is dropped from both halves, and one at the very start is never used.
TEST(ModelText, SplitNearMiddlePrefersALineFeedBeforeTheMiddle) {
    EXPECT_EQ(splitNearMiddle("abcdef"), std::make_pair(std::string("abc"), std::string("def")));
    EXPECT_EQ(splitNearMiddle("\nabcdef"), std::make_pair(std::string("\nab"), std::string("cdef")));
    // The only usable feed lies after the middle, and it is still preferred to cutting inside a
    // line.
    EXPECT_EQ(splitNearMiddle("\nabcd\nef"), std::make_pair(std::string("\nabcd"), std::string("ef")));
    EXPECT_EQ(splitNearMiddle("ab\ncdefgh"), std::make_pair(std::string("ab"), std::string("cdefgh")));
    // Of several feeds before the middle the last is taken, so the two earlier ones stay in the
    // first half.
    EXPECT_EQ(splitNearMiddle("ab\n\n\ncdefgh"), std::make_pair(std::string("ab\n\n"), std::string("cdefgh")));
    // The flag is one character made of two code points, so the text has five characters and the
    // cut falls after two.
    EXPECT_EQ(splitNearMiddle("äöü🇩🇪x"), std::make_pair(std::string("äö"), std::string("ü🇩🇪x")));
}

// Each end gets half the limit, rounded down, so a limit of 3 keeps one character per end. The
// blank line that joins them is not counted: the first result is 24002 characters long.
TEST(ModelText, HeadAndTailKeepBothEnds) {
    std::string text = std::string(12000, 'h') + std::string(6000, 'm') + std::string(12000, 't');
    EXPECT_EQ(headAndTail(text, 24000), std::string(12000, 'h') + "\n\n" + std::string(12000, 't'));
    EXPECT_EQ(headAndTail("short", 24000), "short");
    EXPECT_EQ(headAndTail("ééééé", 3), "é\n\né");
}

// Case matters, so "A" is kept beside "a". The limit counts kept entries, so the repeated "b" uses
// no place and "c" comes too late.
TEST(ModelText, FirstDistinctKeepsFirstOccurrences) {
    EXPECT_THAT(firstDistinct({"b", "a", "b", "A", "c"}, 3), ElementsAre("b", "a", "A"));
    EXPECT_THAT(firstDistinct({}, 3), ElementsAre());
}

// Single fields are taken from a part only where the first card has none. Tags and key numbers are
// joined without repeats, while items and transactions are appended.
TEST(ModelText, PartCardsFillWhatTheFirstCardLacks) {
    DocumentCard first;
    first.type = "statement";
    first.tags = {"a", "b"};
    first.keyNumbers = {"1"};
    CardItem item;
    item.description = "first";
    first.items = {item};
    first.expiresAt = "2025-01-01";
    DocumentCard part;
    part.issuer = "Bank";
    part.dueDate = "2024-05-01";
    part.tags = {"b", "c"};
    part.keyNumbers = {"1", "2"};
    // The first card already holds its own copy of the item, so changing the description here
    // affects only the part.
    item.description = "second";
    part.items = {item};
    part.expiresAt = "2026-01-01";
    part.expiresKind = "warranty";
    part.transactions.emplace_back().merchant = "Shop";

    const DocumentCard merged = mergePartCards(first, {part});
    EXPECT_EQ(merged.type, "statement");
    EXPECT_EQ(merged.issuer, "Bank");
    EXPECT_EQ(merged.dueDate, "2024-05-01");
    EXPECT_THAT(merged.tags, ElementsAre("a", "b", "c"));
    EXPECT_THAT(merged.keyNumbers, ElementsAre("1", "2"));
    // This must be an ASSERT, because the next line would read past the end of a shorter list.
    ASSERT_EQ(merged.items.size(), 2u);
    EXPECT_EQ(merged.items[1].description, "second");
    EXPECT_EQ(merged.transactions.size(), 1u);
    // The expiry date stays the first card's, and so does its (absent) kind.
    EXPECT_EQ(merged.expiresAt, "2025-01-01");
    // Taking only the kind would label the first card's 2025 date with the warranty that belongs
    // to the part's 2026 date.
    EXPECT_FALSE(merged.expiresKind);
    EXPECT_EQ(mergePartCards(first, {}), first);
}

TEST(ModelText, CharactersAreGraphemeClusters) {
    // Six code points make three characters: a letter with its accent, a thumb with its skin tone,
    // and a flag made of two letters.
    EXPECT_EQ(characterCount("e\u0301👍🏽🇩🇪"), 3u);
    EXPECT_EQ(characterCount(""), 0u);
    // The line feed at the end is not trimmed, and the spaces before it stay too.
    EXPECT_EQ(trimSpacesAndTabs("\u2003\t a b \u00a0\n"), "a b \u00a0\n");
}

} // namespace
} // namespace qor
