// The journal on a real library: pages newest first, filters, reversal, the export byte for byte,
// and the entry dialog's notes and saves.

#include "appcore/AppTasks.h"
#include "guitesting/BooksPagesTestSupport.h"
#include "guitesting/LongWrite.h"
#include "accounting/books/JournalEntriesPage.h"
#include "accounting/books/LedgerEntryDialog.h"
#include "accounting/ledgerkit/LedgerEntryRow.h"
#include "accounting/ledgerkit/PopupSelect.h"
#include "accounting/ledgerkit/LedgerTable.h"
#include "appcore/LedgerText.h"
#include "appcore/LibraryLock.h"
#include "guitesting/DrawnTexts.h"
#include "guitesting/TestSupport.h"

#include <base/HomeCurrency.h>
#include <store/ImportStore.h>
#include <store/books/ChartOfAccountsStore.h>
#include <store/books/JournalStore.h>
#include <database/LibraryDatabase.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace qor {
namespace {

// Fixture for the tests below. Entries go straight into the store that the base fixture provides,
// while the page reads them back in loads that finish later through the event loop. A test
// therefore changes something, waits for loadFinished, and only then looks at the page.
class JournalTest : public test::BooksPageTest {
protected:
    void TearDown() override {
        // The page goes first, while everything the base fixture is about to take down still
        // stands.
        page.reset();
        BooksPageTest::TearDown();
    }
    // Posts a balanced entry and returns its id: the same cents as a debit on 6110 and a credit on
    // 1000. The default of 1250 cents is 12.50.
    std::int64_t post(const std::string& date, const std::string& memo, std::int64_t cents = 1250) {
        return store->journal().postEntry(date, memo, {{byCode["6110"], cents, 0}, {byCode["1000"], 0, cents}});
    }
    void showPage() {
        page = std::make_unique<JournalEntriesPage>([this](std::int64_t id) { opened.push_back(id); });
        // The spy is connected before show(), so a load that starts on showing cannot finish
        // unheard. A failed ASSERT in this helper leaves only the helper; the calling test runs
        // on.
        QSignalSpy loaded(page.get(), &JournalEntriesPage::loadFinished);
        page->resize(1200, 800);
        page->show();
        ASSERT_TRUE(loaded.wait(10000));
        // Widgets handed to deleteLater() are destroyed here, so a later findChild by name cannot
        // return one left from before the load.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Runs the action and waits for the load it causes. wait() counts only signals that arrive
    // while it runs, so the action must lead to a load that ends later in the event loop; a
    // loadFinished emitted inside the action itself would let the wait time out.
    void waitLoad(const std::function<void()>& action) {
        QSignalSpy loaded(page.get(), &JournalEntriesPage::loadFinished);
        action();
        ASSERT_TRUE(loaded.wait(10000));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Ids in the order the page holds them. It dereferences journal(), so call it only after a
    // load has filled the page.
    std::vector<std::int64_t> shownIDs() const {
        std::vector<std::int64_t> ids;
        for (const JournalEntry& entry : page->journal()->page.entries) ids.push_back(entry.id);
        return ids;
    }

    std::unique_ptr<JournalEntriesPage> page;
    std::vector<std::int64_t> opened;
};

TEST_F(JournalTest, PagesHoldFiftyNewestFirstAndFilterByState) {
    std::vector<std::int64_t> ids;
    // Odd i falls on the 10th and even i on the 9th. Of i = 0 to 50, the last on the later day is
    // 49, so ids[49] leads that day although ids[50] is the higher id.
    for (int i = 0; i < 51; ++i) ids.push_back(post(i % 2 ? "2026-01-10" : "2026-01-09", "Rent " + std::to_string(i)));
    const std::int64_t reversal = store->journal().reverseEntry(ids[0], "2026-02-01");

    // The arguments are the state filter, the page size and the offset. With no filter both counts
    // are 52: the 51 rents and the reversal.
    const JournalPage first = store->journal().journalPage(std::nullopt, 50, 0);
    EXPECT_EQ(first.matching, 52);
    EXPECT_EQ(first.all, 52);
    ASSERT_EQ(first.entries.size(), 50u);
    EXPECT_EQ(first.entries[0].id, reversal);
    EXPECT_EQ(first.entries[1].id, ids[49]) << "the later day first, then the higher id";
    EXPECT_EQ(first.entries[1].date, "2026-01-10");
    EXPECT_EQ(store->journal().journalPage(std::nullopt, 50, 50).entries.size(), 2u);
    // True selects entries that have been reversed, which is ids[0] alone. The entry doing the
    // reversing counts as not reversed, so the opposite filter finds 52 - 1 = 51. The count in all
    // ignores the filter.
    const JournalPage reversed = store->journal().journalPage(true, 50, 0);
    EXPECT_EQ(reversed.matching, 1);
    EXPECT_EQ(reversed.all, 52);
    ASSERT_EQ(reversed.entries.size(), 1u);
    EXPECT_EQ(reversed.entries[0].id, ids[0]);
    EXPECT_EQ(store->journal().journalPage(false, 50, 0).matching, 51);

    // Pages count from 0 and hold 50 entries: 50 entries still end on page 0 and the 51st opens
    // page 1. An empty journal has page 0 as its last, not -1.
    for (const auto& [matching, last] : std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {50, 0}, {51, 1}, {101, 2}})
        EXPECT_EQ(JournalEntriesPage::lastPage(matching), last) << matching;

    showPage();
    EXPECT_EQ(shownIDs().size(), 50u);
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("journal.export"))->isVisibleTo(page.get()));
    // The 52 entries fill pages 0 and 1, so asking for page 2 has to land on page 1 with the
    // remaining two.
    waitLoad([&] { page->setPage(2); });
    EXPECT_EQ(page->page(), 1) << "a page past the end moves to the last page that holds entries";
    EXPECT_EQ(shownIDs().size(), 2u);
    // Page 1 would be past the end of the single reversed entry, so a new filter starts again at
    // page 0.
    waitLoad([&] { page->setStatus(QStringLiteral("Reversed")); });
    EXPECT_EQ(page->page(), 0);
    EXPECT_EQ(shownIDs(), std::vector<std::int64_t>{ids[0]});
}

