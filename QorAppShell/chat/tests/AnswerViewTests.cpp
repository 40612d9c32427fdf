// The answer view: which citations a turn shows, spending tables, citation links and the links
// that must stay text, the sources header, follow-ups, the source cards over a real library and
// the reading line.

#include "chat/AnswerView.h"
#include "controls/ToneLabel.h"
#include "appearance/AppStyle.h"
#include "guitesting/ChatTestSupport.h"
#include "guitesting/DrawnTexts.h"
#include "documentpage/DocumentPageModel.h"
#include "chat/ReadingLine.h"
#include "chat/SourceCards.h"
#include "guitesting/TestSupport.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace qor::test {
namespace {

// The document id is ten times the number, so a mix-up of the two shows: source 4 carries id 40.
// That id belongs to no saved document, and a case that needs a real one overwrites it with what
// addSaved returns. Quotes and reading stay unset.
Citation cite(std::int64_t number, std::string name = "Lease.pdf", std::string section = {}) {
    Citation citation;
    citation.number = number;
    citation.documentID = number * 10;
    citation.name = std::move(name);
    citation.section = std::move(section);
    return citation;
}

// Searched has three states here: true, false, and empty for a turn that doesn't say. Cases that
// pass nothing get a searched turn, which the sources header words differently from the other two.
ChatTurn turnOf(std::string answer, std::vector<Citation> citations, std::optional<bool> searched = true) {
    ChatTurn turn;
    turn.id = 1;
    turn.question = "What do I pay?";
    turn.answer = std::move(answer);
    turn.citations = std::move(citations);
    turn.searched = searched;
    return turn;
}

// Cuts citations down to their numbers in the order given, so that an expectation checks both
// which sources were chosen and how they are ordered.
std::vector<std::int64_t> numbers(const std::vector<Citation>& citations) {
    std::vector<std::int64_t> result;
    for (const Citation& citation : citations) result.push_back(citation.number);
    return result;
}

// Every anchor of the document, in order.
QStringList anchors(const QTextDocument& document) {
    QStringList found;
    // The walk goes by fragment, and a fragment is a run of one character format. A link whose
    // words changed format halfway would therefore be listed twice.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor()) found << it.fragment().charFormat().anchorHref();
    return found;
}

// Markers in the answer decide which sources a turn shows. If no marker names a source, the view
// falls back to the citations that aren't marked as partly read.
TEST(AnswerRules, CitedSources) {
    Citation partly = cite(3);
    // One part read out of four. This source has to stay out of the fallback, which is why the
    // expected lists hold 1 and 2 but not 3.
    partly.reading = SourceRead{"Lease.pdf", 1, 4};
    const std::vector<Citation> all{cite(1), cite(2), partly};
    EXPECT_EQ(numbers(AnswerView::citedSources(turnOf("No marker at all.", all))), (std::vector<std::int64_t>{1, 2}));
    // The marker [2] is enough to leave source 1 out, and [7] is dropped because no citation has
    // that number.
    EXPECT_EQ(numbers(AnswerView::citedSources(turnOf("Rent [2] and [7].", all))), (std::vector<std::int64_t>{2}));
    // The digits overflow a 64-bit integer. Such a marker must count as none at all, so the result
    // is the same fallback as for an answer without markers.
    EXPECT_EQ(numbers(AnswerView::citedSources(turnOf("Huge [99999999999999999999999] only.", all))),
              (std::vector<std::int64_t>{1, 2}));
    // U+0662 is the Arabic-Indic digit two. Were it read as a number, the result would be source 2
    // alone; only the fallback gives 1 and 2.
    EXPECT_EQ(numbers(AnswerView::citedSources(turnOf("Arabic [\u0662] digits.", all))),
              (std::vector<std::int64_t>{1, 2}));
}

// Splitting keeps the order of the answer: text, table, text. The line breaks and blank line
// around the table belong to no part, and the dashed rule under the headings doesn't become a row.
TEST(AnswerRules, SpendingTablesBecomeTheirOwnParts) {
    const QString answer = QStringLiteral("You paid twice.\n| Date | Paid to | Amount | Source |\n|---|---|---|---|\n"
                                          "| 2024-03-05 | Gas Co | 45.50 | [1] |\n\nThat is all.");
    const auto parts = AnswerView::parts(answer);
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[0], AnswerView::Part(AnswerView::Text{QStringLiteral("You paid twice.")}));
    const QList<QStringList> rows{{"Date", "Paid to", "Amount", "Source"}, {"2024-03-05", "Gas Co", "45.50", "[1]"}};
    EXPECT_EQ(parts[1], AnswerView::Part(AnswerView::Table{rows}));
    EXPECT_EQ(parts[2], AnswerView::Part(AnswerView::Text{QStringLiteral("That is all.")}));

