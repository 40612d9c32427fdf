// The anomalies page and the possible-assets list on a real library: chips and filters, dismissing
// and restoring with undo and redo, a dismissal after the library is opened again, and candidates
// set aside.

#include "accounting/findings/AnomaliesPage.h"
#include "guitesting/BooksPagesTestSupport.h"
#include "accounting/ledgerkit/LedgerTable.h"
#include "accounting/findings/PossibleAssetsList.h"
#include "states/QueryError.h"

#include <bank/BankCSV.h>
#include <database/LibraryDatabase.h>
#include <store/books/BankLineStore.h>
#include <store/money/CategoryStore.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QUndoStack>

namespace qor {
namespace {

using Kind = LedgerAnomaly::Kind;

// Hardware Store's fourth charge is unusual, Gas Station charged twice one day, a bank fee.
const char* const statement = "Date,Description,Amount\n"
                              "2025-01-05,Hardware Store,-10.00\n"
                              "2025-01-12,Hardware Store,-10.00\n"
                              "2025-01-19,Hardware Store,-10.00\n"
                              "2025-02-02,Hardware Store,-95.00\n"
                              "2025-02-03,Gas Station 0815,-15.00\n"
                              "2025-02-03,Gas Station 0815,-15.00\n"
                              "2025-02-04,Overdraft fee,-35.00\n"
                              "2025-02-05,Salary,2500.00\n";

// Gives each test a main window that owns an undo stack, on top of the library the base class sets
// up. The stack is there before a page is put in the window, because pages register their steps on
// the stack of the window they are in.
class FindingsPageTest : public test::BooksPageTest {
protected:
    void SetUp() override {
        BooksPageTest::SetUp();
        window = std::make_unique<QMainWindow>();
        // Owned by the window, so this plain pointer dangles once the window is reset; a test that
        // makes a second window has to make a second stack with it.
        undo = new QUndoStack(window.get());
        window->resize(1300, 900);
    }
    void TearDown() override {
        // The window takes its page and the undo steps with it, so they are gone before the base
        // class takes down what it set up.
        window.reset();
        BooksPageTest::TearDown();
    }
    static void closeLibrary() {
        // QSignalSpy::wait() counts just the signals that arrive while it waits. The helper
        // therefore relies on the close ending through the event loop, not inside closeLibrary().
        QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
        AppTasks::shared().closeLibrary();
        ASSERT_TRUE(closed.wait(60000));
    }
    // The same library opened again, as after a restart.
    void reopen() {
        // Copied before the store is dropped, since the path comes from it. The database lies
        // beside this folder, hence parent_path() below.
        const std::filesystem::path files = store->filesDirectory();
        store.reset();
        // Both keys have to equal the ones the library was made with, or the reopened store
        // couldn't read what was written before.
        SymmetricKey filesKey{};
        filesKey.fill(7);
        store = std::make_shared<ImportStore>(
            std::make_shared<LibraryDatabase>(files.parent_path() / "library.db", DatabaseKey(32, 9)), files, filesKey);
        // From here the tests' own store pointer and the application's open library are the same
        // object again, so a check on the store sees what a page wrote.
        LibraryLock::shared().open(store);
    }
    // The column numbers 0, 1 and 2 follow the header Date,Description,Amount that the texts in
    // these tests begin with.
    void importLines(const char* text) {
        store->bankLines().importBankCSV(text, BankCSV::columns(0, 1, 2), byCode["1000"]);
    }
    // Puts a new page in the window and returns it after its first load. The spy is connected
    // before the page is shown, so a load that begins with the showing can't be missed. The window
    // owns the page; documents it asks to open are collected in the fixture's list.
    AnomaliesPage* showPage() {
        auto* page = new AnomaliesPage([this](std::int64_t id) { opened.push_back(id); });
        QSignalSpy loaded(page, &AnomaliesPage::loadFinished);
        window->setCentralWidget(page);
        window->show();
        EXPECT_TRUE(loaded.wait(10000));
        return page;
    }
    // Runs an action and returns after the next load ends. The ASSERT leaves only this helper, so
    // after a timeout the test still goes on, marked as failed.
    static void waitLoad(AnomaliesPage* page, const std::function<void()>& action) {
        QSignalSpy loaded(page, &AnomaliesPage::loadFinished);
        action();
        ASSERT_TRUE(loaded.wait(10000));
    }
    // Takes each count from the end of the chip's accessible name: whatever follows the last space
    // is read as a number, and text that isn't one gives 0. The result keeps the chips' order: all
    // open findings, unusual, duplicate, new recurring, fee.
    static std::vector<std::int64_t> counts(AnomaliesPage* page) {
        std::vector<std::int64_t> shown;
        for (QAbstractButton* chip : page->chips()) {
            const QString name = chip->accessibleName();
            shown.push_back(name.mid(name.lastIndexOf(' ') + 1).toLongLong());
        }
        return shown;
    }
    static QStringList emptyTexts(AnomaliesPage* page) {
        QStringList texts;
        // Without the empty view the list stays empty, so a check for a text fails plainly instead
        // of reading through a null pointer.
        if (auto* empty = page->findChild<QWidget*>(QStringLiteral("anomalies.empty")))
            for (QLabel* label : empty->findChildren<QLabel*>()) texts << label->text();
        return texts;
    }
    static std::vector<Kind> kinds(const std::vector<LedgerAnomaly>& findings) {
        std::vector<Kind> shown;
        for (const LedgerAnomaly& finding : findings) shown.push_back(finding.kind);
        return shown;
    }

