/*
 * Checks when neighbouring pieces of a page's text become one line, joined with " | ", and when a
 * new line starts instead. The pieces go in as elements in reading order, and the outcome is
 * mostly compared by text alone; the last test also looks at the type and box of the joined lines.
 * The limits on position, height and overlap are each tried at the last value that joins and the
 * first that doesn't.
 */
#include "reading/PageTextLines.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

PageElement piece(std::string text, std::optional<Box> box, std::string type = "print") {
    return PageElement{std::move(text), std::move(box), std::move(type)};
}

std::vector<std::string> texts(const std::vector<PageElement>& lines) {
    std::vector<std::string> out;
    for (const auto& line : lines) out.push_back(line.text);
    return out;
}

TEST(PageTextLinesTest, JoinsPrintedPiecesOfOneRowOnly) {
    // The cases vary against this right edge, 160, and height, 20. The next piece may start up to
    // 8 units back, at 152 but not at 151, and half the height has to be shared: 10 of 20 with a
    // top of 210, but only 9 with 211.
    const PageElement total = piece("Total", Box{100, 200, 160, 220});
    struct Case {
        const char* name;
        PageElement next;
        std::vector<std::string> lines;
    } cases[] = {
        {"printed type too", piece("12.00", Box{170, 200, 220, 220}, "printed"), {"Total | 12.00"}},
        {"eight units back", piece("12.00", Box{152, 200, 220, 220}), {"Total | 12.00"}},
        {"nine units back", piece("12.00", Box{151, 200, 220, 220}), {"Total", "12.00"}},
        {"much taller", piece("12.00", Box{170, 190, 220, 234}), {"Total", "12.00"}},
        {"half shared", piece("12.00", Box{170, 210, 220, 230}), {"Total | 12.00"}},
        {"less than half shared", piece("12.00", Box{170, 211, 220, 231}), {"Total", "12.00"}},
        {"handwritten", piece("12.00", Box{170, 200, 220, 220}, "handwritten"), {"Total", "12.00"}},
        {"three numbers", piece("12.00", Box{170, 200, 220}), {"Total", "12.00"}},
        {"no box", piece("12.00", std::nullopt), {"Total", "12.00"}},
        {"bar already there", piece("| 12.00", Box{170, 200, 220, 220}), {"Total | 12.00"}},
    };
    for (const auto& c : cases) EXPECT_EQ(texts(pageTextLines({total, c.next})), c.lines) << c.name;

    EXPECT_EQ(texts(pageTextLines({piece("a", Box{0, 0, 10, 10}), piece("b", Box{30, 0, 40, 20})})),
              (std::vector<std::string>{"a | b"}));
    // Twice the height, 20 to 10, still joins; 21 to 10 doesn't.
    EXPECT_EQ(texts(pageTextLines({piece("a", Box{0, 0, 10, 10}), piece("b", Box{30, 0, 40, 21})})),
              (std::vector<std::string>{"a", "b"}));
    // These two boxes line up exactly, so height alone decides: 45 units still join, 46 don't.
    for (std::int64_t height : {45, 46}) {
        const auto lines = pageTextLines({piece("a", Box{0, 0, 40, height}), piece("b", Box{60, 0, 100, height})});
        EXPECT_EQ(lines.size(), height == 45 ? 1u : 2u) << height;
    }
    EXPECT_TRUE(pageTextLines({}).empty());
}

TEST(PageTextLinesTest, EachPieceIsComparedWithThePieceBeforeIt) {
    // The third cell starts only 10 right of the narrow second cell: a new line, although it lies
    // far right of where the row began.
    const auto lines =
        pageTextLines({piece("Qty", Box{100, 200, 130, 220}), piece("2", Box{150, 200, 160, 220}),
                       piece("x", Box{160, 200, 170, 220}), piece("1.00", Box{200, 201, 240, 221}),
                       piece("Paid", Box{250, 200, 290, 220}, "handwritten"), piece("Due", Box{300, 200, 340, 220})});
    EXPECT_EQ(texts(lines), (std::vector<std::string>{"Qty | 2", "x | 1.00", "Paid", "Due"}));
    EXPECT_EQ(lines[0].type, "print");
    EXPECT_EQ(lines[1].box, (Box{160, 200, 240, 221}));
    // Handwriting stands on a line of its own and also parts the print around it: "Due" is
    // compared with "Paid", not with "1.00".
    EXPECT_EQ(lines[2].type, "handwritten");
}

} // namespace
} // namespace qor