    // A table with other headings isn't taken out. It stays one text part with its bars and rule
    // untouched.
    const QString other = QStringLiteral("| A | B |\n|---|---|\n| 1 | 2 |");
    EXPECT_EQ(AnswerView::parts(other), (QList<AnswerView::Part>{AnswerView::Text{other}}));
    // An answer of nothing but white space gives no parts, rather than one empty text.
    EXPECT_TRUE(AnswerView::parts(QStringLiteral(" \n ")).isEmpty());
}

TEST(AnswerRules, OnlyCitedMarkersAndWebLinksAreLinks) {
    test::app();
    QTextDocument document;
    QTextCursor cursor(&document);
    // The set {1, 2} names the sources that may be linked. A marker outside it, such as [7], is
    // still written, but as plain text.
    AnswerView::insertLinked(cursor,
                             QStringLiteral("Rent [1], water [7] and *more* [2]. See [site](https://example.com), "
                                            "[file](file:///etc/passwd) and [run](javascript:alert(1))."),
                             {1, 2});
    // A refused link loses its target and keeps its words: "file" and "run" are in the text below
    // but have no anchor here. Only the web address passes beside the two citation links.
    EXPECT_EQ(anchors(document), (QStringList{"quorrel-cite://1", "quorrel-cite://2", "https://example.com"}));
    EXPECT_EQ(document.toPlainText(), QStringLiteral("Rent [1], water [7] and more [2]. See site, file and run."));

    // Each address goes through both tests, since a citation link must not pass as a web link or
    // the other way round. The scheme is compared without regard to case, and a citation link
    // without a number yields no number.
    const struct {
        const char* url;
        std::optional<std::int64_t> number;
        bool web;
    } links[] = {
        {"quorrel-cite://4", 4, false},
        {"quorrel-cite://x", std::nullopt, false},
        {"https://example.com", std::nullopt, true},
        {"HTTP://example.com", std::nullopt, true},
        {"file:///etc/passwd", std::nullopt, false},
        {"javascript:alert(1)", std::nullopt, false},
        {"nothing", std::nullopt, false},
    };
    for (const auto& link : links) {
        EXPECT_EQ(AnswerView::citationNumber(QString::fromUtf8(link.url)), link.number) << link.url;
        EXPECT_EQ(AnswerView::isWebLink(QString::fromUtf8(link.url)), link.web) << link.url;
    }
}

TEST(AnswerRules, SourcesHeader) {
    // An unsearched turn gets the general wording even though it has a citation and a count of 1:
    // the searched state is looked at before the sources.
    EXPECT_EQ(AnswerView::sourcesHeader(turnOf("a", {cite(1)}, false), 1),
              QStringLiteral("General answer · your documents weren't searched"));
    EXPECT_EQ(AnswerView::sourcesHeader(turnOf("a", {}, std::nullopt), 0),
              QStringLiteral("General answer · your documents weren't searched"));
    EXPECT_EQ(AnswerView::sourcesHeader(turnOf("a", {}), 0), QStringLiteral("Searched your documents"));
    EXPECT_EQ(AnswerView::sourcesHeader(turnOf("a", {cite(1)}), 1), QStringLiteral("From your documents · 1 source"));
    // The count comes from the second argument, not from the turn's citations: one citation with a
    // count of 4 reads "4 sources". The plural starts at two, and a count of 0 drops the number
    // altogether.
    EXPECT_EQ(AnswerView::sourcesHeader(turnOf("a", {cite(1)}), 4), QStringLiteral("From your documents · 4 sources"));
}