    std::unique_ptr<QMainWindow> window;
    QUndoStack* undo = nullptr;
    std::vector<std::int64_t> opened;
};

// The comparison with five zeros also pins the number of chips: the total and one for each of four
// kinds.
TEST_F(FindingsPageTest, EmptyLibraryCountsNothingAndSaysSo) {
    AnomaliesPage* page = showPage();
    EXPECT_EQ(counts(page), std::vector<std::int64_t>(5, 0));
    EXPECT_TRUE(emptyTexts(page).contains(QStringLiteral("Nothing looks unusual")));
    page->setStatus(QStringLiteral("Dismissed"));
    EXPECT_TRUE(emptyTexts(page).contains(QStringLiteral("Findings you dismiss show here.")));
}

TEST_F(FindingsPageTest, ChipsCountOpenFindingsAndFilterByKind) {
    importLines(statement);
    AnomaliesPage* page = showPage();
    // Newest first: the fee of 4 February, the double charge of the 3rd, the unusual amount of the
    // 2nd. The salary and the three ordinary charges give no finding.
    EXPECT_EQ(kinds(page->listed()), (std::vector<Kind>{Kind::fee, Kind::duplicate, Kind::unusual}));
    // The first number is the sum of the others: 1 + 1 + 0 + 1 = 3. The two Gas Station lines make
    // one finding, not two.
    EXPECT_EQ(counts(page), (std::vector<std::int64_t>{3, 1, 1, 0, 1}));
    EXPECT_EQ(page->table()->model()->rowCount(), 3);
    // 95.00 against the usual 10.00 is 9.5, and the text is expected to say 9, so the factor is
    // cut down and not rounded up.
    EXPECT_EQ(page->listed()[2].reason, "9\u00D7 the usual $10.00 for this payee");
    EXPECT_EQ(page->listed()[1].reason, "Charged 2 times the same day");

    page->toggleKind(Kind::duplicate);
    EXPECT_EQ(kinds(page->listed()), std::vector<Kind>{Kind::duplicate});
    // The chip of the active kind offers to clear the filter, while the others offer to switch to
    // theirs.
    EXPECT_EQ(page->chips()[2]->toolTip(), QStringLiteral("Show every kind"));
    EXPECT_EQ(page->chips()[1]->toolTip(), QStringLiteral("Show only unusual amount"));
    // A click on another kind's chip replaces the filter, so only one kind is active at a time;
    // the second click on the same chip clears it.
    page->chips()[4]->click();
    EXPECT_EQ(kinds(page->listed()), std::vector<Kind>{Kind::fee});
    page->chips()[4]->click();
    EXPECT_EQ(page->kind(), std::nullopt);
    // No finding has this kind, so the filter alone empties the list, and the text is the same as
    // for a library without findings.
    page->toggleKind(Kind::newRecurring);
    EXPECT_TRUE(page->listed().empty());
    EXPECT_TRUE(emptyTexts(page).contains(QStringLiteral("Nothing looks unusual")));
    page->setStatus(QStringLiteral("Dismissed"));
    page->chips()[0]->click();
    EXPECT_EQ(page->kind(), std::nullopt);
    EXPECT_EQ(page->status(), QStringLiteral("Dismissed")) << "the Open chip leaves the dismissed view";
    // The chips go on counting open findings while the dismissed ones are listed.
    EXPECT_EQ(counts(page), (std::vector<std::int64_t>{3, 1, 1, 0, 1}));
}

// However narrow the window, every chip stays whole within it, wrapping onto more lines.
TEST_F(FindingsPageTest, EveryChipStaysInSightInANarrowWindow) {
    importLines(statement);
    AnomaliesPage* page = showPage();
    // The wide window comes last because the check after the loop needs the chips laid out at
    // 1300.
    for (int width : {760, 520, 1300}) {
        window->resize(width, 900);
        // Lets the layout that follows the resize run before positions are measured.
        QApplication::processEvents();
        for (QAbstractButton* chip : page->chips()) {
            // Chip positions are relative to their parent, so they are brought into window
            // coordinates before being compared with the window's rectangle.
            const QRect shown(chip->mapTo(window.get(), QPoint(0, 0)), chip->size());
            EXPECT_TRUE(chip->isVisible());
            EXPECT_TRUE(window->rect().contains(shown)) << width << " px: " << chip->accessibleName().toStdString()
                                                        << " at " << shown.x() << "+" << shown.width();
            // Being inside the window isn't enough: a chip squeezed below its size hint would cut
            // its text.
            EXPECT_GE(chip->width(), chip->sizeHint().width());
        }
    }
    EXPECT_EQ(page->chips().front()->y(), page->chips().back()->y()) << "a wide window holds them on one line";
}

TEST_F(FindingsPageTest, DismissRestoreUndoAndRedo) {
    importLines(statement);
    AnomaliesPage* page = showPage();
    // A copy, because the dismissal loads the list anew and the finding is needed after that.
    const LedgerAnomaly fee = page->listed()[0];
    waitLoad(page, [&] { page->setDismissed(fee, true, true); });
    EXPECT_EQ(store->categories().dismissedAnomalyKeys(), std::set<std::string>{fee.id()});
    // The total falls from 3 to 2 and the fee count from 1 to 0; the other kinds keep theirs.
    EXPECT_EQ(counts(page), (std::vector<std::int64_t>{2, 1, 1, 0, 0}));
    ASSERT_EQ(undo->count(), 1);
    EXPECT_EQ(undo->undoText(), QStringLiteral("Dismiss Anomaly"));
    page->setStatus(QStringLiteral("Dismissed"));
    EXPECT_EQ(page->listed(), std::vector<LedgerAnomaly>{fee});

    waitLoad(page, [&] { undo->undo(); });
    EXPECT_TRUE(store->categories().dismissedAnomalyKeys().empty());
    EXPECT_TRUE(page->listed().empty());
    waitLoad(page, [&] { undo->redo(); });
    EXPECT_EQ(page->listed(), std::vector<LedgerAnomaly>{fee});
    EXPECT_EQ(undo->count(), 1) << "undo and redo register nothing of their own";

    // Restoring by hand is a step of its own with its own name, unlike undoing the dismissal,
    // which goes back along the existing step.
    waitLoad(page, [&] { page->setDismissed(fee, false, true); });
    EXPECT_EQ(undo->undoText(), QStringLiteral("Restore Anomaly"));
    EXPECT_TRUE(store->categories().dismissedAnomalyKeys().empty());

    page->openRow(QString::fromStdString(fee.id()));
    EXPECT_TRUE(opened.empty()) << "a bank line has no document";

    // QMainWindow hides the old central widget at once but deletes it only later from the event
    // loop. The stack is checked straight away, so it has to be emptied by the hiding, without
    // waiting for the page's destructor.
    window->setCentralWidget(new QWidget);
    EXPECT_EQ(undo->count(), 0) << "leaving the page leaves nothing to undo";
}

TEST_F(FindingsPageTest, ADismissalOutlivesTheLibraryClosing) {
    importLines(statement);
    AnomaliesPage* page = showPage();
    const LedgerAnomaly duplicate = page->listed()[1];
    waitLoad(page, [&] { page->setDismissed(duplicate, true, true); });
    // The page is gone before the library closes, so what the second page shows can only come from
    // what was stored.
    window.reset();

    closeLibrary();
    reopen();

    window = std::make_unique<QMainWindow>();
    undo = new QUndoStack(window.get());
    page = showPage();
    // One of the three findings is dismissed, which leaves 2 open.
    EXPECT_EQ(counts(page)[0], 2);
    page->setStatus(QStringLiteral("Dismissed"));
    EXPECT_EQ(page->listed(), std::vector<LedgerAnomaly>{duplicate});
}

TEST_F(FindingsPageTest, AFailedDismissalChangesNothing) {
    importLines(statement);
    AnomaliesPage* page = showPage();
    const LedgerAnomaly fee = page->listed()[0];
    // The page stays on screen with its loaded findings while the library closes under it, so
    // storing the dismissal has to fail.
    closeLibrary();
    page->setDismissed(fee, true, true);
    // The failure is told in an alert and not by a load, so the test polls for that widget instead
    // of waiting for loadFinished.
    ASSERT_TRUE(test::waitFor([&] { return window->findChild<QWidget*>(QStringLiteral("ledgerAlert")) != nullptr; }));
    EXPECT_EQ(undo->count(), 0);
    EXPECT_EQ(counts(page)[0], 3);

    // A locked library shows the failure panel; the findings come back once a load succeeds.
    waitLoad(page, [&] { page->reload(); });
    auto* failure = page->findChild<QueryError*>();
    ASSERT_NE(failure, nullptr);
    EXPECT_TRUE(failure->isVisible());
    EXPECT_FALSE(page->table()->isVisible());
    reopen();
    // The page recovers through its own retry button; reopening the library alone isn't taken as
    // enough.
    waitLoad(page, [&] { failure->retryButton()->click(); });
    EXPECT_FALSE(failure->isVisible());
    EXPECT_TRUE(page->table()->isVisible());
    EXPECT_EQ(page->listed().size(), 3u);
}

// The three amounts stand around the limit: 2500.00 and 3000.00 become candidates, 2499.99 does
// not. Landlord is both the later and the larger of the two, so its first place doesn't tell which
// of them decides the order.
TEST_F(FindingsPageTest, PossibleAssetsSetAsideWithUndo) {
    importLines("Date,Description,Amount\n"
                "2025-03-01,Computer Shop,-2500.00\n"
                "2025-03-02,Landlord,-3000.00\n"
                "2025-03-03,Cafe,-2499.99\n");
    std::vector<std::string> added;
    auto* list = new PossibleAssetsList([&](const LedgerPossibleAsset& c) { added.push_back(c.id); },
                                        [&](std::int64_t id) { opened.push_back(id); });
    QSignalSpy loaded(list, &PossibleAssetsList::loadFinished);
    window->setCentralWidget(list);
    window->show();
    ASSERT_TRUE(loaded.wait(10000));
    ASSERT_EQ(list->candidates().size(), 2u);
    EXPECT_EQ(list->candidates()[0].name, "Landlord");
    EXPECT_TRUE(list->isVisible());

    // findChild returns one matching button, here that of the first candidate. Adding only calls
    // the given function; the list itself stays as it is.
    list->findChild<QAbstractButton*>(QStringLiteral("possibleAssets.add"))->click();
    EXPECT_EQ(added, std::vector<std::string>{list->candidates()[0].id});
    // Copied because the reload after the dismissal replaces the candidates, and the id is needed
    // for the key below.
    const LedgerPossibleAsset landlord = list->candidates()[0];
    // One spy serves the three waits that follow, as each wait() needs a further signal and isn't
    // met by an earlier one.
    QSignalSpy reloaded(list, &PossibleAssetsList::loadFinished);
    list->findChild<QAbstractButton*>(QStringLiteral("possibleAssets.dismiss"))->click();
    ASSERT_TRUE(reloaded.wait(10000));
    // Candidates set aside share the store of dismissed anomalies; the prefix tells the two sorts
    // of key apart.
    EXPECT_EQ(store->categories().dismissedAnomalyKeys(), std::set<std::string>{"asset|" + landlord.id});
    ASSERT_EQ(list->candidates().size(), 1u);
    EXPECT_EQ(undo->undoText(), QStringLiteral("Not an Asset"));
    undo->undo();
    ASSERT_TRUE(reloaded.wait(10000));
    EXPECT_EQ(list->candidates().size(), 2u);
    EXPECT_TRUE(store->categories().dismissedAnomalyKeys().empty());
    undo->redo();
    ASSERT_TRUE(reloaded.wait(10000));
    EXPECT_EQ(list->candidates().size(), 1u);
}

} // namespace
} // namespace qor
