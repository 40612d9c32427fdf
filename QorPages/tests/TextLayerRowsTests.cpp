/*
 * Lays characters out at chosen positions and checks how they are regrouped into table rows, with
 * tabs between the cells. Some tests go through tabulated from end to end; the others call single
 * steps, from glyphs to lines to cells, the row rule and the grouping into tables. The order in
 * which characters are appended is the order of the text, while their boxes alone say where they
 * stand on the page, and many cases set these two against each other.
 */
#include "QorPages/TextLayerRows.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace qor;

namespace {

// Builds a text layer piece by piece: each piece's characters get 6 × 10 point
// boxes from (x, y) rightwards; a space advances without a box of its own.
struct Layout {
    AttributedText text;
    // Its initializer calls text.addFont, so text must be declared above it: members are
    // initialized in the order of declaration.
    int font = text.addFont({"Helvetica", 10, false});

    // Returns the layout so pieces can be chained. Two puts with no newline between them share one
    // line of the text, however far apart their x values are.
    Layout& put(const std::u32string& piece, double x, double y, double width = 6, double height = 10) {
        for (char32_t ch : piece) {
            if (ch == U' ')
                text.append(ch, font);
            else
                text.append(ch, font, PdfRect{x, y, x + width, y + height});
            x += width;
        }
        return *this;
    }
    Layout& newline() {
        text.append(U'\n', font);
        return *this;
    }
};

} // namespace

TEST(TextLayerRows, ColumnByColumnTableBecomesRows) {
    Layout l;
    // The text gives the whole left column before the right one. Equal y pairs them: Rent with
    // 1,200.00 at 600, Power with 84.12 at 580. Intro and End, outside the table, keep their
    // places.
    l.put(U"Intro", 72, 700).newline();
    l.put(U"Rent", 72, 600).newline().put(U"Power", 72, 580).newline();
    l.put(U"1,200.00", 300, 600).newline().put(U"84.12", 300, 580).newline();
    l.put(U"End", 72, 500);
    const auto out = TextLayerRows::tabulated(l.text);
    EXPECT_EQ(out.utf8(), "Intro\nRent\t1,200.00\nPower\t84.12\nEnd");
}

TEST(TextLayerRows, TextRunningAnyWayGivesTheSameRows) {
    for (int direction : {0, 90, 180, 270}) {
        Layout table;
        table.put(U"Rent", 72, 600).newline().put(U"Power", 72, 580).newline();
        table.put(U"1,200.00", 300, 600).newline().put(U"84.12", 300, 580);
        // The same characters written turned in page space.
        for (auto& box : table.text.boxes)
            if (box) box = box->transformed(Affine::turned(direction));
        table.text.direction = direction;
        EXPECT_EQ(TextLayerRows::tabulated(table.text).utf8(), "Rent\t1,200.00\nPower\t84.12\n") << direction;
    }
}

TEST(TextLayerRows, UnchangedWithoutDigitsOrAlreadyRows) {
    Layout words;
    words.put(U"Name", 72, 600).newline().put(U"Address", 300, 600);
    EXPECT_EQ(TextLayerRows::tabulated(words.text), words.text);

    Layout rows;
    // Each row is already one line of the text, so the layer must come back equal as a whole and
    // not only in its utf8 form.
    rows.put(U"Rent", 72, 600).put(U" ", 96, 600).put(U"1,200.00", 300, 600).newline();
    rows.put(U"Power", 72, 580).put(U" ", 102, 580).put(U"84.12", 300, 580);
    EXPECT_EQ(TextLayerRows::tabulated(rows.text), rows.text);
}

TEST(TextLayerRows, GapsDecideSpacesAndCells) {
    struct Case {
        double gap;
        std::vector<std::u32string> cells;
    };
    // The a covers 72 to 78, so b starts at 79, 80 or 88.5. One point of gap joins the letters,
    // two give a space and 10.5 a new cell.
    for (const auto& c : std::vector<Case>{{1.0, {U"ab"}}, {2.0, {U"a b"}}, {10.5, {U"a", U"b"}}}) {
        Layout l;
        l.put(U"a", 72, 600).put(U"b", 78 + c.gap, 600);
        const auto lines = TextLayerRows::lines(TextLayerRows::glyphs(l.text));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(TextLayerRows::cellTexts(TextLayerRows::cells(lines[0], l.text.text), l.text.text), c.cells)
            << "gap " << c.gap;
    }
}