TEST(AnswerRules, FollowUps) {
    const QString fill = QStringLiteral("This sentence only pads the answer out with plain words. ");
    // Length decides first: 49 characters get no suggestion, 50 get one. Then an amount adds the
    // comparison and a date adds the timeline. Last comes "Tell me more about this", or the
    // summary for a long answer such as the third, which runs to 264 characters.
    const struct {
        QString answer;
        QStringList questions;
    } cases[] = {
        {QString(49, QLatin1Char('x')), {}},
        {QString(60, QLatin1Char('x')), {"Tell me more about this"}},
        {QStringLiteral("You paid $45.50 on 2024-05 for gas. ") + fill + fill + fill + fill,
         {"Can you compare these amounts?", "Show me a timeline of these events", "Summarize the key findings"}},
        {QStringLiteral("In March you paid the bill, and nothing else came of it."), {"Tell me more about this"}},
        {QStringLiteral("In Mar you paid the bill, and nothing else came of it at all."),
         {"Show me a timeline of these events", "Tell me more about this"}},
        {QString(50, QChar(0x00E9)), {"Tell me more about this"}},
        {QStringLiteral("Die Rechnung der Stadtwerke ist am 31.03.2025 fällig, laut Seite 1 [1]."),
         {"Show me a timeline of these events", "Tell me more about this"}},
        {QStringLiteral("Die Rechnung vom 17.03.2025 beträgt 122,85 EUR, fällig in zwei Wochen [1]."),
         {"Can you compare these amounts?", "Show me a timeline of these events", "Tell me more about this"}},
        {QStringLiteral("La facture de la boulangerie s'élève à €12,30, payée comptant au comptoir."),
         {"Can you compare these amounts?", "Tell me more about this"}},
        {QStringLiteral("You bought 1,000 shares and 2,5 more later, but the letter gives no figure."),
         {"Tell me more about this"}},
        {QStringLiteral("On 17.03.2025 the bill came to 122.85, due within two weeks of that day."),
         {"Can you compare these amounts?", "Show me a timeline of these events", "Tell me more about this"}},
    };
    // The amounts and dates are the delicate part. 31.03.2025 is a date and must not also count as
    // the amount 31.03, while 122.85 counts without a currency sign and €12,30 with a decimal
    // comma. 1,000 and 2,5 are not amounts: neither has a currency, nor two digits after the
    // comma.
    for (const auto& c : cases)
        EXPECT_EQ(AnswerView::suggestedFollowUps(c.answer), c.questions) << c.answer.toStdString();
}

TEST(SourceRules, LabelsAndPassages) {
    EXPECT_EQ(SourceList::sourceLabel(cite(2, "Lease.pdf", "Totals")), QStringLiteral("Source 2: Totals in Lease.pdf"));
    EXPECT_EQ(SourceList::sourceLabel(cite(1, "")), QStringLiteral("Source 1: a document"));
    EXPECT_EQ(SourceList::rowText(cite(1, "Lease.pdf", "Totals")), QStringLiteral("Lease.pdf — Totals"));
    EXPECT_EQ(SourceList::rowText(cite(1, "Lease.pdf")), QStringLiteral("Lease.pdf"));

    // Five characters a word fill 200 exactly, so the limit of 150 falls just after a space. A cut
    // made there without care would leave that space in front of the ellipsis.
    QString words;
    while (words.size() < 200) words += QStringLiteral("word ");
    words.truncate(200);
    const QString cut = CitationCard::passageText(words);
    EXPECT_TRUE(cut.endsWith(QChar(0x2026)));
    EXPECT_LE(cut.size(), 151);
    EXPECT_FALSE(cut.contains(QStringLiteral(" \u2026")));
    // A single long word has no earlier break to go back to, so it is cut hard at 150 characters;
    // the ellipsis comes on top and makes 151.
    EXPECT_EQ(CitationCard::passageText(QString(200, QLatin1Char('x'))),
              QString(150, QLatin1Char('x')) + QChar(0x2026));
    // The limit is inclusive: exactly 150 characters stay whole and get no ellipsis.
    EXPECT_EQ(CitationCard::passageText(QString(150, QLatin1Char('x'))), QString(150, QLatin1Char('x')));
    // A Windows line end, a blank line and U+2028 each collapse to a single space.
    EXPECT_EQ(CitationCard::passageText(QStringLiteral("one\r\ntwo\n\nthree\u2028four")),
              QStringLiteral("one two three four"));
}