TEST_F(JournalTest, NarrowWindowKeepsEveryRowInView) {
    post("2026-01-10", "Insurance for the whole of next year, paid in one go to the broker");
    post("2026-01-11", "Rent");
    showPage();
    page->resize(760, 800);
    // A new width changes where memos wrap, which changes row heights and then the table's own
    // height. Several rounds of events let these steps follow one another before anything is
    // measured.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    LedgerTable* table = page->table();
    int rows = 0;
    for (int r = 0; r < table->model()->rowCount(); ++r) rows += table->rowHeight(r);
    // Row 1 is the insurance entry: Rent is dated a day later and takes row 0.
    EXPECT_GT(table->rowHeight(1), 48) << "the long memo wraps";
    // A viewport at least as tall as the sum of the row heights leaves no row hidden inside the
    // table.
    EXPECT_GE(table->viewport()->height(), rows);
}

// In the room an 820-wide window leaves beside the sidebar the page stays inside the window and
// the table scrolls its columns sideways instead.
TEST_F(JournalTest, ANarrowWindowHoldsThePageAndTheTableScrollsSideways) {
    post("2026-01-10", "Rent");
    showPage();
    page->resize(560, 800);
    LedgerTable* table = page->table();
    ASSERT_TRUE(test::waitFor([&] { return table->width() <= 560; }, 5000))
        << "the table is " << table->width() << " wide in a page of " << page->width();
    // A layout does not shrink a widget below its minimum, so a larger hint here would push the
    // page wider than the window's room.
    EXPECT_LE(page->minimumSizeHint().width(), 560);
    // The table's right edge is mapped into the page's coordinates, since the table's width alone
    // says nothing about where it starts.
    EXPECT_LE(table->mapTo(page.get(), QPoint(table->width(), 0)).x(), page->width());
    EXPECT_GT(table->horizontalScrollBar()->maximum(), 0) << "every column can still be reached";
}

