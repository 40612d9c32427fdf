// Page texts: printed cells of one row joined, hand-made pieces marked, and the text layer with
// its column-like runs rewritten as tab-separated rows.
#include "reading/ProsePrompt.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

// The box runs left, top, right, bottom. Type comes last so that the many printed cells can leave
// it out.
PageElement cell(const std::string& text, Box box, const std::string& type = "print") { return {text, box, type}; }

struct RowCase {
    const char* name;
    std::vector<PageElement> elements;
    std::string text;
};

class PageTextOfElements : public ::testing::TestWithParam<RowCase> {};

// The second argument is a fallback that must not show up here: even the empty list gives empty
// text, not "text layer".
TEST_P(PageTextOfElements, JoinsRowsAndMarksHandMadePieces) {
    EXPECT_EQ(ProsePrompt::pageText(GetParam().elements, "text layer"), GetParam().text);
}

// The cases sit on both sides of each limit. A cell may start 8 units before its neighbour's end,
// 172 against 180, but not 9. Heights of 10 and 20 join, 10 and 23 do not, and two cells 50 high
// never do. A box with three numbers or no width keeps its text on its own line. A bar already
// printed at the seam is not doubled. Handwriting between two cells separates them although they
// share a baseline. A picture beside other pieces leaves an empty line, hence the newline that
// ends the marks case.
INSTANTIATE_TEST_SUITE_P(
    Rows, PageTextOfElements,
    ::testing::Values(
        RowCase{
            "sameBaseline", {cell("Date", {100, 10, 180, 30}), cell("Amount", {240, 10, 320, 30})}, "Date | Amount"},
        RowCase{"printedType",
                {cell("Date", {100, 10, 180, 30}, "printed"), cell("9.99", {240, 10, 320, 30}, "printed")},
                "Date | 9.99"},
        RowCase{
            "barAlreadyThere", {cell("Date |", {100, 10, 180, 30}), cell("9.99", {240, 10, 320, 30})}, "Date | 9.99"},
        RowCase{
            "cellStartsWithBar", {cell("Date", {100, 10, 180, 30}), cell("| 9.99", {240, 10, 320, 30})}, "Date | 9.99"},
        RowCase{"tooCloseToTheStart", {cell("a", {100, 10, 180, 30}), cell("b", {110, 10, 320, 30})}, "a\nb"},
        RowCase{"nineBeforeTheEnd", {cell("a", {100, 10, 180, 30}), cell("b", {171, 10, 320, 30})}, "a\nb"},
        RowCase{"eightBeforeTheEnd", {cell("a", {100, 10, 180, 30}), cell("b", {172, 10, 320, 30})}, "a | b"},
        RowCase{"heights10and23", {cell("a", {100, 10, 180, 20}), cell("b", {240, 5, 320, 28})}, "a\nb"},
        RowCase{"heights10and20", {cell("a", {100, 10, 180, 20}), cell("b", {240, 5, 320, 25})}, "a | b"},
        RowCase{"tooTall", {cell("a", {100, 10, 180, 60}), cell("b", {240, 10, 320, 60})}, "a\nb"},
        RowCase{"threeNumbers", {cell("a", {100, 10, 180}), cell("b", {240, 10, 320, 30})}, "a\nb"},
        RowCase{"leftNotBeforeRight", {cell("a", {180, 10, 180, 30}), cell("b", {240, 10, 320, 30})}, "a\nb"},
        RowCase{"handwrittenBreaksTheRow",
                {cell("a", {100, 10, 180, 30}), cell("Paid 3/4", {190, 10, 230, 30}, "handwritten"),
                 cell("b", {240, 10, 320, 30})},
                "a\n[handwritten] Paid 3/4\nb"},
        RowCase{"everyMark",
                {cell("x", {}, "signature"), cell("JS", {}, "initials"), cell("PAID", {}, "stamp"),
                 cell("✓", {}, "mark"), cell("Über", {}, "title"), cell("", {1, 1, 2, 2}, "picture")},
                "[signature] x\n[initials] JS\n[stamp] PAID\n[mark] ✓\nÜber\n"},
        RowCase{"emptyList", {}, ""}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(PageText, TextLayerServesWhenThereAreNoElementsOrOnlyPictures) {
    // Gaps differ on purpose: two spaces, three spaces and two tabs each become a single tab.
    // "Thanks" has one cell and stays outside the table.
    const std::string layer = "Date  Item  Amount\n2024-01-02  Tea  3.50\n2024-01-03\t\tCoffee   4.10\nThanks";
    const std::string table = "Date\tItem\tAmount\n2024-01-02\tTea\t3.50\n2024-01-03\tCoffee\t4.10\nThanks";
    EXPECT_EQ(ProsePrompt::pageText(std::nullopt, layer), table);
    // A page that is one large picture has no text of its own, so the layer is used just as when
    // the elements are absent.
    EXPECT_EQ(ProsePrompt::pageText(std::vector<PageElement>{{"", Box{1, 1, 900, 900}, "picture"}}, layer), table);
}

TEST(PageText, OnlyRunsOfThreeTableLinesAreRewritten) {
    // Rows need not have equal cells: three, two and three still form one run.
    EXPECT_EQ(ProsePrompt::pageText(std::nullopt, "a  b  c\nd  e\ng  h  i"), "a\tb\tc\nd\te\ng\th\ti");
    // The single-cell line splits the text into runs of one, so even the double spaces stay as
    // they were.
    EXPECT_EQ(ProsePrompt::pageText(std::nullopt, "a  b  c\nonly one\ng  h  i"), "a  b  c\nonly one\ng  h  i");
    // Each line is compared with the one before it, not with the first: 3, 4 and 5 cells hold
    // together although the ends differ by two. Going from 5 back to 3 ends the run, and the last
    // line alone is too short to rewrite.
    EXPECT_EQ(ProsePrompt::pageText(std::nullopt, "a  b  c\n1  2  3  4\n1  2  3  4  5\nx  y  z"),
              "a\tb\tc\n1\t2\t3\t4\n1\t2\t3\t4\t5\nx  y  z");
    // A line of blanks ends a run too. Two lines before it and one after do not add up to three,
    // and the blanks themselves are kept.
    EXPECT_EQ(ProsePrompt::pageText(std::nullopt, "a  b\nc  d\n \t  \ne  f"), "a  b\nc  d\n \t  \ne  f");
    EXPECT_EQ(ProsePrompt::pageText(std::nullopt, ""), "");
}

} // namespace
} // namespace qor
