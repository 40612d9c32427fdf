// The books' pages as a person sees them, saved as pictures into the folder QOR_SHOTS names:
// light, dark and a narrow window.

#include "accounting/books/LedgerAccountDialog.h"
#include "guitesting/BooksPagesTestSupport.h"
#include "accounting/books/LedgerCategoryAccounts.h"
#include "accounting/books/ChartOfAccountsPage.h"
#include "accounting/books/JournalEntriesPage.h"
#include "accounting/books/LedgerEntryDialog.h"
#include "accounting/books/RecurringDuePrompt.h"
#include "accounting/books/RecurringEntriesPage.h"
#include "guitesting/PageScreens.h"
#include <store/books/ChartOfAccountsStore.h>
#include <store/books/JournalStore.h>
#include <store/books/RecurringEntryStore.h>
#include <store/money/CategoryStore.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QUndoStack>
#include <QVBoxLayout>

namespace qor {
namespace {

// Adds a wait for page loads to the library fixture and the picture helpers it is built on.
class BooksPagesScreens : public test::PageScreens<test::BooksPageTest> {
protected:
    // The page has asked for its load before the spy exists, so this relies on the answer arriving
    // in a later turn of the event loop. A failed assertion here ends the helper but not the test
    // that called it.
    template <class Page>
    static void waitFor(Page* page) {
        QSignalSpy loaded(page, &Page::loadFinished);
        ASSERT_TRUE(loaded.wait(10000));
    }
};

// One walk through the pages on a single library: what is posted for one picture stays in the
// store for those after it. The window is reused too, so a page is deleted before the next takes
// its place.
TEST_F(BooksPagesScreens, ChartJournalAndRecurring) {
    // The lines must balance: 120000 on the debit side of 6110 against 120000 on the credit side
    // of 1000.
    const std::int64_t rent = store->journal().postEntry("2026-01-05", "January rent",
                                                         {{byCode["6110"], 120000, 0}, {byCode["1000"], 0, 120000}});
    store->journal().postEntry("2026-01-08", "Office chairs", {{byCode["6090"], 45990, 0}, {byCode["2100"], 0, 45990}});
    // Gives the journal an entry and its reversal to show; the deactivation after it gives the
    // chart an inactive account.
    store->journal().reverseEntry(rent, "2026-01-09");
    store->chart().setAccountActive(byCode["6120"], false);

    QWidget window;
    // The stack is not passed to the page, just made a child of its window, as in the chart tests,
    // where a category change lands on it.
    new QUndoStack(&window);
    auto* layout = new QVBoxLayout(&window);
    auto* chart = new ChartOfAccountsPage(&window);
    layout->addWidget(chart);
    window.resize(1280, 900);
    window.show();
    waitFor(chart);
    auto* section = chart->findChild<LedgerCategoryAccounts*>();
    for (const TransactionCategory& category : store->categories().transactionCategories())
        if (category.name == "Bills & Utilities") {
            // The spy is made before the change so that the signal cannot be missed. The chart
            // reloads after the write, and the pictures have to wait for that as well.
            QSignalSpy stored(section, &LedgerCategoryAccounts::stored);
            section->change(category, byCode["6230"]);
            ASSERT_TRUE(stored.wait(60000));
            waitFor(chart);
        }
    chart->toggleGroup(AccountType::revenue);
    shootThree(&window, QStringLiteral("chart"));
    // A scroll bar holds its value within its range, so on a shorter page 1500 simply means the
    // end.
    if (auto* scroll = chart->findChild<QScrollArea*>()) scroll->verticalScrollBar()->setValue(1500);
    shoot(&window, QStringLiteral("chart-expenses"));
    if (auto* scroll = chart->findChild<QScrollArea*>())
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    shoot(&window, QStringLiteral("chart-categories"));

    LedgerAccountDialog dialog(
        std::nullopt, [] {}, &window);
    dialog.show();
    // The third character is the letter O, not a zero, so the code is not four digits and the
    // dialog shows its error.
    dialog.codeField()->setText(QStringLiteral("51O0"));
    dialog.nameField()->setText(QStringLiteral("Office Supplies"));
    shoot(&dialog, QStringLiteral("account-dialog-code-error"));
    dialog.hide();

    // Deleting the chart also takes it out of the layout, which leaves the whole window to the
    // journal.
    delete chart;
    // Enough entries that the page scrolls at 560 wide, seen at its end below: the last row above
    // the sideways scroll bar.
    for (int i = 0; i < 8; ++i)
        store->journal().postEntry("2026-02-1" + std::to_string(i),
                                   i % 2 ? "Water"
                                         : "Insurance for the whole of next year, paid in one go to the broker",
                                   {{byCode["6060"], 2500 + i, 0}, {byCode["1000"], 0, 2500 + i}});
    auto* journal = new JournalEntriesPage([](std::int64_t) {}, &window);
    layout->addWidget(journal);
    journal->show();
    waitFor(journal);
    // Opens the second entry of the page, so the pictures show an opened entry among closed ones.
    journal->toggle(journal->journal()->page.entries[1].id);
    shootThree(&window, QStringLiteral("journal"));
    // What an 820-wide window leaves beside the sidebar.
    window.resize(580, 900);
    shoot(&window, QStringLiteral("journal-580"));
    window.resize(560, 700);
    for (const bool dark : {false, true}) {
        AppAppearances::apply(dark ? AppAppearance::dark : AppAppearance::light);
        // The new size and appearance have to be laid out first; otherwise the maximum read next
        // could still belong to the earlier layout.
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        if (auto* scroll = journal->findChild<QScrollArea*>())
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        shoot(&window, dark ? QStringLiteral("journal-560-end-dark") : QStringLiteral("journal-560-end-light"));
    }
    // Puts back the light look and the wide window that the following pictures start from.
    AppAppearances::apply(AppAppearance::light);
    window.resize(1280, 900);

    // The debit of 1200.00 stands against a credit of 1100, so the lines are 100 apart and the
    // dialog shows its unbalanced state.
    LedgerEntryForm form;
    form.description = QStringLiteral("Insurance for the year");
    form.lines[0].account = byCode["6060"];
    form.lines[0].debit = QStringLiteral("1200.00");
    form.lines[1].account = byCode["1000"];
    form.lines[1].credit = QStringLiteral("1100");
    // Unbalanced, so never saved: the dialog does not tell of a save.
    int savedNotices = 0;
    LedgerEntryDialog entry(
        store->chart().accounts(), std::nullopt, [&] { ++savedNotices; }, &window);
    entry.show();
    entry.setForm(form);
    shoot(&entry, QStringLiteral("entry-dialog-unbalanced"));
    AppAppearances::apply(AppAppearance::dark);
    shoot(&entry, QStringLiteral("entry-dialog-unbalanced-dark"));
    AppAppearances::apply(AppAppearance::light);
    entry.hide();
    EXPECT_EQ(savedNotices, 0);

    RecurringEntry insurance;
    insurance.name = "Insurance";
    insurance.start = "2026-01-31";
    insurance.lines = {{byCode["6060"], 10000, 0}, {byCode["1000"], 0, 10000}};
    store->recurring().saveRecurringEntry(insurance);
    // Takes over the rest of the insurance template, so the two differ in name, start and lines.
    RecurringEntry lease = insurance;
    lease.name = "Van lease";
    lease.start = "2026-02-15";
    lease.lines = {{byCode["6010"], 45000, 0}, {byCode["1000"], 0, 45000}};
    store->recurring().saveRecurringEntry(lease);
    delete journal;
    auto* recurring = new RecurringEntriesPage(&window);
    layout->addWidget(recurring);
    recurring->show();
    waitFor(recurring);
    shootThree(&window, QStringLiteral("recurring"));
    // The fixed day keeps the sheet's runs the same whenever the pictures are made, while the page
    // above goes by the real day.
    RecurringDueSheet due(store->recurring().dueRecurringRuns("2026-03-31"), &window);
    due.show();
    shoot(&due, QStringLiteral("due-sheet"));
    AppAppearances::apply(AppAppearance::dark);
    shoot(&due, QStringLiteral("due-sheet-dark"));
}

} // namespace
} // namespace qor