// An 820-wide window folds its sidebar and gives the page that width: the columns give up the room
// their contents leave before the table scrolls, so each row's actions stay in view and take a click.
TEST_F(JournalTest, InAnEightHundredTwentyWindowEachRowsActionsStayInView) {
    // The amounts grow from 12.50 to 10,012.50 and 20,012.50, so the money columns need real width
    // while the actions still have to fit.
    for (int i = 0; i < 3; ++i)
        post("2026-01-1" + std::to_string(i), "Rent for the flat above the bakery", 1250 + i * 1000000);
    showPage();
    page->resize(820, 800);
    LedgerTable* table = page->table();
    // Names the entries whose actions are missing or not wholly inside the table's viewport; an
    // empty list means all fit. geometry() is in the parent's coordinates, so the comparison
    // relies on the actions being children of the viewport. A missing widget is reported at -1.
    const auto outside = [&] {
        QStringList out;
        for (const JournalEntry& entry : page->journal()->page.entries) {
            auto* actions = page->findChild<QWidget*>(QStringLiteral("journal.actions.%1").arg(entry.id));
            if (!actions || !table->viewport()->rect().contains(actions->geometry()))
                out << QStringLiteral("%1 at %2-%3")
                           .arg(entry.id)
                           .arg(actions ? actions->x() : -1)
                           .arg(actions ? actions->geometry().right() : -1);
        }
        return out;
    };
    // The list is built anew on each poll, because the columns may settle some time after the
    // resize.
    ASSERT_TRUE(test::waitFor([&] { return table->width() <= 820 && outside().isEmpty(); }, 5000))
        << "outside a viewport of " << table->viewport()->width() << ": " << outside().join(u' ').toStdString();
    EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0);
    auto* actions =
        page->findChild<QWidget*>(QStringLiteral("journal.actions.%1").arg(page->journal()->page.entries.front().id));
    auto* reverse = actions->findChild<QWidget*>(QStringLiteral("journal.reverse"));
    ASSERT_TRUE(reverse);
    QTest::mouseClick(reverse, Qt::LeftButton);
    // The click only asks. The confirmation appears later, so it is looked up again on each poll,
    // and the test closes it without confirming.
    QWidget* asked = nullptr;
    ASSERT_TRUE(test::waitFor(
        [&] {
            asked = page->findChild<QWidget*>(QStringLiteral("journal.reverseConfirm"));
            return asked && asked->isVisible();
        },
        5000));
    asked->close();
}

// Scrolled to the end, the last row lies whole inside the table and inside the page's visible part,
// in the room an 820-wide window leaves and at the page's usual size: rows that wrap, an entry
// opened to its lines, and at the narrow width the sideways scroll bar under the rows.
TEST_F(JournalTest, TheLastRowLiesWholeInViewScrolledToTheEnd) {
    // Every third entry, from i = 0, has the long memo. That includes the oldest one, which sorts
    // last, so the row under test wraps as well as being opened below.
    for (int i = 0; i < 14; ++i)
        post("2026-01-" + std::to_string(10 + i),
             i % 3 ? "Rent" : "Insurance for the whole of next year, paid in one go to the broker");
    showPage();
    page->toggle(page->journal()->page.entries.back().id);
    LedgerTable* table = page->table();
    QScrollArea* scroll = nullptr;
    // The page's own scroll area is known by its property, so another QScrollArea among the
    // children is not taken for it.
    for (auto* area : page->findChildren<QScrollArea*>())
        if (area->property("pageScroll").toBool()) scroll = area;
    ASSERT_NE(scroll, nullptr);
    // One page goes through both sizes, so the second round also proves that the layout recovers
    // from the narrow one.
    for (const QSize size : {QSize(560, 700), QSize(1200, 800)}) {
        page->resize(size);
        QRect seen, inTable, visible;
        const bool whole = test::waitFor(
            [&] {
                // The scroll range grows as rows get their final heights, so each poll moves to
                // the current end again instead of once before the wait.
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                const int last = table->model()->rowCount() - 1;
                const QRect cell = table->visualRect(table->model()->index(last, 0));
                // The rectangle takes its height from the row and its width from the viewport. At
                // 560 the columns may run wider than the view, and a rectangle of their width
                // would fail for a reason this test does not ask about.
                seen = QRect(0, cell.top(), table->viewport()->width(), cell.height());
                inTable = table->viewport()->rect();
                // The row must fit twice: in the table's viewport, and, after this mapping, in the
                // part of the page that is scrolled into view.
                const QPoint top = table->viewport()->mapTo(scroll->viewport(), seen.topLeft());
                visible = QRect(top, seen.size());
                return inTable.contains(seen) && scroll->viewport()->rect().contains(visible);
            },
            5000);
        EXPECT_TRUE(whole) << size.width() << " wide: the last row " << seen.top() << "-" << seen.bottom()
                           << " in a table viewport of " << inTable.height() << ", at " << visible.top() << "-"
                           << visible.bottom() << " of the page's " << scroll->viewport()->height()
                           << " visible; sideways bar shown " << table->horizontalScrollBar()->isVisible();
    }
}