TEST(TextLayerRows, LeadersJoinTheLabelAndCurrencyMovesRight) {
    auto cellsOf = [](Layout& l) {
        const auto lines = TextLayerRows::lines(TextLayerRows::glyphs(l.text));
        return TextLayerRows::cellTexts(TextLayerRows::cells(lines.at(0), l.text.text), l.text.text);
    };
    Layout leaders;
    // Interest ends at 120 and the dots start at 150. A gap of 30 points is far past the 10.5 that
    // parts two cells above, yet the dots stay with the label.
    leaders.put(U"Interest", 72, 600).put(U"........", 150, 600).put(U"12.50", 300, 600);
    EXPECT_EQ(cellsOf(leaders), (std::vector<std::u32string>{U"Interest ........", U"12.50"}));

    Layout pound;
    // The £ covers 96 to 102, 6 points from Fee and 198 from the figure, and still goes to the
    // figure's cell.
    pound.put(U"Fee", 72, 600).put(U"£", 96, 600).put(U"9.99", 300, 600);
    EXPECT_EQ(cellsOf(pound), (std::vector<std::u32string>{U"Fee", U"£ 9.99"}));

    Layout euro;
    // With no label before it, the currency leaves no cell behind and the row is down to one.
    euro.put(U"€", 72, 600).put(U"9.99", 300, 600);
    EXPECT_EQ(cellsOf(euro), (std::vector<std::u32string>{U"€ 9.99"}));
}

TEST(TextLayerRows, TableRowRule) {
    struct Case {
        std::vector<std::u32string> cells;
        bool table;
    };
    // The figure has to be in the last cell: 100 beside a dash does not count, and neither does a
    // lone cell.
    for (const auto& c : std::vector<Case>{{{U"Rent", U"1,200.00"}, true},
                                           {{U"2023", U"2024"}, true},
                                           {{U"Name", U"Address"}, false},
                                           {{U"100", U"—"}, false},
                                           {{U"Fees", U"n/a"}, false},
                                           // A currency after the figure is the figure's; alone, or
                                           // before more words, it is text.
                                           {{U"Att betala", U"14 375,00 kr"}, true},
                                           {{U"Montaż", U"452,50 zł"}, true},
                                           {{U"Fees", U"kr"}, false},
                                           {{U"Fees", U"12 kr each"}, false},
                                           {{U"Total"}, false}})
        EXPECT_EQ(TextLayerRows::isTableRow(c.cells), c.table) << qor::toUtf8(c.cells[0]);
}

// A table row whose characters already read as one line of the text, its spacing apart, keeps the
// table as it stands; the keys are the text's lines without their whitespace, whatever ends them.
TEST(TextLayerRows, LineKeysAreTheLinesWithoutWhiteSpace) {
    // The third line is only a space and a no-break space: without whitespace nothing is left of
    // it, hence the empty key below.
    const std::u32string text = U"Rent  1,200.00\r\n\tPower 84.12\u2028 \u00A0\nTotal\u3000$\u2029x";
    const auto keys = TextLayerRows::lineKeys(text);
    struct Case {
        std::u32string characters;
        bool held;
    } cases[] = {
        {U"Rent1,200.00", true},
        {U"Power84.12", true},
        {U"Total$", true},
        {U"x", true},
        {U"", true},
        {U"Rent", false},
        {U"Rent1,200.0", false},
        {U"Rent1,200.00Power84.12", false},
        {U"RentPower", false},
        {U"84.12Power", false},
        {U"Total $", false},
    };
    for (const auto& c : cases) EXPECT_EQ(keys.contains(c.characters), c.held) << toUtf8(c.characters);
    // A key is a whole line: the start of a longer one does not match.
    EXPECT_FALSE(TextLayerRows::lineKeys(U"Rent1,200.00x").contains(U"Rent1,200.00"));
}

TEST(TextLayerRows, OneCellRowsInsideAndAfterATable) {
    auto row = [](bool table, int cells) {
        TextLayerRows::Row r;
        // isTable is set by hand, so the grouping is tested apart from the row rule.
        r.isTable = table;
        for (int i = 0; i < cells; ++i)
            r.cells.push_back({TextLayerRows::Glyph{0, PdfRect{72.0 + 200 * i, 0, 78.0 + 200 * i, 10}}});
        return r;
    };
    const std::u32string text = U"1";
    // Three one-cell rows between two table rows join the table; a fourth closes it.
    std::vector<TextLayerRows::Row> three{row(true, 2), row(false, 1), row(false, 1), row(false, 1), row(true, 2)};
    auto found = TextLayerRows::tables(three, text);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].size(), 5u);
    std::vector<TextLayerRows::Row> four{row(true, 2),  row(false, 1), row(false, 1),
                                         row(false, 1), row(false, 1), row(true, 2)};
    EXPECT_TRUE(TextLayerRows::tables(four, text).empty());
    // One table row alone is not a table, even with another row of two cells beside it.
    std::vector<TextLayerRows::Row> single{row(true, 2), row(false, 2)};
    EXPECT_TRUE(TextLayerRows::tables(single, text).empty());
}

