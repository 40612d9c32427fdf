/*
 * Checks how Markdown text becomes blocks, inline text, table facts and a rendered document. The
 * first tests call the parsing functions directly and compare flattened strings or lists, with no
 * window involved. The last two go through the rendering: one builds a whole view and searches its
 * document, the other renders into a bare QTextDocument with a pixel-sized font. That last test
 * swaps the process-wide Qt message handler, so it must put the earlier one back.
 */
#include "helpers/MarkdownText.h"
#include "guitesting/TestSupport.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace qor;
using namespace qor::MarkdownText;

namespace {

// Flattens the blocks to one string so a case fits on one line: cells are joined by commas, rows
// by semicolons, blocks by bars. A table with a, b over 1, 2 reads "t:a,b;1,2".
QString describe(const QList<Block>& blocks) {
    QStringList out;
    for (const Block& b : blocks) {
        if (auto* h = std::get_if<Heading>(&b))
            out.append(QStringLiteral("h%1:%2").arg(h->level).arg(h->text));
        else if (auto* u = std::get_if<Bullet>(&b))
            out.append(QStringLiteral("b:") + u->text);
        else if (auto* p = std::get_if<Paragraph>(&b))
            out.append(QStringLiteral("p:") + p->text);
        else if (auto* t = std::get_if<Table>(&b)) {
            QStringList rows;
            for (const auto& r : t->rows) rows.append(r.join(QLatin1Char(',')));
            out.append(QStringLiteral("t:") + rows.join(QLatin1Char(';')));
        }
    }
    return out.join(QLatin1Char('|'));
}

} // namespace

TEST(MarkdownBlocks, SplitsLinesIntoFourKinds) {
    struct Case {
        const char* text;
        const char* blocks;
    };
    // Near misses matter here: a marker without its space stays a paragraph, and just one space
    // after the dash is dropped. An empty line doesn't split a table, but a line holding a space
    // does and leaves an empty paragraph.
    const Case cases[] = {
        {"", ""},
        {"\n\n", ""},
        {"#Title", "h1:Title"},
        {"#", "h1:"},
        {"####### x", "h7:x"},
        {"- item\n* item", "b:item|b:item"},
        {"-item\n*item*\n+ item\n- ", "p:-item|p:*item*|p:+ item|p:-"},
        {"-   item", "b:  item"},
        {"1. First", "p:1. First"},
        {"| a | b |\n|---|:-:|\n| 1 | 2 |", "t:a,b;1,2"},
        {"| a | b\n|\n||", "t:a"},
        {"| - | :-: |\n| h |\n| d |", "t:h;d"},
        {"| --- |", ""},
        {"| a |\n\n| b |", "t:a;b"},
        {"| a |\n \n| b |", "t:a|p:|t:b"},
        {"text\r\nmore", "p:text\r|p:more"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(blocks(QString::fromUtf8(c.text))), QString::fromUtf8(c.blocks)) << c.text;
}

TEST(MarkdownInline, KeepsOnlyWebLinksAndBlockSyntaxLiteral) {
    test::app();
    EXPECT_EQ(inlineLinks(QStringLiteral("[site](HTTPS://example.com) and [mail](mailto:a@b.c) and [rel](docs/x)")),
              QStringList{QStringLiteral("HTTPS://example.com")});
    EXPECT_EQ(inlinePlainText(QStringLiteral("[site](https://example.com) **bold** _it_")),
              QStringLiteral("site bold it"));
    EXPECT_EQ(inlinePlainText(QStringLiteral("1. First")), QStringLiteral("1. First"));
    EXPECT_EQ(inlinePlainText(QStringLiteral("> quoted")), QStringLiteral("> quoted"));
    EXPECT_EQ(inlinePlainText(QStringLiteral("[file](file:///etc/passwd)")), QStringLiteral("file"));
}

TEST(MarkdownTable, NumericColumnsTotalsAndSpokenRows) {
    test::app();
    // The first row is the header and doesn't count against the column, though "Amount" is no
    // number. The minus may stand before or after the currency sign.
    const QList<QStringList> money = {
        {"Item", "Amount"},    {"Coffee", "$4.50"}, {"Rent", "(1,234)"}, {"Fee", "\u2212\u20AC 12.50"},
        {"Bold", "**12.00**"}, {"Neg", "-$5"},      {"Neg2", "$-5"}};
    EXPECT_TRUE(isNumericColumn(money, 1));
    EXPECT_FALSE(isNumericColumn(money, 0));
    for (const char* bad : {"12%", "1.234,56", "12 USD", "5.00 \u20AC", "N/A", "\u2014"}) {
        // A fresh copy for each bad cell, so that one such cell alone has to turn the column down.
        QList<QStringList> rows = money;
        rows.append({"x", QString::fromUtf8(bad)});
        EXPECT_FALSE(isNumericColumn(rows, 1)) << bad;
    }
    EXPECT_FALSE(isNumericColumn({{"Only", "Header"}}, 1));
    EXPECT_TRUE(isTotalRow({"Total"}));
    EXPECT_TRUE(isTotalRow({"**Grand total**"}));
    EXPECT_TRUE(isTotalRow({"Net total"}));
    EXPECT_FALSE(isTotalRow({"Subtotal"}));
    EXPECT_FALSE(isTotalRow({}));
    // The third cell has no header above it, so it is spoken by itself.
    EXPECT_EQ(spokenRows({{"Item", "Amount"}, {"Coffee", "**$4.50**", "extra"}}),
              QStringList{QStringLiteral("Item: Coffee, Amount: $4.50, extra")});
    EXPECT_TRUE(spokenRows({{"Item", "Amount"}}).isEmpty());
}

TEST(MarkdownView, RendersBlocksIntoOneSelectableDocument) {
    test::app();
    MarkdownView view(QStringLiteral(
        "# Summary\n- first\n| Item | Amount |\n|---|---|\n| Coffee | $4.50 |\nSee [site](https://example.com)."));
    const QString text = view.document()->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("Summary")));
    EXPECT_TRUE(text.contains(QStringLiteral("\u2022  first")));
    EXPECT_TRUE(text.contains(QStringLiteral("Coffee")));
    EXPECT_TRUE(view.document()->toHtml().contains(QStringLiteral("https://example.com")));
}

// The app's fonts are sized in pixels: headings scale those, and nothing asks Qt for a size of no points.
TEST(MarkdownView, HeadingsScaleAPixelSizedFont) {
    test::app();
    // Static because a message handler is a plain function pointer, so the lambda can't capture a
    // local list.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler earlier =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { warnings << m; });
    QTextDocument document;
    QFont pixels(QStringLiteral("Sans"));
    pixels.setPixelSize(16);
    document.setDefaultFont(pixels);
    MarkdownText::render(&document, QStringLiteral("# Übersicht\nText\n### Détails\nMore"));
    document.setTextWidth(400);
    // Asking for the size lays the document out, so warnings raised during layout are collected
    // too.
    EXPECT_GT(document.size().height(), 0);
    const auto headingPixels = [&](int block) {
        QTextCursor cursor(document.findBlockByNumber(block));
        cursor.movePosition(QTextCursor::NextCharacter);
        return cursor.charFormat().font().pixelSize();
    };
    // Blocks count from 0: the headings are blocks 0 and 2, with "Text" as block 1 between them.
    EXPECT_EQ(headingPixels(0), 23);
    EXPECT_EQ(headingPixels(2), 18);
    qInstallMessageHandler(earlier);
    EXPECT_TRUE(warnings.filter(QStringLiteral("setPointSize")).isEmpty()) << warnings.join(u'\n').toStdString();
}