TEST_F(JournalTest, EmptyJournalOffersANewEntryAndNoExport) {
    showPage();
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("journal.export"))->isVisibleTo(page.get()));
    // Collects the texts of the labels under the empty state, or an empty list when that widget is
    // absent, so a missing state fails the checks instead of crashing them.
    auto emptyTitle = [&] {
        QStringList texts;
        if (auto* empty = page->findChild<QWidget*>(QStringLiteral("journal.empty")))
            for (QLabel* label : empty->findChildren<QLabel*>()) texts << label->text();
        return texts;
    };
    EXPECT_TRUE(emptyTitle().contains(QStringLiteral("No journal entries yet")));
    post("2026-01-10", "Rent");
    waitLoad([&] { page->setStatus(QStringLiteral("Reversed")); });
    EXPECT_TRUE(emptyTitle().contains(QStringLiteral("No reversed entries")));
    EXPECT_TRUE(emptyTitle().contains(QStringLiteral("Choose All to see every entry.")));
    // Export depends on the journal holding entries at all, not on the filter matching some: here
    // one entry exists and none is shown.
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("journal.export"))->isVisibleTo(page.get()));
}

TEST_F(JournalTest, ReversalIsDatedTodayAndLeavesNoSecondReverse) {
    const std::int64_t rent = post("2026-01-10", "Rent");
    showPage();
    page->toggle(rent);
    EXPECT_TRUE(page->isExpanded(rent));
    // Opening an entry shows its lines without adding to the entries, so the count stays 1.
    EXPECT_EQ(page->journal()->page.entries.size(), 1u);
    EXPECT_EQ(JournalEntriesPage::reverseMessage(page->journal()->page.entries[0]),
              QStringLiteral("A new entry dated today cancels this one, and this one is marked Reversed. Both stay "
                             "in your books."));
    QSignalSpy done(page.get(), &JournalEntriesPage::reversed);
    page->reverse(page->journal()->page.entries[0]);
    ASSERT_TRUE(done.wait(60000));
    // The action is empty because the reload follows the reversal by itself; only its end has to
    // be awaited.
    waitLoad([] {});
    ASSERT_EQ(page->journal()->page.entries.size(), 2u);
    // The reversal has the later date and so comes first; the rent moves to index 1. The reference
    // points into the loaded page and must not be used after another load.
    const JournalEntry& reversal = page->journal()->page.entries[0];
    EXPECT_EQ(QString::fromStdString(reversal.date), QDate::currentDate().toString(Qt::ISODate));
    EXPECT_TRUE(page->isExpanded(rent)) << "an open entry stays open across reloads";
    // Neither side of the pair offers Reverse: not the entry that was reversed, nor the one that
    // reversed it.
    for (const JournalEntry& entry : page->journal()->page.entries) {
        auto* actions = page->findChild<QWidget*>(QStringLiteral("journal.actions.%1").arg(entry.id));
        ASSERT_TRUE(actions);
        EXPECT_FALSE(actions->findChild<QWidget*>(QStringLiteral("journal.reverse"))) << entry.id;
    }

    // A refusal leaves the page as it was.
    QSignalSpy loaded(page.get(), &JournalEntriesPage::loadFinished);
    // Index 1 is the rent, already reversed. The wait below expects silence, so a passing run
    // spends its full 700 ms there.
    page->reverse(page->journal()->page.entries[1]);
    EXPECT_FALSE(loaded.wait(700));
    EXPECT_EQ(store->journal().journalPage(std::nullopt, 50, 0).all, 2);
}