TEST(TextLayerRows, OneCellRowBesideTextColumnsIsPassedOver) {
    Layout l;
    // Note stands alone at 580 between the rows at 600 and 560. It does not split the table; its
    // line comes out after the two rows.
    l.put(U"Rent", 72, 600).newline().put(U"Note", 72, 580).newline().put(U"Power", 72, 560).newline();
    l.put(U"Flat", 200, 600).newline().put(U"Grid", 200, 560).newline();
    l.put(U"1,200.00", 300, 600).newline().put(U"84.12", 300, 560);
    const auto out = TextLayerRows::tabulated(l.text).utf8();
    EXPECT_EQ(out, "Rent\tFlat\t1,200.00\nPower\tGrid\t84.12\nNote\n");
}

// A page whose every line of glyphs reads as a line of its text, its whitespace of any kind apart,
// keeps its text as it is. A character without a box beside a row's glyphs, a row split over two
// lines of the text, or a row written out of order makes a table row that is not a line of the
// text, and the table is rewritten.
TEST(TextLayerRows, OnlyRowsThatReadAsLinesOfTheTextKeepTheTable) {
    // These characters are in the text but have no place on the page, so they can belong to no
    // line of glyphs.
    const auto boxless = [](Layout& l, const std::u32string& characters) {
        for (char32_t ch : characters) l.text.append(ch, l.font);
    };
    struct Case {
        const char* what;
        std::function<void(Layout&)> firstRow;
        std::optional<std::string> rewritten; // none: the text is kept
    };
    const std::vector<Case> cases{
        {"blanks of any kind",
         [&](Layout& l) {
             boxless(l, U"\u3000");
             l.put(U"Rent", 72, 600);
             boxless(l, U"\t\u00A0");
             l.put(U"1,200.00", 300, 600);
             boxless(l, U" \r\n");
         },
         std::nullopt},
        {"a character after the row",
         [&](Layout& l) {
             // Without whitespace the line reads Rent1,200.00* and the glyphs read Rent1,200.00,
             // so they do not match. The star is then written after the table.
             l.put(U"Rent", 72, 600).put(U" ", 96, 600).put(U"1,200.00", 300, 600);
             boxless(l, U"*\n");
         },
         "Rent\t1,200.00\nPower\t84.12\n*\n"},
        {"a character before the row",
         [&](Layout& l) {
             boxless(l, U"*");
             l.put(U"Rent", 72, 600).put(U" ", 96, 600).put(U"1,200.00", 300, 600).newline();
         },
         "*\nRent\t1,200.00\nPower\t84.12\n"},
        {"a character inside the row",
         [&](Layout& l) {
             l.put(U"Rent", 72, 600);
             boxless(l, U" *");
             l.put(U"1,200.00", 300, 600).newline();
         },
         "Rent\t1,200.00\nPower\t84.12\n*\n"},
        {"a row over two lines",
         [&](Layout& l) { l.put(U"Rent", 72, 600).newline().put(U"1,200.00", 300, 600).newline(); },
         "Rent\t1,200.00\nPower\t84.12\n"},
        {"a row written backwards",
         [&](Layout& l) { l.put(U"1,200.00", 300, 600).put(U" ", 348, 600).put(U"Rent", 72, 600).newline(); },
         "Rent\t1,200.00\nPower\t84.12\n"},
        {"a row over two lines written backwards",
         [&](Layout& l) { l.put(U"1,200.00", 300, 600).newline().put(U"Rent", 72, 600).newline(); },
         "Rent\t1,200.00\nPower\t84.12\n"},
    };
    for (const auto& c : cases) {
        Layout l;
        c.firstRow(l);
        // The second row is the same in each case and already reads as a line, so the first row
        // decides the outcome. It ends without a newline, and the rewritten text gains one.
        l.put(U"Power", 72, 580).put(U" ", 102, 580).put(U"84.12", 300, 580);
        const auto out = TextLayerRows::tabulated(l.text);
        if (c.rewritten)
            EXPECT_EQ(out.utf8(), *c.rewritten) << c.what;
        else
            EXPECT_EQ(out, l.text) << c.what;
    }
}
