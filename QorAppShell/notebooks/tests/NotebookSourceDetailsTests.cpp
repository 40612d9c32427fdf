// A source's details: the excerpt around the searched words with its marks, the facts from the
// row, and the panel reading a real library, also once it is locked.

#include "appearance/AppStyle.h"
#include "guitesting/ChatTestSupport.h"
#include "guitesting/TestSupport.h"
#include "notebooks/NotebookSourceDetails.h"
#include "theme/Theme.h"

#include <store/documents/DocumentStore.h>
#include <store/documents/LibraryRowStore.h>

#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>

namespace qor::test {
namespace {

using Excerpt = NotebookSourceDetails::Excerpt;

// The words are looked for inside longer ones and case aside, so "tax" marks the start of "Taxes";
// the notebook's find rule, by contrast, takes whole words. Marks are pairs of start and length
// counted in the finished excerpt, after white space is collapsed and any leading "…" is added.
TEST(NotebookSourceDetailsExcerpt, CentresOnTheEarliestWordAndMarksEveryOccurrence) {
    const QString filler = QString(100, QLatin1Char('a'));
    struct Case {
        QString text;
        QStringList words;
        // Empty when there is nothing to show: the words are not in the text, or the text is
        // blank.
        std::optional<Excerpt> made;
    };
    // The limit of 200 leaves out the "…", so 200 characters stay whole and 201 become 200 and the
    // sign. With a word, the excerpt starts 80 characters before it: "Miete" is at 101 after the
    // filler, so the cut falls at 21 and leaves 79 letters and a space. The "…" in front moves the
    // mark to 81. That text is cut at the front although its 106 characters would fit.
    const Case cases[] = {
        {QString(200, QLatin1Char('x')), {}, Excerpt{QString(200, QLatin1Char('x')), {}}},
        {QString(201, QLatin1Char('x')), {}, Excerpt{QString(200, QLatin1Char('x')) + QStringLiteral("…"), {}}},
        {QStringLiteral("Rent\n\n  is   900 €"), {}, Excerpt{QStringLiteral("Rent is 900 €"), {}}},
        {QStringLiteral("Taxes and INVOICE, invoice"),
         {QStringLiteral("tax"), QStringLiteral("invoice")},
         Excerpt{QStringLiteral("Taxes and INVOICE, invoice"), {{0, 3}, {10, 7}, {19, 7}}}},
        {filler + QStringLiteral(" Miete"),
         {QStringLiteral("miete")},
         Excerpt{QStringLiteral("…") + QString(79, QLatin1Char('a')) + QStringLiteral(" Miete"), {{81, 5}}}},
        {QStringLiteral("Kaution"), {QStringLiteral("miete")}, std::nullopt},
        {QStringLiteral("   "), {}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NotebookSourceDetails::excerpt(c.text, c.words), c.made) << c.text.toStdString();

    // 300 characters before the word: 80 of them, the word, and no more than 200 in all.
    const auto far = NotebookSourceDetails::excerpt(QString(300, QLatin1Char('b')) + QStringLiteral(" tax ") +
                                                        QString(300, QLatin1Char('c')),
                                                    {QStringLiteral("tax")});
    // The result is optional, and the checks below read through it, so an empty one has to end the
    // test here.
    ASSERT_TRUE(far);
    EXPECT_TRUE(far->text.startsWith(QStringLiteral("…")));
    EXPECT_TRUE(far->text.endsWith(QStringLiteral("…")));
    // 200 characters of text and one "…" at either end. The word is at 301, so the text runs from
    // 221: 79 letters, a space, "tax", a space and 116 letters.
    EXPECT_EQ(far->text.size(), 202);
    // Marks count in the plain text, so "tax" is at 6 in "a <b> tax" even though escaping makes
    // the text before it longer. Escaping first and marking by the same numbers afterwards would
    // put the bold tags in the wrong place.
    EXPECT_EQ(NotebookSourceDetails::html({QStringLiteral("a <b> tax"), {{6, 3}}}),
              QStringLiteral("a &lt;b&gt; <b>tax</b>"));
}

// The four facts come in a fixed order: type, pages, due day, expiry. An unreadable due day keeps
// its line with a dash, an unknown kind of expiry still reads "Expires", and the total in JPY adds
// no line.
TEST(NotebookSourceDetailsFacts, OnlyWhatTheRowHasAndUnreadableDaysAsDashes) {
    LibraryRow row;
    row.type = "utility bill";
    row.pages = 3;
    row.dueDate = "not a day";
    row.expiresAt = "2026-05-01";
    row.expiresKind = "something new";
    row.totalCents = 1234;
    row.currency = "JPY";
    const QStringList facts = NotebookSourceDetails::facts(row);
    // Stops the test on a wrong count, since the lines below index up to 3.
    ASSERT_EQ(facts.size(), 4);
    EXPECT_EQ(facts[0], QStringLiteral("Utility Bill"));
    EXPECT_EQ(facts[1], QStringLiteral("3 pages"));
    EXPECT_EQ(facts[2], QStringLiteral("Due —"));
    EXPECT_TRUE(facts[3].startsWith(QStringLiteral("Expires ")));
}

// The empty body gives these tests a suite name of their own over the set-up of ChatLibraryTest.
class NotebookSourceDetailsTest : public ChatLibraryTest {};

TEST_F(NotebookSourceDetailsTest, ReadsTheTextAndSaysSoWhenTheLibraryIsLocked) {
    const std::int64_t id = addSaved("Mietvertrag", "Die Miete beträgt 900 € im Monat.\n\nKaution: 2700 €");
    LibraryRow row;
    // The panel is built from a library row, not from an id, so the row is looked up by the id
    // just saved. Without a match the row stays default-made, and the text checked below would not
    // be found.
    for (const LibraryRow& each : store->rows().libraryRows())
        if (each.id == id) row = each;
    // The searched words come with spaces around them and in lower case; the excerpt must still
    // mark "Kaution" as the document spells it. The paragraph break in the text becomes one space.
    NotebookSourceDetails shown(store, row, QStringLiteral(" kaution "), {});
    // The text is read in the background: before loaded() the label does not yet hold the excerpt.
    ASSERT_TRUE(waitFor([&] { return shown.loaded(); }, 5000));
    EXPECT_EQ(shown.stateLabel()->text(), QStringLiteral("Die Miete beträgt 900 € im Monat. <b>Kaution</b>: 2700 €"));

    // The spy has to exist before the close is asked for. Its wait() counts signals that arrive
    // while it runs, so the test relies on the closing to finish after closeLibrary() has
    // returned.
    QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
    AppTasks::shared().closeLibrary();
    ASSERT_TRUE(closed.wait(60000));
    // The same store and row as before, so the closed library is what makes the difference.
    // loaded() turns true after a failed read too; it means the reading is over, not that it went
    // well.
    NotebookSourceDetails locked(store, row, QString(), {});
    ASSERT_TRUE(waitFor([&] { return locked.loaded(); }, 5000));
    EXPECT_EQ(locked.stateLabel()->text(), QStringLiteral("The details couldn't be loaded."));
    // The library was closed through the shared AppTasks, so it is opened again before the fixture
    // is torn down.
    AppTasks::shared().openLibrary(store);
}

// A document read as Markdown shows its table as a person reads it, not as pipes and rules.
TEST_F(NotebookSourceDetailsTest, ShowsATableAsRowsOfNamedCells) {
    // The rule under the header goes, the link keeps its label and the code its content. The row
    // after the blank line still takes its names from the header above: "Item: Total, Quantity:
    // 12". The opening heading is not part of the excerpt, though readable() by itself keeps a
    // heading's words.
    const std::int64_t id = addSaved("Lieferschein", "# Delivery **note**\n\n| Item | Quantity |\n|---|:---:|\n"
                                                     "| Widget | 2 |\n| [Bolt](https://example.com) | `10` |\n\n"
                                                     "| Total | 12 |\n\nThanks.");
    LibraryRow row;
    for (const LibraryRow& each : store->rows().libraryRows())
        if (each.id == id) row = each;
    // "bolt" is found within the link's label, so the search runs over the readable text and the
    // mark cannot fall inside an address.
    NotebookSourceDetails shown(store, row, QStringLiteral("bolt"), {});
    ASSERT_TRUE(waitFor([&] { return shown.loaded(); }, 5000));
    EXPECT_EQ(shown.stateLabel()->text(),
              QStringLiteral("Item: Widget, Quantity: 2; Item: <b>Bolt</b>, Quantity: 10; Item: Total, Quantity: 12 "
                             "Thanks."));
    // Pictures are saved just when the variable names a folder; an ordinary run skips this block
    // and stays in the appearance it had.
    if (const QString folder = qEnvironmentVariable("QOR_SCREENSHOTS"); !folder.isEmpty()) {
        for (const AppAppearance appearance : {AppAppearance::light, AppAppearance::dark}) {
            AppAppearances::apply(appearance);
            // The panel is never shown here, so it is given the size of its contents before it is
            // drawn into a picture.
            shown.adjustSize();
            shown.grab().save(
                folder + QStringLiteral("/source-details-table") +
                (appearance == AppAppearance::dark ? QStringLiteral("-dark.png") : QStringLiteral(".png")));
        }
        // The appearance belongs to the whole application, so the loop's last one, dark, must not
        // stay for the tests that follow.
        AppAppearances::apply(AppAppearance::light);
    }
    // Headings and emphasis lose their marks; a lone row is its cells.
    EXPECT_EQ(NotebookSourceDetails::readable(QStringLiteral("## Rent **due**\n| March | 900 € |\n- __paid__")),
              QStringLiteral("Rent due\nMarch, 900 €\npaid"));
}

// The panel's texts, made in light, take each switch of appearance.
TEST_F(NotebookSourceDetailsTest, ItsTextsTakeEachAppearance) {
    // Sets the starting point, whatever appearance an earlier test left behind, so that the first
    // switch is a real change.
    AppAppearances::apply(AppAppearance::light);
    const std::int64_t id = addSaved("Mietvertrag", "Die Miete beträgt 900 € im Monat.");
    LibraryRow row;
    for (const LibraryRow& each : store->rows().libraryRows())
        if (each.id == id) row = each;
    NotebookSourceDetails shown(store, row, QString(), {});
    ASSERT_TRUE(waitFor([&] { return shown.loaded(); }, 5000));
    // A saved document without a card has no summary: the line is given one to be seen.
    auto* summary = shown.findChild<QLabel*>(QStringLiteral("notebook.sourceSummary"));
    ASSERT_NE(summary, nullptr);
    summary->setText(QStringLiteral("Miete 900 € im Monat"));
    summary->show();
    // The colours are handed over as functions, not values: Theme answers for the current
    // appearance, so the wanted colour has to be asked for again after a switch.
    expectSheetsFollowEachSwitch({
        ThemedSheet::drawn("the excerpt", shown.stateLabel(), &Theme::mutedForeground),
        ThemedSheet::drawn("the summary", summary, &Theme::foreground),
    });
}

// Each wrapped line of the panel has the height its text needs at the panel's width once the
// details are in, the header's name and facts too.
TEST_F(NotebookSourceDetailsTest, EachLineOfThePanelHasTheHeightItsTextNeeds) {
    // Twelve sentences, over 800 characters, stand on either side of the searched word. The
    // excerpt is therefore cut at both ends and has its full length, enough to wrap in the panel.
    QString words;
    for (int i = 0; i < 12; ++i)
        words += QStringLiteral("Die Nebenkosten für Heizung und Wasser werden jährlich abgerechnet. ");
    const std::int64_t id = addSaved("Nebenkostenabrechnung der Wohnung am Stadtpark für das Jahr 2024",
                                     (words + QStringLiteral("Kaution: 2700 €. ") + words).toStdString());
    LibraryRow row;
    for (const LibraryRow& each : store->rows().libraryRows())
        if (each.id == id) row = each;
    // The panel is opened from an anchor inside a shown window, as in use, because heights are
    // only meaningful once the layout has given the labels their real width.
    QWidget window;
    window.resize(900, 600);
    auto* anchor = new QWidget(&window);
    anchor->setGeometry(600, 100, 24, 24);
    window.show();
    auto* panel = NotebookSourceDetails::popOver(anchor, store, row, QStringLiteral("kaution"), {});
    ASSERT_TRUE(waitFor([&] { return panel->loaded(); }, 5000));
    // Filling in the details can leave layout requests waiting in the event queue; they have to
    // run before heights are measured.
    QApplication::processEvents();
    // Counts the labels really measured. Without it the test would pass on a panel where the
    // filter below skips everything.
    int checked = 0;
    for (const QLabel* label : panel->findChildren<QLabel*>()) {
        // A label that is hidden, empty or does not wrap has no wrapped height to compare.
        if (!label->isVisible() || !label->wordWrap() || label->text().isEmpty()) continue;
        ++checked;
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().left(40).toStdString();
    }
    EXPECT_GE(checked, 2);
    panel->close();
}

} // namespace
} // namespace qor::test