// The journal loads while a long write holds the library lane; a reversal asked for meanwhile is
// stored behind it and then shows, and the export beside another long write holds both entries.
TEST_F(JournalTest, LoadsAndExportsBesideALongWriteAndShowsAReversalStoredBehindIt) {
    const std::int64_t rent = post("2026-01-10", "Rent");
    // Held by pointer so that reset() can end the write at a chosen moment, after the reversal has
    // been asked for.
    auto write = std::make_unique<test::LongWrite>();
    ASSERT_TRUE(write->holds());
    // This load must finish while the write is still held, which shows that reading does not queue
    // behind it.
    showPage();
    ASSERT_TRUE(page->journal());
    EXPECT_EQ(shownIDs(), (std::vector<std::int64_t>{rent}));
    QSignalSpy done(page.get(), &JournalEntriesPage::reversed);
    QSignalSpy loaded(page.get(), &JournalEntriesPage::loadFinished);
    page->reverse(page->journal()->page.entries[0]);
    write.reset();
    // Either signal may already have arrived during the reset or the previous wait, and wait()
    // sees only new ones, so the spy's record is checked first.
    ASSERT_TRUE(!done.isEmpty() || done.wait(60000));
    ASSERT_TRUE(!loaded.isEmpty() || loaded.wait(60000));
    ASSERT_EQ(page->journal()->page.entries.size(), 2u);
    EXPECT_EQ(page->journal()->page.entries[1].id, rent);

    write = std::make_unique<test::LongWrite>();
    ASSERT_TRUE(write->holds());
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("journal.csv"));
    QSignalSpy exported(page.get(), &JournalEntriesPage::exported);
    page->exportJournal(path);
    ASSERT_TRUE(exported.wait(60000));
    EXPECT_EQ(exported.at(0).at(0).toBool(), true);
    // The heading and two lines for each entry.
    EXPECT_EQ(QString::fromUtf8(test::exportedFile(path)).split(u'\n', Qt::SkipEmptyParts).size(), 5);
}

TEST_F(JournalTest, EntryRowTextsAndLines) {
    LedgerEntryRow row;
    row.entry = {7,     "2026-03-04", "Rent", std::nullopt, std::nullopt, std::nullopt, {{1, 1250, 0}, {99, 0, 1250}},
                 false, std::nullopt};
    // Only account 1 is known. The line on account 99 falls back to its number, and its label
    // starts with a space because there is no code to put before it.
    const std::map<std::int64_t, LedgerAccount> accounts{{1, {1, "6110", "Rent", AccountType::expense, true, {}, {}}}};
    row.accounts = &accounts;
    // The total is one side of the entry, 1250, not the 2500 that both sides add up to.
    EXPECT_EQ(row.total(), 1250);
    EXPECT_EQ(row.lineLabel(row.entry.lines[0]), QStringLiteral("6110 Rent, debit ") + ledgerMoneyText(1250, false));
    EXPECT_EQ(row.lineLabel(row.entry.lines[1]), QStringLiteral(" Account 99, credit ") + ledgerMoneyText(1250, false));
    // A line is called a debit only when its debit is not zero, so a line with neither amount
    // reads as a credit of zero.
    EXPECT_EQ(row.lineLabel({1, 0, 0}), QStringLiteral("6110 Rent, credit ") + ledgerMoneyText(0, false));
    // Text that is no date is shown as it stands instead of turning blank.
    EXPECT_EQ(LedgerEntryRow::dayText("not a day"), QStringLiteral("not a day"));
    EXPECT_NE(LedgerEntryRow::dayText("2026-03-04"), QStringLiteral("2026-03-04"));
    // A row without entry lines or an account map must still give a total.
    EXPECT_EQ(LedgerEntryRow{}.total(), 0);
}

