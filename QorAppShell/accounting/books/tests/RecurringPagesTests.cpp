// Recurring templates on a real library: status and filters, due runs posted on their own days,
// skips, templates passed over for an inactive account, and one prompt a day.

#include "appcore/AppTasks.h"
#include "appearance/AppStyle.h"
#include "accounting/books/LedgerAccountDialog.h"
#include "guitesting/BooksPagesTestSupport.h"
#include "guitesting/LongWrite.h"
#include "accounting/books/LedgerEntryDialog.h"
#include "appcore/LibraryLock.h"
#include "accounting/books/RecurringDuePrompt.h"
#include "accounting/books/RecurringEntriesPage.h"
#include "guitesting/TestSupport.h"
#include "theme/Theme.h"

#include <base/HomeCurrency.h>
#include <store/ImportStore.h>
#include <store/books/ChartOfAccountsStore.h>
#include <store/books/JournalStore.h>
#include <store/books/RecurringEntryStore.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTableView>
#include <QVBoxLayout>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace qor {
namespace {

// Templates go into the store directly, and pages and sheets are then checked against that same
// store. byCode turns an account code into the id that journal lines carry.
class RecurringTest : public test::BooksPageTest {
protected:
    // Saves a template of 100.00, with 10000 debited to the expense account and credited to 1000.
    // The returned copy carries the id given by the store, so a test can hand it back to a page.
    RecurringEntry saved(const std::string& name, const std::string& start, const std::string& expense = "6060") {
        RecurringEntry entry;
        entry.name = name;
        entry.start = start;
        entry.lines = {{byCode[expense], 10000, 0}, {byCode["1000"], 0, 10000}};
        entry.id = store->recurring().saveRecurringEntry(entry);
        return entry;
    }
    // Keeps the order in which the store lists the entries, so a comparison checks the order as
    // well as the days and names.
    static std::vector<std::string> dates(const std::vector<JournalEntry>& entries) {
        std::vector<std::string> out;
        for (const JournalEntry& entry : entries) out.push_back(entry.date + " " + entry.memo);
        return out;
    }
};

TEST_F(RecurringTest, StatusAndFilters) {
    RecurringEntry active;
    active.start = "2026-01-31";
    RecurringEntry paused = active;
    paused.active = false;
    // The first run falls on January 31 and the second on February 28, the last day allowed. With
    // both counted in runs, nothing is left and the template has ended.
    RecurringEntry ended = active;
    ended.end = "2026-02-28";
    ended.runs = 2;
    // A start that can't be read as a day gives no next run, so the template shows as ended rather
    // than active.
    RecurringEntry unreadable = active;
    unreadable.start = "31/01/2026";
    EXPECT_EQ(RecurringEntriesPage::statusText(active), QStringLiteral("Active"));
    EXPECT_EQ(RecurringEntriesPage::statusText(paused), QStringLiteral("Paused"));
    EXPECT_EQ(RecurringEntriesPage::statusText(ended), QStringLiteral("Ended"));
    EXPECT_EQ(RecurringEntriesPage::statusText(unreadable), QStringLiteral("Ended"));
    // An ended template keeps its active flag, yet the Active filter leaves it out; of these
    // filters only All shows it.
    const std::vector<RecurringEntry> all{active, paused, ended};
    EXPECT_EQ(RecurringEntriesPage::visible(all, QStringLiteral("All")).size(), 3u);
    EXPECT_EQ(RecurringEntriesPage::visible(all, QStringLiteral("Active")).size(), 1u);
    EXPECT_EQ(RecurringEntriesPage::visible(all, QStringLiteral("Paused")).size(), 1u);
    EXPECT_EQ(recurringDayText("not a day"), QStringLiteral("not a day"));
    // The amount is the total of one side: 300 + 200 debited equals the 500 credited, and the
    // result is 500 and not 1000.
    RecurringEntry amounts = active;
    amounts.lines = {{1, 300, 0}, {2, 200, 0}, {3, 0, 500}};
    EXPECT_EQ(recurringAmount(amounts), 500);
}

// Up to March 31 Insurance has three runs, on January 31, February 28 and March 31, and Lease has
// one on March 15, which makes the four on the button.
TEST_F(RecurringTest, DueRunsPostOnTheirOwnDaysAndSkipsPassOver) {
    saved("Insurance", "2026-01-31");
    saved("Lease", "2026-03-15");
    const std::vector<RecurringRun> due = store->recurring().dueRecurringRuns("2026-03-31");
    ASSERT_EQ(due.size(), 4u);
    RecurringDueSheet sheet(due);
    EXPECT_EQ(sheet.postButton()->text(), QStringLiteral("Post 4 Entries"));
    EXPECT_TRUE(sheet.offersSkip(due[0]));
    EXPECT_FALSE(sheet.offersSkip(due[1])) << "only the template's earliest run is skipped";

    // Skipping and posting are answered later through the event loop, so the spy must exist before
    // the call. The 60000 ms are only a ceiling: wait() returns as soon as the signal comes.
    QSignalSpy answered(&sheet, &RecurringDueSheet::answered);
    sheet.skip(due[0]);
    ASSERT_TRUE(answered.wait(60000));
    // With January gone, February is the earliest run of Insurance, so the skip that was refused
    // for it before is now offered.
    EXPECT_EQ(sheet.shownRuns().size(), 3u);
    EXPECT_TRUE(sheet.offersSkip(sheet.shownRuns()[0]));
    // A skipped run counts in runs just as a posted one would, and this is what moves the template
    // on; the journal stays empty.
    EXPECT_EQ(store->recurring().recurringEntries()[0].runs, 1) << "Insurance passed over January with no entry";
    EXPECT_TRUE(store->journal().journalEntries().empty());

    sheet.postAll();
    ASSERT_TRUE(answered.wait(60000));
    // February has no 31st, so that run falls on the 28th, but March returns to the 31st: each day
    // is worked out from the start and not from the run before. Entries carry the day of their
    // run, not the day of posting.
    EXPECT_EQ(dates(store->journal().journalEntries()),
              (std::vector<std::string>{"2026-02-28 Insurance", "2026-03-15 Lease", "2026-03-31 Insurance"}));
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
}

// Posting is not all or nothing. The template whose accounts are active is posted, and the two
// others keep their rows with a message that names them.
TEST_F(RecurringTest, TemplatesOnAnInactiveAccountWaitWithTheirRows) {
    saved("Rent", "2026-03-01", "6110");
    saved("Insurance", "2026-03-01");
    saved("Legal", "2026-03-02", "6080");
    store->chart().setAccountActive(byCode["6110"], false);
    store->chart().setAccountActive(byCode["6080"], false);
    RecurringDueSheet sheet(store->recurring().dueRecurringRuns("2026-03-02"));
    QSignalSpy answered(&sheet, &RecurringDueSheet::answered);
    sheet.postAll();
    ASSERT_TRUE(answered.wait(60000));
    EXPECT_EQ(dates(store->journal().journalEntries()), std::vector<std::string>{"2026-03-01 Insurance"});
    ASSERT_EQ(sheet.shownRuns().size(), 2u);
    // The names come in alphabetical order: Rent was saved first and is due first, but Legal is
    // named before it.
    EXPECT_EQ(sheet.errorText(), QStringLiteral("The others are posted. \u201CLegal\u201D and \u201CRent\u201D use "
                                                "accounts you made inactive: edit them first."));
    // A single name takes the singular wording.
    EXPECT_EQ(RecurringDueSheet::leftAloneMessage({"Rent"}),
              QStringLiteral("The others are posted. \u201CRent\u201D uses an account you made inactive: edit it "
                             "first."));
}

TEST_F(RecurringTest, StoreFailureKeepsEveryRow) {
    saved("Insurance", "2026-03-01");
    RecurringDueSheet sheet(store->recurring().dueRecurringRuns("2026-03-01"));
    // Closing is answered later as well. Without this wait the posting could still meet an open
    // library and succeed.
    QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
    AppTasks::shared().closeLibrary();
    ASSERT_TRUE(closed.wait(60000));
    QSignalSpy answered(&sheet, &RecurringDueSheet::answered);
    sheet.postAll();
    // A failed posting is answered by the same signal as a successful one, so the outcome has to
    // be read from the error text and the rows left.
    ASSERT_TRUE(answered.wait(60000));
    EXPECT_FALSE(sheet.errorText().isEmpty());
    EXPECT_EQ(sheet.shownRuns().size(), 1u);
    // AppTasks is shared by the whole process, so the library closed above has to be opened again
    // before the test ends.
    AppTasks::shared().openLibrary(store);
}

TEST_F(RecurringTest, PromptOffersOncePerDayWithDueRuns) {
    // The settings live in a file inside a temporary folder, so the prompt's stored day neither
    // depends on nor changes the settings of whoever runs the test.
    QTemporaryDir folder;
    QSettings defaults(folder.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    saved("Insurance", "2026-03-01");
    const std::vector<RecurringRun> due = store->recurring().dueRecurringRuns("2026-03-01");
    EXPECT_TRUE(recurringDuePrompt({}, QStringLiteral("2026-03-01"), defaults).empty());
    EXPECT_FALSE(defaults.contains(QStringLiteral("recurringDuePromptedOn"))) << "a day without runs stores nothing";
    // Only a call that offers runs stores its day. The second call with the same day then returns
    // nothing, and the next day offers the same run again.
    EXPECT_EQ(recurringDuePrompt(due, QStringLiteral("2026-03-01"), defaults).size(), 1u);
    EXPECT_TRUE(recurringDuePrompt(due, QStringLiteral("2026-03-01"), defaults).empty());
    EXPECT_EQ(recurringDuePrompt(due, QStringLiteral("2026-03-02"), defaults).size(), 1u);
    EXPECT_EQ(defaults.value(QStringLiteral("recurringDuePromptedOn")).toString(), QStringLiteral("2026-03-02"));
}

// The page and the prompt of due runs read while a long write holds the library lane; a template
// paused meanwhile shows paused once that is stored behind it.
TEST_F(RecurringTest, LoadsBesideALongWriteAndShowsAPauseStoredBehindIt) {
    // A monthly template that started a month ago has two runs due today: with June 15 as today,
    // those of May 15 and June 15. Counting back from the current date keeps this true on whatever
    // day the test runs.
    const QDate today = QDate::currentDate();
    const RecurringEntry insurance = saved("Insurance", today.addMonths(-1).toString(Qt::ISODate).toStdString());
    // offerRecurringDueRuns() is given no settings of its own, so a day left in the default ones
    // by an earlier run could keep the sheet from opening.
    QSettings().remove(QStringLiteral("recurringDuePromptedOn"));
    test::LongWrite write;
    ASSERT_TRUE(write.holds());
    QWidget window;
    offerRecurringDueRuns(&window);
    RecurringDueSheet* sheet = nullptr;
    // The lambda assigns the sheet while it looks for it, so once the wait succeeds the pointer is
    // set for the checks below.
    ASSERT_TRUE(test::waitFor([&] { return (sheet = window.findChild<RecurringDueSheet*>()); }, 5000));
    EXPECT_EQ(sheet->shownRuns().size(), 2u);

    RecurringEntriesPage page;
    QSignalSpy loaded(&page, &RecurringEntriesPage::loadFinished);
    ASSERT_TRUE(loaded.wait(60000));
    ASSERT_TRUE(page.data());
    ASSERT_EQ(page.data()->entries.size(), 1u);
    EXPECT_EQ(page.data()->due.size(), 2u);
    // Drops the signal of the first load, so that the next one can only come from the pause.
    loaded.clear();
    // Takes the template as it stood, active, and stores the opposite. That write has to queue
    // behind the long one and gets its turn only after write.end().
    page.setActive(insurance);
    write.end();
    // The load may already have finished while write.end() ran. wait() looks only for a further
    // signal, so an earlier one has to be checked for first.
    ASSERT_TRUE(!loaded.isEmpty() || loaded.wait(60000));
    ASSERT_EQ(page.data()->entries.size(), 1u);
    EXPECT_EQ(RecurringEntriesPage::statusText(page.data()->entries[0]), QStringLiteral("Paused"));
}

TEST_F(RecurringTest, PageCountsDueRunsAndSavesTemplates) {
    const QDate today = QDate::currentDate();
    saved("Insurance", today.addMonths(-1).toString(Qt::ISODate).toStdString());
    RecurringEntriesPage page;
    QSignalSpy loaded(&page, &RecurringEntriesPage::loadFinished);
    page.show();
    ASSERT_TRUE(loaded.wait(60000));
    ASSERT_TRUE(page.data());
    EXPECT_EQ(page.reviewButton()->text(), QStringLiteral("Review 2 Due\u2026")) << "a template two runs behind";
    EXPECT_TRUE(page.reviewButton()->isVisibleTo(&page));

    // Has no id and no lines yet; the start is the only value the dialog takes from it here, and
    // the form below brings the rest.
    RecurringEntry fresh;
    fresh.start = "2026-05-01";
    bool created = false;
    // The flag is set by the dialog's callback, which comes after the write is answered and not
    // within submit().
    LedgerEntryDialog dialog(page.data()->accounts, fresh, [&] { created = true; });
    LedgerEntryForm form;
    form.description = QStringLiteral("Software");
    form.lines[0].account = byCode["6220"];
    form.lines[0].debit = QStringLiteral("30");
    form.lines[1].account = byCode["1000"];
    form.lines[1].credit = QStringLiteral("30");
    dialog.setForm(form);
    // The first run is on May 1, so an end of April 1 would leave no run at all and blocks saving.
    // December 31 allows it again.
    dialog.setEnds(true, QDate(2026, 4, 1));
    EXPECT_FALSE(dialog.saveButton()->isEnabled()) << "a last run before the first";
    dialog.setEnds(true, QDate(2026, 12, 31));
    ASSERT_TRUE(dialog.saveButton()->isEnabled());
    dialog.submit();
    ASSERT_TRUE(test::waitFor([&] { return created; }, 5000));
    bool found = false;
    // Insurance is in the store too, so the new template is looked up by name rather than by
    // position. The typed 30 is stored as 3000 on each side.
    for (const RecurringEntry& entry : store->recurring().recurringEntries())
        if (entry.name == "Software") {
            found = true;
            EXPECT_EQ(entry.start, "2026-05-01");
            EXPECT_EQ(entry.end, "2026-12-31");
            EXPECT_EQ(entry.lines, (std::vector<JournalLine>{{byCode["6220"], 3000, 0}, {byCode["1000"], 0, 3000}}));
        }
    EXPECT_TRUE(found);
}

// The templates' table made in light: after each switch its header's face is the page's.
TEST_F(RecurringTest, TheTablesHeaderTakesEachSwitch) {
    // The table has to be made in light for the first switch, to dark, to be a real change; the
    // second switch then leads back.
    AppAppearances::apply(AppAppearance::light);
    saved("Insurance", "2026-02-28");
    QWidget window;
    // The window owns the page and deletes it, so the page needs no delete of its own.
    auto* page = new RecurringEntriesPage(&window);
    (new QVBoxLayout(&window))->addWidget(page);
    QSignalSpy loaded(page, &RecurringEntriesPage::loadFinished);
    window.resize(1100, 600);
    window.show();
    ASSERT_TRUE(loaded.wait(60000));
    auto* table = page->findChild<QTableView*>(QStringLiteral("recurring.table"));
    ASSERT_TRUE(table);
    // Reads one pixel of the header as it is drawn instead of asking for its palette, so the check
    // covers whatever the style and the sheets make of it together.
    const auto face = [&] {
        const QImage drawn = table->horizontalHeader()->grab().toImage();
        return drawn.pixelColor(QPoint(4, drawn.height() / 4) * drawn.devicePixelRatio());
    };
    for (const AppAppearance appearance : {AppAppearance::dark, AppAppearance::light}) {
        AppAppearances::apply(appearance);
        // Repainting follows a switch with a delay, so the colour is polled. rgb() leaves
        // transparency out of the comparison.
        EXPECT_TRUE(test::waitFor([&] { return face().rgb() == Theme::background().rgb(); }, 5000))
            << (appearance == AppAppearance::dark ? "dark" : "light") << ": the header's face is "
            << face().name().toStdString() << ", the page's " << Theme::background().name().toStdString();
    }
}

// The account dialog with a wrong code, an empty entry and the due runs, made in light: at each
// switch of appearance each text is drawn in, and each sheet carries, the colour of the appearance
// switched to.
TEST_F(RecurringTest, TheDialogsAndTheDueRunsTakeEachAppearance) {
    AppAppearances::apply(AppAppearance::light);
    saved("Insurance", "2026-02-28");
    // A wrong code and an empty entry are never saved: neither dialog tells of a save.
    int savedNotices = 0;
    LedgerAccountDialog account(std::nullopt, [&] { ++savedNotices; });
    // Three digits are one short of a code, which puts the field and its help line into their
    // error colours without any attempt to save.
    account.codeField()->setText(QStringLiteral("510"));
    LedgerEntryDialog entry(store->chart().accounts(), std::nullopt, [&] { ++savedNotices; });
    RecurringDueSheet due(store->recurring().dueRecurringRuns("2026-03-31"));
    const auto named = [](const QWidget& in, const char* name) {
        return in.findChild<QWidget*>(QString::fromLatin1(name));
    };
    QLabel* codeHelp = nullptr;
    // The help line is found by its sentence. If the dialog words it differently, codeHelp stays
    // null and there is nothing to check.
    for (QLabel* label : account.findChildren<QLabel*>())
        if (label->text() == QStringLiteral("The code needs exactly 4 digits, such as 5100.")) codeHelp = label;
    // The failure line and an empty entry's status say nothing yet: each is given a sentence to be
    // seen in its tone.
    auto* failure = qobject_cast<QLabel*>(named(account, "accountDialog.error"));
    auto* status = qobject_cast<QLabel*>(named(entry, "entryDialog.status"));
    ASSERT_TRUE(failure && status);
    for (QLabel* quiet : {failure, status}) {
        quiet->setText(QStringLiteral("Not saved"));
        quiet->show();
    }
    // Each row names a colour by its Theme function and not by a value, so the expected colour can
    // be read afresh after every switch. Rows made with drawn() check the colour of the text, the
    // others the colour in the widget's sheet.
    test::expectSheetsFollowEachSwitch({
        {"the wrong code's field", account.codeField(), &Theme::destructive},
        test::ThemedSheet::drawn("the wrong code's help", codeHelp, &Theme::destructiveText),
        test::ThemedSheet::drawn("the account dialog's failure line", failure, &Theme::destructiveText),
        {"the entry's heading rule", named(entry, "entryHead"), &Theme::border},
        test::ThemedSheet::drawn("the entry's empty debit total", named(entry, "entryDialog.debitTotal"),
                                 &Theme::mutedForeground),
        test::ThemedSheet::drawn("the entry's unbalanced status", status, &Theme::destructive),
        {"a due run's rule", named(due, "dueRow"), &Theme::border},
    });
    EXPECT_EQ(savedNotices, 0);
}

} // namespace
} // namespace qor