TEST(ReadingLines, StaticInteractiveOrNothing) {
    test::app();
    QWidget page;
    // These three are made before the page is shown. Showing a parent shows its children unless
    // they were hidden explicitly, so an invisible line below means that the line hid itself.
    auto* none = new ReadingLine({}, &page);
    auto* zero = new ReadingLine({{"A", 0, 0}}, &page);
    auto* whole = new ReadingLine({{"A", 3, 3}}, &page);
    page.show();
    EXPECT_FALSE(none->isVisible());
    EXPECT_FALSE(zero->isVisible());
    EXPECT_TRUE(whole->isVisible());
    EXPECT_EQ(whole->findChild<QLabel*>()->accessibleName(), QStringLiteral("Read all of your source"));
    EXPECT_FALSE(whole->interactive());
    EXPECT_TRUE(whole->findChildren<QToolButton*>().isEmpty());
    // One source read in part is enough to make the line interactive. The details then list the
    // fully read one too: 1 of 4 gives "about 25%", 2 of 2 gives "all of it", and an empty name
    // reads "A document".
    ReadingLine partly({{"Lease", 1, 4}, {"", 2, 2}});
    ASSERT_TRUE(partly.interactive());
    partly.show();
    partly.toggleDetails();
    EXPECT_TRUE(partly.showing());
    QStringList lines;
    // Collects every label under the line, so the exact comparison also proves that the summary
    // itself isn't a label here: in the interactive form it is the title of a button.
    for (auto* label : partly.findChildren<QLabel*>()) lines << label->text();
    EXPECT_EQ(lines, (QStringList{"Lease: about 25%", "A document: all of it"}));
    partly.toggleDetails();
    EXPECT_FALSE(partly.showing());
}

// However narrow the column it stands in, the line is never cut: the plain line wraps, the button's
// title ends in an ellipsis.
TEST(ReadingLines, WrapOrElideAtEveryWidth) {
    test::app();
    // The first reading is complete and gives the plain line, the second has a source read in part
    // and gives the button, so both forms go through every width.
    for (const std::vector<SourceRead>& reading :
         {std::vector<SourceRead>{{"Mietvertrag", 3, 3}}, std::vector<SourceRead>{{"A", 1, 4}, {"B", 2, 2}}}) {
        // The receipt's summary is what an uncut line has to show. It is optional, and the
        // dereference relies on both readings here having one.
        const QString full = QString::fromStdString(*ReadingReceipt::summary(reading));
        QWidget column;
        auto* line = new ReadingLine(reading, &column);
        column.resize(600, 200);
        column.show();
        for (const int width : {600, 160, 90}) {
            // The plain line needs more height as it gets narrower, so its height is asked for at
            // each width. A widget whose height doesn't depend on its width answers with -1 and
            // gets 40 pixels instead.
            line->setGeometry(0, 0, width, line->heightForWidth(width) > 0 ? line->heightForWidth(width) : 40);
            QApplication::processEvents();
            QString shown;
            // Checks what is really painted, not the text property, which would stay complete even
            // if the drawing were clipped. The wrapped pieces are joined with spaces to compare
            // them with the summary.
            for (const test::DrawnText& text : test::DrawnTexts::of(line)) {
                EXPECT_TRUE(text.whole()) << width << " px: \"" << text.text.toStdString() << "\" is cut";
                shown += (shown.isEmpty() ? QString() : QStringLiteral(" ")) + text.text;
            }
            if (line->interactive()) {
                // Without its ellipsis, what the button shows must be the beginning of the
                // summary, so an elision in the middle or a different text fails.
                const QString kept = shown.endsWith(QChar(0x2026)) ? shown.chopped(1) : shown;
                EXPECT_TRUE(shown == full || (shown.endsWith(QChar(0x2026)) && full.startsWith(kept)))
                    << width << " px: the button shows \"" << shown.toStdString() << "\"";
            } else {
                EXPECT_EQ(shown.simplified(), full) << width << " px";
            }
        }
    }
}

class AnswerViewTest : public ChatLibraryTest {};