TEST_F(JournalTest, ExportWritesTheStoresJournalTextBehindAMark) {
    post("2026-01-10", "Rent, \"January\"", 125000);
    post("2026-01-11", "=SUM(A1)", 5);
    showPage();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("journal-entries.csv"));
    QSignalSpy exported(page.get(), &JournalEntriesPage::exported);
    page->exportJournal(path);
    ASSERT_TRUE(exported.wait(60000));
    EXPECT_TRUE(exported[0][0].toBool());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The mark stands in a literal of its own because a hex escape takes in every hex digit after
    // it, and the E of Entry is one. The export runs from entry 1 to 2, unlike the page. Quotes
    // inside a memo are doubled, and a memo starting with = gets an apostrophe so that a
    // spreadsheet reads it as text.
    const QByteArray expected =
        QByteArrayLiteral("\xEF\xBB\xBF"
                          "Entry,Date,Description,Account Code,Account,Debit,Credit\n"
                          "1,2026-01-10,\"Rent, \"\"January\"\"\",6110,Rent - Business "
                          "Property,1250.00,\n"
                          "1,2026-01-10,\"Rent, \"\"January\"\"\",1000,Checking Account,,1250.00\n"
                          "2,2026-01-11,'=SUM(A1),6110,Rent - Business Property,0.05,\n"
                          "2,2026-01-11,'=SUM(A1),1000,Checking Account,,0.05\n");
    EXPECT_EQ(file.readAll(), expected);
    // Dropping the three bytes of the mark leaves exactly the store's text, so the page adds the
    // mark and nothing else.
    EXPECT_EQ(expected.mid(3).toStdString(), store->journal().journalCSV());

    // With the library locked nothing is written.
    const QString locked = folder.filePath(QStringLiteral("locked.csv"));
    // Locking closes the library in its own time. The export is tried only after libraryClosed,
    // otherwise it could still find the library open.
    QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
    LibraryLock::shared().lock(QStringLiteral("test"));
    ASSERT_TRUE(closed.wait(60000));
    page->exportJournal(locked);
    QApplication::processEvents();
    EXPECT_FALSE(QFile::exists(locked));
    // An alert is a top-level window and would stay open into the following tests.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("alert")) w->close();
}

