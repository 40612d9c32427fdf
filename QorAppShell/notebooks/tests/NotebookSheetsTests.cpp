// The add-sources sheet over a real library (words, leave-out words, ticks that survive a search,
// the status line, the search by meaning) and the report and table sheets' confirm rules.

#include "guitesting/ChatTestSupport.h"
#include "notebooks/NotebookAddSources.h"
#include "notebooks/NotebookSheets.h"

#include <search/LibrarySearch.h>
#include <search/VectorIndex.h>
#include <store/documents/DocumentStore.h>

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace qor::test {
namespace {

TEST(NotebookAddSourcesLine, SaysTheRoomLeftWhatWontFitAndWhatIsStillBeingRead) {
    using Found = NotebookAddSources::Found;
    struct Case {
        // False means that nothing is typed, and the line then opens with the documents ticked
        // beforehand, or with the sort order if there are none, in place of the match counts.
        bool typed;
        Found found;
        long long fromDocuments, present, ticked;
        bool searching;
        std::optional<QString> note;
        QString line;
    };
    const QString noModels = QStringLiteral("matching words only: searching by meaning needs the AI models");
    // Found holds, in order, the matches by words, those added by meaning, and the documents still
    // being read. Room is 100 less those present: with 98 present and 5 ticked, 2 fit and 3 won't.
    // With 120 present the room stays at 0 and does not become -20, so the single ticked one won't
    // fit.
    const Case cases[] = {
        {false,
         {},
         2,
         10,
         2,
         false,
         {},
         QStringLiteral("2 checked on the Documents page are ticked · room for 90 more of 100")},
        {false, {}, 0, 10, 0, false, {}, QStringLiteral("Newest first · room for 90 more of 100")},
        {true,
         {3, 2, 0},
         0,
         98,
         5,
         false,
         {},
         QStringLiteral("3 match the words · 2 more found by meaning · room for 2 more of 100, so 3 ticked won't fit")},
        {true,
         {0, 0, 2},
         0,
         0,
         0,
         false,
         noModels,
         QStringLiteral("0 match the words · room for 100 more of 100 · 2 more are still being read and can be added "
                        "once done · ") +
             noModels},
        {true,
         {1, 0, 1},
         0,
         120,
         1,
         true,
         {},
         QStringLiteral(
             "1 matches the words · room for 0 more of 100, so 1 ticked won't fit · searching by meaning… · 1 "
             "more is still being read and can be added once it's done")},
    };
    // The wording follows the counts, so both forms are covered: 3 match but 1 matches, 2 more are
    // still being read but 1 more is.
    for (const Case& c : cases)
        EXPECT_EQ(
            NotebookAddSources::summary(c.typed, c.found, c.fromDocuments, c.present, c.ticked, c.searching, c.note),
            c.line);
    // Marks that apply together share one pair of brackets, and a row without marks gets an empty
    // suffix with no stray space.
    EXPECT_EQ(NotebookAddSources::rowSuffix(true, true, false), QStringLiteral(" (in this notebook, possible copy)"));
    EXPECT_EQ(NotebookAddSources::rowSuffix(false, false, true), QStringLiteral(" (closest)"));
    EXPECT_EQ(NotebookAddSources::rowSuffix(false, false, false), QString());
}

// Shows the sheet over the library of ChatLibraryTest. open waits for the first read, while
// shownBeforeRead returns earlier for checks on the loading state. What the sheet hands over on
// confirming ends up in added.
class NotebookAddSourcesTest : public ChatLibraryTest {
protected:
    void TearDown() override {
        // The sheet holds the store, so it goes before the base takes the library down.
        sheet.reset();
        ChatLibraryTest::TearDown();
    }
    NotebookAddSources& open(std::set<std::int64_t> present, std::set<std::int64_t> fromDocuments,
                             const QString& query = {}, std::optional<LibrarySearch> search = {}) {
        shownBeforeRead(std::move(present), std::move(fromDocuments), query, std::move(search));
        settle();
        return *sheet;
    }
    // The sheet as it is shown, before the library's answer has come back.
    NotebookAddSources& shownBeforeRead(std::set<std::int64_t> present, std::set<std::int64_t> fromDocuments,
                                        const QString& query = {}, std::optional<LibrarySearch> search = {}) {
        NotebookAddSources::Given given;
        given.store = store;
        given.search = std::move(search);
        given.present = std::move(present);
        given.fromDocuments = std::move(fromDocuments);
        given.query = query;
        // A query stands for a sheet opened from an answer's question, and that way of opening
        // also leaves the notebook's own documents out of the list.
        given.findingMore = !query.isEmpty();
        given.add = [this](const std::vector<std::int64_t>& ids) { added = ids; };
        // With no parent widget the pointer is the sheet's only owner. A second call builds the
        // new sheet first and then destroys the old one, so references from an earlier call no
        // longer hold.
        sheet = std::make_unique<NotebookAddSources>(std::move(given), nullptr);
        sheet->show();
        return *sheet;
    }
    void settle() {
        // Tests call this right after typing and then read the rows. That works only if running is
        // already true during the pause before a search, not just during the search itself.
        ASSERT_TRUE(waitFor([this] { return !sheet->running(); }, 5000));
    }
    QStringList shownNames() const {
        QStringList names;
        for (const LibraryRow& row : sheet->shownRows()) names << QString::fromStdString(row.displayName());
        return names;
    }

    std::unique_ptr<NotebookAddSources> sheet;
    std::vector<std::int64_t> added;
};

TEST_F(NotebookAddSourcesTest, WordsNarrowAfterAPauseLeaveOutWordsAndTicksStayOnTop) {
    const std::int64_t tax = addSaved("Tax return 2023", "Einkommensteuer 2023, Erstattung 412 €");
    const std::int64_t taxes = addSaved("Taxes 2024", "Steuerbescheid");
    const std::int64_t lease = addSaved("Lease Café Müller", "Miete 900 €");
    const std::int64_t old = addSaved("Old tax letter", "Mahnung");
    // The letter counts as in the notebook already, and the lease as checked on the Documents
    // page, so it starts out ticked.
    NotebookAddSources& shown = open({old}, {lease});
    // The ticked one first, then the newest.
    ASSERT_EQ(shownNames().size(), 4);
    EXPECT_EQ(shownNames().front(), QStringLiteral("Lease Café Müller"));
    // Room is 100 less the one document present. The ticked lease is not taken off as well, so the
    // line says 99 and not 98.
    EXPECT_EQ(shown.statusLine()->text(),
              QStringLiteral("1 checked on the Documents page is ticked · room for 99 more of 100"));
    EXPECT_EQ(shown.actionButton()->text(), QStringLiteral("Add 1"));

    QElapsedTimer typed;
    // Started before the text is set, so the time measured includes the whole pause. A search
    // begun at the keystroke itself could answer sooner and fail the check below.
    typed.start();
    shown.searchField()->setText(QStringLiteral("tax"));
    // This is the plural wording, so the wait ends for any number of matches except one, which
    // would read "matches the words".
    ASSERT_TRUE(waitFor([&] { return shown.statusLine()->text().contains(QStringLiteral("match the words")); }, 5000));
    EXPECT_GE(typed.elapsed(), NotebookAddSources::pauseMilliseconds);
    settle();
    EXPECT_TRUE(shownNames().contains(QStringLiteral("Lease Café Müller"))); // ticked, so still listed
    EXPECT_TRUE(shownNames().contains(QStringLiteral("Tax return 2023")));
    // This sheet was opened without a LibrarySearch, so it has no search by meaning and says so at
    // the end of the line.
    EXPECT_TRUE(shown.statusLine()->text().endsWith(
        QStringLiteral("matching words only: searching by meaning needs the AI models")));

    // Leaving out a whole word: "tax" takes out "Tax return 2023", never "Taxes 2024".
    shown.searchField()->clear();
    shown.leaveOutField()->setText(QStringLiteral("tax"));
    settle();
    EXPECT_FALSE(shownNames().contains(QStringLiteral("Tax return 2023")));
    EXPECT_TRUE(shownNames().contains(QStringLiteral("Taxes 2024")));
    // A leave-out word alone already counts as typed, so the line gives match counts. No wanted
    // word is there to match, hence 0, although the remaining documents are still listed.
    EXPECT_TRUE(shown.statusLine()->text().startsWith(QStringLiteral("0 match the words")));
    // A plus word keeps what also carries it.
    shown.searchField()->setText(QStringLiteral("+2023"));
    settle();
    EXPECT_TRUE(shownNames().contains(QStringLiteral("Tax return 2023")));

    // A document already in the notebook can't be ticked; Select All ticks the others.
    shown.leaveOutField()->clear();
    shown.searchField()->clear();
    settle();
    // The lease is ticked already. With some rows still unticked the call ticks the rest and keeps
    // that tick.
    shown.toggleAll();
    std::vector<std::int64_t> ticked = shown.tickedIDs();
    // The order of the ticks is not part of the check. The expected ids are written in the order
    // of saving, which is taken to be rising.
    std::sort(ticked.begin(), ticked.end());
    EXPECT_EQ(ticked, (std::vector<std::int64_t>{tax, taxes, lease}));
    shown.confirmSheet();
    EXPECT_EQ(added.size(), 3u);
}

TEST_F(NotebookAddSourcesTest, FindingMoreLeavesOutTheNotebooksOwnAndSaysWhenNothingMatches) {
    const std::int64_t lease = addSaved("Lease Café Müller", "Miete 900 €");
    addSaved("Lease renewal", "Verlängerung");
    NotebookAddSources& shown = open({lease}, {}, QStringLiteral("lease"));
    // The lease matches the word too, but it is in the notebook already. A sheet opened without a
    // question would list it, as the test above does with its old letter.
    EXPECT_EQ(shownNames(), QStringList{QStringLiteral("Lease renewal")});
    // Nothing is ticked, so there is nothing to add.
    EXPECT_FALSE(shown.actionButton()->isEnabled());
    shown.searchField()->setText(QStringLiteral("zzzz"));
    settle();
    EXPECT_TRUE(shownNames().isEmpty());
    // With no rows the list widget itself is hidden, not shown empty.
    EXPECT_EQ(shown.findChild<QListWidget*>()->isVisible(), false);
}

TEST_F(NotebookAddSourcesTest, SaysItIsLoadingUntilTheLibraryIsRead) {
    addSaved("Lease renewal", "Verlängerung");
    // Runs once for each way of opening the sheet, from the sources pane without words and from an
    // answer with its question.
    for (const QString& query : {QString(), QStringLiteral("lease")}) {
        SCOPED_TRACE(query.toStdString());
        NotebookAddSources& shown = shownBeforeRead({}, {}, query);
        // An empty list here read as a library without documents, for as long as a large one takes.
        QStringList visible;
        // Looks at visible labels only, since a hidden one could carry the loading text without
        // anyone seeing it.
        for (const QLabel* label : shown.findChildren<QLabel*>())
            if (label->isVisible()) visible << label->text();
        EXPECT_TRUE(visible.contains(QStringLiteral("Loading documents…"))) << visible.join(u'|').toStdString();
        EXPECT_FALSE(shown.results()->isVisible());
        EXPECT_EQ(shown.statusLine()->text(), QStringLiteral("room for 100 more of 100"));
        settle();
        EXPECT_TRUE(shown.results()->isVisible());
        EXPECT_EQ(shownNames(), QStringList{QStringLiteral("Lease renewal")});
    }
}

// Rent and "Miete" share a meaning the words don't show; tax is the other one.
std::vector<float> meaningOf(const std::string& text) {
    // Case folding lets capitals match, and words are looked for inside longer ones, so
    // "Einkommensteuer" counts as tax.
    const QString folded = QString::fromStdString(text).toCaseFolded();
    const auto has = [&](std::initializer_list<const char*> words) {
        return std::any_of(words.begin(), words.end(),
                           [&](const char* w) { return folded.contains(QLatin1String(w)); });
    };
    // The query "rent" and the contract with "Miete" both become (1, 0, 0.1) and so point the same
    // way, while the tax document becomes (0, 1, 0.1), almost at a right angle to them. The
    // constant 0.1 keeps a text with none of these words from having a vector of length zero.
    return {has({"rent", "miete", "lease"}) ? 1.0f : 0.0f, has({"tax", "steuer"}) ? 1.0f : 0.0f, 0.1f};
}

TEST_F(NotebookAddSourcesTest, MeaningAddsWhatTheWordsMissAndAFailedSearchKeepsTheWordMatches) {
    addSaved("Einkommensteuer 2023", "Erstattung 412 €");
    addSaved("Vertrag Café Müller", "Miete 900 € im Monat");
    bool failing = false;
    LibrarySearch search;
    search.store = store;
    search.vectors = std::make_shared<VectorIndex>();
    // Captures failing by reference, so setting it later changes how the search behaves inside the
    // sheet already open.
    search.embed = [&failing](const std::vector<std::string>& texts) {
        if (failing) throw std::runtime_error("embed: the service went away");
        std::vector<std::vector<float>> vectors;
        for (const std::string& text : texts) vectors.push_back(meaningOf(text));
        return vectors;
    };
    NotebookAddSources& shown = open({}, {}, {}, search);

    shown.searchField()->setText(QStringLiteral("rent"));
    ASSERT_TRUE(waitFor([&] { return shown.statusLine()->text().contains(QStringLiteral("found by meaning")); }, 5000));
    settle();
    // Neither document contains "rent", so the words find nothing and the contract can only have
    // come from the vectors.
    EXPECT_TRUE(shown.statusLine()->text().startsWith(QStringLiteral("0 match the words · ")));
    ASSERT_FALSE(shownNames().isEmpty());
    EXPECT_EQ(shownNames().front(), QStringLiteral("Vertrag Café Müller")); // nearest in meaning first
    // A picture is written only when QOR_SHOTS names a folder; the checks do not depend on it.
    if (!qEnvironmentVariableIsEmpty("QOR_SHOTS"))
        shown.grab().save(
            QDir(qEnvironmentVariable("QOR_SHOTS")).filePath(QStringLiteral("notebooks-add-by-meaning.png")));

    failing = true;
    // "lease" has the same vector as "rent", so a working embed would find the contract again.
    // That nothing is found by meaning now comes from the exception, which the sheet turns into a
    // note on the status line.
    shown.searchField()->setText(QStringLiteral("lease"));
    ASSERT_TRUE(
        waitFor([&] { return shown.statusLine()->text().contains(QStringLiteral("matching words only: ")); }, 5000));
    EXPECT_FALSE(shown.statusLine()->text().contains(QStringLiteral("found by meaning")));
}

TEST(NotebookSheets, ReportInstructionsAreNeededOnlyForACustomReport) {
    // Stays empty until the sheet calls back, which tells a confirmed sheet from one that is still
    // open.
    std::optional<std::pair<NotebookStudio::ReportFormat, QString>> made;
    ReportSheet sheet([&](NotebookStudio::ReportFormat format, const QString& text) { made.emplace(format, text); },
                      nullptr);
    sheet.show();
    // The format chosen at the start is not the custom one, so the button works with no
    // instructions typed.
    EXPECT_TRUE(sheet.actionButton()->isEnabled());
    EXPECT_EQ(sheet.actionButton()->toolTip(), QStringLiteral("Write Report (Ctrl+Return)"));
    sheet.choose(NotebookStudio::ReportFormat::custom);
    EXPECT_FALSE(sheet.actionButton()->isEnabled());
    EXPECT_EQ(sheet.caption()->text(), QStringLiteral("Instructions"));
    // Return types a line break; Ctrl+Return confirms with the text as typed.
    sheet.instructions()->setFocus();
    QTest::keyClicks(sheet.instructions(), QStringLiteral("  Was schulde ich?"));
    QTest::keyClick(sheet.instructions(), Qt::Key_Return);
    EXPECT_FALSE(made);
    QTest::keyClick(sheet.instructions(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->first, NotebookStudio::ReportFormat::custom);
    // The leading spaces and the line break typed with Return arrive as they are; the sheet does
    // not trim them.
    EXPECT_EQ(made->second, QStringLiteral("  Was schulde ich?\n"));
}

TEST(NotebookSheets, ATableIsMadeWithAnEmptyDescriptionAndCancelMakesNothing) {
    std::optional<QString> made;
    {
        TableSheet sheet([&](const QString& text) { made = text; }, nullptr);
        sheet.show();
        QTest::keyClick(&sheet, Qt::Key_Escape);
        EXPECT_FALSE(made);
    }
    TableSheet sheet([&](const QString& text) { made = text; }, nullptr);
    sheet.show();
    sheet.actionButton()->click();
    // An empty optional is not equal to an empty string, so this passes only if the sheet really
    // called back with a blank description.
    EXPECT_EQ(made, QString());
}

} // namespace
} // namespace qor::test