// Follows a citation from its link in the answer to the page: the link unfolds the sources and
// opens the card, the card looks up its quote in the library, and its button leaves a pending
// citation and calls the open callback.
TEST_F(AnswerViewTest, ACitationLinkOpensItsCardAndViewDocumentJumpsToThePage) {
    const std::int64_t lease = addSaved("lease.pdf", "# Lease\n\nThe rent is 900 a month, due on the first.");
    ChatModel& chat = makeModel();
    std::vector<Citation> citations;
    for (int n = 1; n <= 4; ++n) citations.push_back(cite(n, "Doc " + std::to_string(n)));
    // Only the fourth source points to a saved document and has a quote, so only its card has a
    // passage to find.
    citations[3].documentID = lease;
    citations[3].name = "lease.pdf";
    citations[3].quotes = std::vector<std::string>{"The rent is 900 a month"};
    std::vector<std::int64_t> opened;
    AnswerView view(turnOf("Rent is 900 [4], see [1][2][3] and [9].", citations), &chat,
                    [&](std::int64_t id) { opened.push_back(id); }, {}, {});
    view.resize(700, 400);
    view.show();
    EXPECT_FALSE(view.sourcesOpen()); // four sources start folded
    auto* text = view.findChild<QTextBrowser*>(QStringLiteral("ask.answer"));
    ASSERT_TRUE(text);
    // Anchors follow the order of the markers in the answer, not the order of the citations, and
    // [9] has none because it names no source.
    EXPECT_EQ(anchors(*text->document()),
              (QStringList{"quorrel-cite://4", "quorrel-cite://1", "quorrel-cite://2", "quorrel-cite://3"}));

    view.handleLink(QStringLiteral("quorrel-cite://4"));
    EXPECT_TRUE(view.sourcesOpen());
    ASSERT_TRUE(waitFor([&] { return view.shownCard() == 4; }));
    auto* card = view.findChild<CitationCard*>();
    ASSERT_TRUE(card);
    // The lookup runs off the GUI thread. Before it ends, the card doesn't know the page, so the
    // wait has to come before viewDocument().
    ASSERT_TRUE(waitFor([&] { return card->looked(); }, 5000));
    EXPECT_TRUE(card->found());
    // The pending citation is static and outlives a test. It is cleared here so that what is read
    // below can only come from this card, and again at the end so that no later test finds it.
    DocumentPageModel::pendingCitation().reset();
    card->viewDocument();
    EXPECT_EQ(opened, std::vector<std::int64_t>{lease});
    ASSERT_TRUE(DocumentPageModel::pendingCitation());
    EXPECT_EQ(DocumentPageModel::pendingCitation()->documentID, lease);
    // Pages count from 0, so this is the first page; the quote goes along as the text to find
    // there.
    EXPECT_EQ(DocumentPageModel::pendingCitation()->page, 0);
    EXPECT_EQ(DocumentPageModel::pendingCitation()->text, QStringLiteral("The rent is 900 a month"));
    ASSERT_TRUE(waitFor([&] { return !view.shownCard(); }));
    DocumentPageModel::pendingCitation().reset();
}

// A card's title keeps to its one line: a long name ends in "…" inside the card's 288 pixels, the
// whole name its tooltip, and a short one stands whole.
TEST_F(AnswerViewTest, ACardsLongTitleEndsInAnEllipsisInsideTheCard) {
    ChatModel& chat = makeModel();
    for (const std::string name : {"lease.pdf", "Sample – Larkspur Electric bill, September 2026.pdf"}) {
        SCOPED_TRACE(name);
        Citation citation = cite(1, name);
        citation.documentID = addSaved(name, "# Bill\n\nThe amount due is 84.12.");
        AnswerView view(turnOf("It says so [1].", {citation}), &chat, [](std::int64_t) {}, {}, {});
        view.show();
        view.findChild<SourceList*>()->toggleCard(1);
        auto* card = view.findChild<CitationCard*>();
        ASSERT_TRUE(card);
        ASSERT_TRUE(waitFor([&] { return card->looked() && card->isVisible(); }, 5000));
        ToneLabel* title = nullptr;
        // The title is found by its accessible name, which holds the whole file name even when the
        // drawn text is shortened.
        for (auto* label : card->findChildren<ToneLabel*>())
            if (label->accessibleName() == QString::fromStdString(name)) title = label;
        ASSERT_TRUE(title);
        const QString whole = QString::fromStdString(name);
        // Whether the name fits is measured in the title's own font, not assumed, so the checks
        // hold with any font: whole exactly if it fits, an ellipsis exactly if it doesn't.
        const bool fits = title->fontMetrics().horizontalAdvance(whole) <= title->contentsRect().width();
        EXPECT_EQ(title->text() == whole, fits) << title->text().toStdString();
        EXPECT_EQ(title->text().endsWith(QChar(0x2026)), !fits) << title->text().toStdString();
        EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), title->contentsRect().width())
            << title->text().toStdString();
        // QRect::right() is the last pixel inside the rectangle, one less than left plus width,
        // while the mapped point lies just past the title; hence the 1.
        EXPECT_LE(title->mapTo(card, QPoint(title->width(), 0)).x(), card->contentsRect().right() + 1);
    }
}