TEST_F(JournalTest, EntryDialogNotesAndSave) {
    // Amounts stay text, as a person types them. An empty optional means that no account was
    // picked.
    auto line = [](std::optional<std::int64_t> account, const char* debit, const char* credit) {
        LedgerEntryForm::Line l;
        l.account = account;
        l.debit = QString::fromUtf8(debit);
        l.credit = QString::fromUtf8(credit);
        return l;
    };
    auto form = [](const char* description, std::vector<LedgerEntryForm::Line> lines) {
        LedgerEntryForm f;
        f.description = QString::fromUtf8(description);
        f.lines = std::move(lines);
        return f;
    };
    // The expected difference note. The two-argument arg() replaces in one pass: both %1 become
    // the money and %2 the side that has to grow.
    auto differ = [](std::int64_t cents, const char* side) {
        const QString money = ledgerMoneyText(cents, false);
        return QStringLiteral("Debits and credits differ by %1: add %1 to the %2 to balance the entry.")
            .arg(money, QString::fromUtf8(side));
    };
    const QString twoLines = QStringLiteral("A journal entry needs at least 2 lines with accounts and amounts.");
    struct Case {
        const char* name;
        LedgerEntryForm form;
        QStringList notes;
    };
    // Each case lists its notes in order. An amount without an account gives that note alone and
    // holds back the difference. 100.00 against 60.00 asks for 4000 cents more credit. The
    // two-line note comes when the second line has no account, yet not when it has one and lacks
    // an amount. A description of spaces counts as empty.
    const std::vector<Case> cases = {
        {"new form", LedgerEntryForm(), {}},
        {"credits only, no accounts",
         form("Rent", {line({}, "", "5"), line({}, "", "")}),
         {QStringLiteral("Pick an account for every line with an amount.")}},
        {"credits only", form("Rent", {line(1, "", "5"), line(2, "", "")}), {differ(500, "debits")}},
        {"more debits", form("Rent", {line(1, "100.00", ""), line(2, "", "60.00")}), {differ(4000, "credits")}},
        {"one complete line", form("Rent", {line(1, "5", ""), line({}, "", "")}), {twoLines, differ(500, "credits")}},
        {"balanced without description",
         form("  ", {line(1, "12.50", ""), line(2, "", "12.50")}),
         {QStringLiteral("Add a description to create the entry.")}},
        {"balanced", form("Rent", {line(1, "12.50", ""), line(2, "", "12.50")}), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LedgerEntryDialog::notes(c.form, false, QString(), std::nullopt), c.notes) << c.name;
    // The untouched form adds nothing itself, so what remains is the order: the note on the run
    // dates first, the failure text last.
    EXPECT_EQ(LedgerEntryDialog::notes(LedgerEntryForm(), true, QStringLiteral("2026-03-01"), QStringLiteral("Nope")),
              (QStringList{QStringLiteral("The last run is before the first run. Pick a date on or after 2026-03-01."),
                           QStringLiteral("Nope")}));

    bool created = false;
    LedgerEntryDialog dialog(store->chart().accounts(), std::nullopt, [&] { created = true; });
    // A new sheet has two lines, the fewest an entry can have, so neither can be removed. With a
    // third line all three get the button.
    EXPECT_EQ(dialog.findChildren<QPushButton*>(QRegularExpression(QStringLiteral("^entryDialog\\.remove"))).size(), 0);
    dialog.addLine();
    EXPECT_EQ(dialog.findChildren<QPushButton*>(QRegularExpression(QStringLiteral("^entryDialog\\.remove"))).size(), 3);
    // removeLine takes the line's id, not its index.
    dialog.removeLine(dialog.form().lines[2].id);
    QApplication::processEvents();
    EXPECT_EQ(dialog.form().lines.size(), 2u);
    dialog.setForm(form("Rent", {line(byCode["6110"], "12.50", ""), line(byCode["1000"], "", "10")}));
    EXPECT_EQ(dialog.statusText(), QStringLiteral("Unbalanced"));
    EXPECT_FALSE(dialog.saveButton()->isEnabled());
    dialog.setForm(form("Rent", {line(byCode["6110"], "12.50", ""), line(byCode["1000"], "", "12.50")}));
    EXPECT_EQ(dialog.statusText(), QStringLiteral("Balanced"));
    ASSERT_TRUE(dialog.saveButton()->isEnabled());
    dialog.setDay(QDate(2026, 3, 4));
    dialog.submit();
    // The save ends later, and the callback is the sign that the store holds the entry; reading
    // the journal sooner could find it empty.
    ASSERT_TRUE(test::waitFor([&] { return created; }, 5000));
    const std::vector<JournalEntry> entries = store->journal().journalEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].date, "2026-03-04");
    EXPECT_EQ(entries[0].memo, "Rent");
    EXPECT_EQ(entries[0].lines, (std::vector<JournalLine>{{byCode["6110"], 1250, 0}, {byCode["1000"], 0, 1250}}));

    // The store refuses an inactive account: the sheet keeps its input and shows why.
    store->chart().setAccountActive(byCode["6110"], false);
    int savedNotices = 0;
    LedgerEntryDialog refused(store->chart().accounts(), std::nullopt, [&] { ++savedNotices; });
    // The form is balanced and described, so the sheet has no objection of its own and the refusal
    // can come only from the store. The single note shown afterwards is therefore the store's
    // reason.
    refused.setForm(form("Rent", {line(byCode["6110"], "1", ""), line(byCode["1000"], "", "1")}));
    QSignalSpy failed(&refused, &LedgerEntryDialog::failed);
    refused.submit();
    ASSERT_TRUE(failed.wait(60000));
    EXPECT_EQ(refused.shownNotes().size(), 1);
    EXPECT_EQ(refused.form().description, QStringLiteral("Rent"));
    EXPECT_EQ(savedNotices, 0) << "a refused entry told its caller it was saved";
}

// Chooses the account of a line of the sheet by its code and types the line's amount.
void fillLine(LedgerEntryDialog& dialog, int line, const char* code, const char* side, const char* amount) {
    // Lines are numbered from 1 in the widget names. A failed ASSERT leaves only this helper, not
    // the test that called it.
    auto* picker = dialog.findChild<PopupSelect*>(QStringLiteral("entryDialog.account.%1").arg(line));
    ASSERT_TRUE(picker);
    // The account is matched by the start of its text, so the code must be one that no other
    // account's text starts with. Triggering the action chooses it without opening the popup.
    for (QAction* item : picker->options()->actions())
        if (item->text().startsWith(QLatin1String(code))) item->trigger();
    auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("entryDialog.%1.%2").arg(side).arg(line));
    ASSERT_TRUE(field);
    field->setText(QString::fromLatin1(amount));
}

// The sheet is as tall as what it shows: the notes that come while a person fills the lines give
// their room back as they go, and the title stays at the top.
TEST_F(JournalTest, TheEntrySheetGivesBackTheRoomOfNotesThatWent) {
    int saved = 0;
    LedgerEntryDialog dialog(store->chart().accounts(), std::nullopt, [&] { ++saved; });
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QApplication::processEvents();
    // Measured only once the window is exposed and its pending layout has run; an earlier height
    // could not serve as the mark to return to.
    const int opened = dialog.height();
    QLabel* title = nullptr;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        if (label->text() == QStringLiteral("New Journal Entry")) title = label;
    ASSERT_TRUE(title);
    const int titleAt = title->y();
    // One line of 250 leaves the entry unbalanced and without a second account, so notes appear
    // and the sheet has to grow.
    fillLine(dialog, 1, "1000", "debit", "250");
    ASSERT_TRUE(test::waitFor([&] { return dialog.height() > opened; })) << "the notes of one line found no room";
    fillLine(dialog, 2, "3000", "credit", "250");
    dialog.findChild<QLineEdit*>(QStringLiteral("entryDialog.description"))->setText(QStringLiteral("Contribution"));
    // 250 on each side, two accounts and a description leave nothing to note. The height follows
    // later, which is why it is waited for below.
    ASSERT_TRUE(dialog.shownNotes().isEmpty());
    EXPECT_TRUE(test::waitFor([&] { return dialog.height() == opened; }))
        << "the sheet stays " << dialog.height() << " pixels tall, opened at " << opened;
    EXPECT_EQ(title->y(), titleAt);
    EXPECT_EQ(saved, 0) << "filling the lines saved the entry";
}

// The chosen accounts of the chart a library starts with read whole in their pickers.
TEST_F(JournalTest, TheEntrySheetShowsTheChosenAccountsWhole) {
    int saved = 0;
    LedgerEntryDialog dialog(store->chart().accounts(), std::nullopt, [&] { ++saved; });
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    fillLine(dialog, 1, "1000", "debit", "250");
    fillLine(dialog, 2, "3000", "credit", "250");
    // Removes widgets replaced while the accounts were chosen, so that only what the sheet now
    // shows is drawn.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    const std::vector<test::DrawnText> drawn = test::DrawnTexts::of(&dialog);
    // The texts are compared in full: an account name cut short with an ellipsis would be a
    // different text and fail, and whole() must hold for the same run.
    for (const QString& account :
         {QStringLiteral("1000 \u00B7 Checking Account"), QStringLiteral("3000 \u00B7 Owner's Equity")})
        EXPECT_TRUE(
            std::ranges::any_of(drawn, [&](const test::DrawnText& run) { return run.text == account && run.whole(); }))
            << account.toStdString() << " is not shown whole";
    EXPECT_EQ(saved, 0) << "choosing the accounts saved the entry";
}

} // namespace
} // namespace qor