TEST_F(AnswerViewTest, APassageNoPageHoldsOpensTheFirstPageWithNothingToFind) {
    const std::int64_t lease = addSaved("lease.pdf", "# Lease\n\nThe rent is 900 a month.");
    ChatModel& chat = makeModel();
    Citation citation = cite(1, "lease.pdf");
    citation.documentID = lease;
    // The document exists but holds no such words, so the lookup ends normally without a page.
    // That is different from a lookup still running, when the button is disabled.
    citation.quotes = std::vector<std::string>{"Words that stand on no page of it whatsoever"};
    std::vector<std::int64_t> opened;
    AnswerView view(turnOf("It says so [1].", {citation}), &chat, [&](std::int64_t id) { opened.push_back(id); }, {},
                    {});
    view.show();
    EXPECT_TRUE(view.sourcesOpen() || view.findChild<SourceList*>()->isVisible());
    view.findChild<SourceList*>()->toggleCard(1);
    auto* card = view.findChild<CitationCard*>();
    ASSERT_TRUE(card);
    auto* viewButton = card->findChild<QPushButton*>(QStringLiteral("ask.viewDocument"));
    ASSERT_TRUE(viewButton);
    EXPECT_FALSE(viewButton->isEnabled()); // not before the page is known
    ASSERT_TRUE(waitFor([&] { return card->looked(); }, 5000));
    EXPECT_TRUE(viewButton->isEnabled());
    EXPECT_FALSE(card->found());
    // isHidden() asks for the label's own state; isVisible() would also depend on whether its
    // parents are on the screen.
    EXPECT_FALSE(card->findChild<QLabel*>(QStringLiteral("ask.passageNotFound"))->isHidden());
    viewButton->click();
    ASSERT_TRUE(DocumentPageModel::pendingCitation());
    EXPECT_EQ(DocumentPageModel::pendingCitation()->page, 0);
    // A page without a text to find: the document still opens, at page 0, and isn't asked to look
    // for words it doesn't have.
    EXPECT_FALSE(DocumentPageModel::pendingCitation()->text);
    DocumentPageModel::pendingCitation().reset();
    ASSERT_TRUE(waitFor([&] { return !view.shownCard(); }));

    // The same row twice closes its card.
    view.findChild<SourceList*>()->toggleCard(1);
    // No wait for the lookup comes between the two toggles, so closing must not depend on its
    // having ended.
    view.findChild<SourceList*>()->toggleCard(1);
    EXPECT_FALSE(view.shownCard());
}

// A quote the reading took from a table shows its words, each row on a line of its own, not the
// table's bars and rules: the card opened by a click on its source reads as the page does.
TEST_F(AnswerViewTest, AQuoteFromATableShowsItsTextWithoutTheBars) {
    const std::int64_t bill =
        addSaved("bill.pdf", "# Water bill\n\n| Item | Amount |\n|---|---:|\n| Late fee | $25.00 |");
    ChatModel& chat = makeModel();
    Citation citation = cite(1, "bill.pdf");
    citation.documentID = bill;
    // A quote may come in several pieces, here one for each line of the table. The rule line has
    // to vanish, the bold marks go, and the cells of a row are joined with a middle dot.
    citation.quotes = std::vector<std::string>{"| Item | Amount |", "|:---|---:|", "| **Late fee** | $25.00 |"};
    AnswerView view(turnOf("A late fee of $25.00 [1].", {citation}), &chat, [](std::int64_t) {}, {}, {});
    view.resize(700, 500);
    view.show();
    QPushButton* row = nullptr;
    // The row is found by the label a screen reader gets, "Source 1: bill.pdf", then clicked with
    // the mouse, so the button's own connection is tested as well.
    for (QPushButton* button : view.findChildren<QPushButton*>())
        if (button->accessibleName().startsWith(QStringLiteral("Source 1"))) row = button;
    ASSERT_TRUE(row);
    ASSERT_TRUE(waitFor([&] { return row->isVisible(); }));
    QTest::mouseClick(row, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return view.shownCard() == 1; }));
    auto* card = view.findChild<CitationCard*>();
    ASSERT_TRUE(card);
    ASSERT_TRUE(waitFor([&] { return card->looked(); }, 5000));
    QLabel* label = card->findChild<QLabel*>(QStringLiteral("ask.passage"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QStringLiteral("Item \u00B7 Amount\nLate fee \u00B7 $25.00"));
    for (const char* cases : {"# Heading", "A line with no marks", "| one |"})
        EXPECT_FALSE(CitationCard::passageText(QString::fromUtf8(cases)).contains(QLatin1Char('|'))) << cases;
    // A passage with a table row keeps its line breaks, also around the text before and after it.
    // The next check has no table, so its heading and sentence run together on one line.
    EXPECT_EQ(CitationCard::passageText(QStringLiteral("Charges:\n| Late fee | $25.00 |\nPay by May")),
              QStringLiteral("Charges:\nLate fee \u00B7 $25.00\nPay by May"));
    EXPECT_EQ(CitationCard::passageText(QStringLiteral("## Charges\nThe fee is **due** now")),
              QStringLiteral("Charges The fee is due now"));
}

// The quote is drawn whole at every length in both appearances: its last line never cut at its
// foot. The words have no descenders, so that only a line cut short puts ink in its last rows.
TEST_F(AnswerViewTest, TheQuoteIsDrawnWholeAtEveryLength) {
    const QStringList words = QStringLiteral("The rent is 900.00 a month due on the first of each month at the office "
                                             "in Bremen and the sum of 1800.00 is held at the bank until the lease "
                                             "ends in March")
                                  .split(QLatin1Char(' '));
    ChatModel& chat = makeModel();
    for (const AppAppearance look : {AppAppearance::light, AppAppearance::dark}) {
        AppAppearances::apply(look);
        // Steps of three words, from 6 to 33, move the end of the quote across the line and onto
        // further lines. The longest has 148 characters, so the limit of 150 never shortens it.
        for (qsizetype count = 6; count <= words.size(); count += 3) {
            const QString quote = words.mid(0, count).join(QLatin1Char(' '));
            const std::string name =
                "lease-" + std::to_string(static_cast<int>(look)) + "-" + std::to_string(count) + ".pdf";
            Citation citation = cite(1, name);
            citation.documentID = addSaved(name, "# Lease\n\n" + quote.toStdString() + ".");
            citation.quotes = std::vector<std::string>{quote.toStdString()};
            AnswerView view(turnOf("It says so [1].", {citation}), &chat, [](std::int64_t) {}, {}, {});
            view.resize(700, 500);
            view.show();
            view.findChild<SourceList*>()->toggleCard(1);
            auto* card = view.findChild<CitationCard*>();
            ASSERT_TRUE(card);
            ASSERT_TRUE(waitFor([&] { return card->looked(); }, 60000)) << "no lookup of " << count << " words";
            QLabel* label = card->findChild<QLabel*>(QStringLiteral("ask.passage"));
            ASSERT_TRUE(label);
            // The label gets its text when the lookup ends, but its new height only with a later
            // layout. Grabbing the card before that would show a cut line that is merely not laid
            // out yet.
            ASSERT_TRUE(waitFor([&] {
                return label->isVisible() && label->height() >= label->heightForWidth(label->width());
            })) << count
                << " words: the label is " << label->height() << " px for " << label->heightForWidth(label->width());
            const QImage image = card->grab().toImage();
            const QRect area(label->mapTo(card, QPoint(0, 0)), label->size());
            // The background is taken from the label's bottom right corner in the same picture, so
            // the comparison works in both the light and the dark appearance.
            const QColor background = image.pixelColor(area.right(), area.bottom());
            int inked = 0;
            for (int y = area.bottom() - 1; y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    const int difference =
                        std::max({std::abs(c.red() - background.red()), std::abs(c.green() - background.green()),
                                  std::abs(c.blue() - background.blue())});
                    // Only a clear difference in one of the three colour channels counts as ink;
                    // slight variations in shade stay below 80.
                    if (difference > 80) ++inked;
                }
            EXPECT_EQ(inked, 0) << count << " words in " << (look == AppAppearance::dark ? "dark" : "light")
                                << ": a line of \"" << label->text().toStdString() << "\" is cut at its foot";
        }
    }
    // The appearance is shared by the whole application, so it is set back for the tests that
    // follow.
    AppAppearances::apply(AppAppearance::light);
}

// A source whose section path is longer than the pane is elided at the right inside it, and
// shown whole again once the pane has room; the view never asks for more width than the pane.
TEST_F(AnswerViewTest, ALongSourceLineStaysInsideThePane) {
    ChatModel& chat = makeModel();
    const std::string section = "Total due $1,250.00 > Payment terms and the bank account to pay into, with the "
                                "reference to quote on the transfer and the date it is due by";
    AnswerView view(turnOf("1,250.00 [1]", {cite(1, "invoice-2041.pdf", section)}), &chat, [](std::int64_t) {}, {}, {});
    // A row's button shows the source number, three spaces and then the row text; this is the full
    // title to come back to once there is room.
    const QString whole = QStringLiteral("1   ") + SourceList::rowText(cite(1, "invoice-2041.pdf", section));
    for (const int width : {420, 600}) {
        view.resize(width, 400);
        view.show();
        auto* row = view.findChild<QPushButton*>(QStringLiteral("ask.source1"));
        ASSERT_TRUE(row);
        ASSERT_TRUE(waitFor([&] { return row->isVisible() && view.width() == width; }))
            << "visible " << row->isVisible() << ", the view " << view.width() << " px wide, at least "
            << view.minimumSizeHint().width();
        ASSERT_TRUE(waitFor([&] { return row->mapTo(&view, QPoint(row->width(), 0)).x() <= width; }))
            << "the row ends at " << row->mapTo(&view, QPoint(row->width(), 0)).x() << " in a pane of " << width;
        // The long title must not raise the view's minimum width, or the pane could no longer be
        // made this narrow.
        EXPECT_LE(view.minimumSizeHint().width(), width);
        EXPECT_TRUE(row->text().endsWith(QChar(0x2026))) << row->text().toStdString();
        EXPECT_LE(row->fontMetrics().horizontalAdvance(row->text()), row->width());
    }
    view.resize(1600, 400);
    auto* row = view.findChild<QPushButton*>(QStringLiteral("ask.source1"));
    EXPECT_TRUE(waitFor([&] { return row->text() == whole; })) << row->text().toStdString();
}

TEST_F(AnswerViewTest, CopyShowsCopiedAndTheSearchOfferAsksAgain) {
    ChatModel& chat = makeModel();
    // The offer asks again through the model, so the model needs a real turn first; the view then
    // gets a copy of it with only the answer replaced.
    ASSERT_TRUE(askAndWait(QStringLiteral("Hello")));
    ChatTurn turn = chat.turns().back();
    turn.answer = "I answered without your documents. Turn on Search documents to use them.";
    AnswerView view(turn, &chat, {}, {}, {});
    view.copyAnswer();
    EXPECT_TRUE(view.copied());
    EXPECT_TRUE(view.offersSearch());
    auto* offer = view.findChild<QPushButton*>(QStringLiteral("ask.searchOffer"));
    ASSERT_TRUE(offer);
    // The spy is set up before the click, so an answer that ends quickly can't be missed.
    QSignalSpy ended(&chat, &ChatModel::answerEnded);
    offer->click();
    EXPECT_TRUE(chat.searchesDocuments());
    ASSERT_TRUE(ended.wait(10000));
    // Asking again adds a turn after the first one instead of replacing it, and the new one is
    // marked as searched.
    EXPECT_EQ(chat.turns().size(), 2u);
    EXPECT_TRUE(chat.turns().back().wasSearched());
}

} // namespace
} // namespace qor::test
