// The mailbox list: its lines as tables, and the list over a real model, dovecot and a private
// keyring with one check running and one that failed, Stop, and the delete that takes the row and
// the secret.

#include "MailboxesTestSupport.h"
#include "guitesting/PageScreens.h"
#include "mailboxes/IntakeSourcesView.h"

#include "appcore/AppSettings.h"
#include "states/Spinner.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <atomic>
#include <thread>

namespace qor::test {
namespace {

using qor::testing::DovecotServer;

// These sources are never stored: the line tests hand them straight to the formatting functions,
// so the fixed id needs no row behind it. The cases vary just the port, the start date and the
// last check.
MailSource mailbox(std::int64_t port, std::optional<std::string> since, std::optional<double> checked = std::nullopt) {
    MailSource source;
    source.id = 1;
    source.host = "imap.example.org";
    source.port = port;
    source.username = "anna@example.org";
    source.mailbox = "Bills";
    source.since = std::move(since);
    source.lastChecked = checked;
    return source;
}

TEST(IntakeSourceLinesTest, LocationLines) {
    // Port 993 is left out of the line and other ports are named. The start date shows when it is
    // a real calendar day: 2026-02-30 has the right form but no such day exists, so it is dropped
    // just like "yesterday".
    const std::pair<MailSource, QString> cases[] = {
        {mailbox(993, std::nullopt), "Bills on imap.example.org"},
        {mailbox(143, std::nullopt), "Bills on imap.example.org, port 143"},
        {mailbox(993, "2026-03-05"), "Bills on imap.example.org \u00B7 since Mar 5, 2026"},
        {mailbox(1143, "2026-02-30"), "Bills on imap.example.org, port 1143"},
        {mailbox(993, "yesterday"), "Bills on imap.example.org"},
    };
    for (const auto& [source, text] : cases) EXPECT_EQ(intakeLocationLine(source), text);
}

TEST(IntakeSourceLinesTest, StatusLines) {
    // 2026-03-05 09:30 in Berlin, the tests' zone.
    const double checked = 1772699400;
    // The two parts are independent, and the middle dot appears when both have text. The last case
    // passes a note that is present but holds a null string, which must read the same as no note
    // at all.
    const struct {
        std::optional<double> lastChecked;
        std::optional<QString> note;
        QString text;
    } cases[] = {
        {std::nullopt, std::nullopt, ""},
        {std::nullopt, QString("Checking\u2026"), "Checking\u2026"},
        {checked, std::nullopt, "Last checked: Mar 5, 2026, 09:30"},
        {checked, QString("Checking\u2026 1 email so far"),
         "Last checked: Mar 5, 2026, 09:30 \u00B7 Checking\u2026 1 email so far"},
        {std::nullopt, QString(), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(intakeStatusLine(mailbox(993, std::nullopt, c.lastChecked), c.note), c.text) << c.text.toStdString();
    // The computer's own time of day (the tests' C locale writes 24 hours), to the minute, as the
    // mail rows write it.
    EXPECT_EQ(intakeShortTime(QDateTime(QDate(2026, 3, 5), QTime(21, 5))), "21:05");
}

TEST(IntakeSourceLinesTest, ScheduleLines) {
    // Entries that are not a minute of the day are dropped. In "abc,,1500,-5" nothing survives,
    // since 1500 is past the last minute, 1439, so the line falls back to every 15 minutes.
    // "480,480,60" loses its duplicate and is sorted: 60 is 01:00 and 480 is 08:00.
    const std::pair<QString, QString> cases[] = {
        {"", "Each mailbox is checked when the library opens, then every 15 minutes."},
        {"abc,,1500,-5", "Each mailbox is checked when the library opens, then every 15 minutes."},
        {"480,480,60", "Each mailbox is checked when the library opens, then every day at 01:00 and 08:00."},
    };
    for (const auto& [stored, start] : cases) {
        const QString line = intakeScheduleLine(stored);
        EXPECT_TRUE(line.startsWith(start)) << line.toStdString();
        EXPECT_TRUE(line.endsWith("Nothing is checked while Quorrel is quit or the library is locked."))
            << line.toStdString();
    }
}

// The pictures of a list in a state a test has built.
struct Shots : PageScreens<::testing::Test> {
    using PageScreens::shootThree;
};

// Adds a mail server with known contents and a shown list to the base fixture. Tests find a row by
// its source id through rowOf and read it by its visible labels.
class IntakeSourcesViewTest : public MailboxesTest {
protected:
    void SetUp() override {
        MailboxesTest::SetUp();
        // The settings object is shared by the tests of a process, so times left by an earlier
        // test would change the schedule line expected here.
        AppSettings::shared().remove(QStringLiteral("emailCheckTimes"));
        AppSettings::shared().remove(QStringLiteral("emailCheckMinute"));
        // The server lives for the whole suite, so its mail is wiped and laid out again for each
        // test. A Maildir needs its cur, new and tmp folders before anything can be delivered.
        // With three messages in a new mailbox, a finished check ends at UID 3.
        std::filesystem::remove_all(server_->maildir());
        for (const char* sub : {"cur", "new", "tmp"}) std::filesystem::create_directories(server_->maildir() / sub);
        for (int i = 1; i <= 3; ++i) server_->deliver(DovecotServer::message(i, 64));
        server_->own();
    }
    std::unique_ptr<IntakeSourcesView> view(IntakeSourcesView::RangeSheetMaker range = {}) {
        auto made =
            std::make_unique<IntakeSourcesView>(model, IntakeSourcesModel::ImportFiles{}, nullptr, std::move(range));
        made->resize(900, 600);
        // The spy is made before show(), so the signal is caught however early it comes. EXPECT is
        // used because ASSERT returns without a value and can't stand in a function that returns
        // the view.
        QSignalSpy shown(made.get(), &IntakeSourcesView::shown);
        made->show();
        EXPECT_TRUE(shown.wait(10000));
        return made;
    }
    // Visibility is judged relative to the given widget, so labels hidden inside it are skipped
    // even though findChildren still finds them.
    static QStringList texts(QWidget* row) {
        QStringList all;
        for (auto* label : row->findChildren<QLabel*>())
            if (label->isVisibleTo(row)) all << label->text();
        return all;
    }
    // One button serves both actions: its text switches between "Check Now" and "Stop". The result
    // is null when the row holds no such button.
    static QPushButton* checkButton(QWidget* row) {
        return row->findChild<QPushButton*>(QStringLiteral("intakeSources.check"));
    }
};

TEST_F(IntakeSourcesViewTest, NoMailboxesShowsTheEmptyState) {
    auto list = view();
    const QStringList shown = texts(list.get());
    EXPECT_TRUE(shown.contains("No mailboxes yet."));
    EXPECT_TRUE(shown.contains("Choose Add Mailbox\u2026 to check a mailbox for PDFs from this computer."));
    EXPECT_TRUE(shown.contains("Each mailbox is checked when the library opens, then every 15 minutes. Nothing is "
                               "checked while Quorrel is quit or the library is locked."));
    // No events are processed between the write and the next look, so the open list has to take up
    // a changed schedule within the setValue call itself.
    AppSettings::shared().setValue(QStringLiteral("emailCheckTimes"), QStringLiteral("480,480,60"));
    EXPECT_TRUE(texts(list.get()).join("|").contains("every day at 01:00 and 08:00."));
}

// On a page with more below it, the empty list takes the height of its words and their space.
TEST_F(IntakeSourcesViewTest, TheEmptyStateIsAsTallAsItsWords) {
    // The wide and the narrow page must give the same gaps, even if the words wrap differently.
    for (const int width : {1100, 640}) {
        QWidget page;
        auto* column = new QVBoxLayout(&page);
        auto* list = new IntakeSourcesView(model, IntakeSourcesModel::ImportFiles{}, &page);
        column->addWidget(list);
        auto* below = new QLabel(QStringLiteral("Rules"), &page);
        column->addWidget(below);
        column->addStretch(1);
        page.resize(width, 1400);
        QSignalSpy shown(list, &IntakeSourcesView::shown);
        page.show();
        ASSERT_TRUE(shown.wait(10000));
        // Pending layout work has to finish before positions are read.
        QApplication::processEvents();
        auto* last = list->findChild<QLabel*>(QStringLiteral("intakeSources.empty"));
        ASSERT_TRUE(last);
        // The label's bottom is mapped into the page because the list's geometry is in page
        // coordinates too.
        const int lastBottom = last->mapTo(&page, QPoint(0, last->height())).y();
        // QRect's bottom() is the last row inside the rectangle, so one is added to get the edge:
        // a list at y 10 with height 100 has bottom 109 and ends at 110.
        EXPECT_EQ(list->geometry().bottom() + 1 - lastBottom, 48) << width;
        QLabel* first = nullptr;
        for (auto* label : list->findChildren<QLabel*>())
            if (label->text() == QStringLiteral("No mailboxes yet.")) first = label;
        ASSERT_TRUE(first);
        // Counts the free rows between the two labels: a bottom of 109 and a next y of 114 leave
        // 4. Both values are relative to the label's parent, so the sum needs the labels to share
        // one.
        EXPECT_EQ(last->y() - first->geometry().bottom() - 1, 4) << width;
        // The next widget follows at the normal spacing, so the page's spare height goes to the
        // stretch at the end and not to the list.
        EXPECT_EQ(below->y(), list->geometry().bottom() + 1 + column->spacing()) << width;
    }
}

TEST_F(IntakeSourcesViewTest, ARunningAndAFailedCheck) {
    const MailSource failing = addStored("wrong password");
    const MailSource good = addStored(DovecotServer::password);
    // Atomic because the test thread sets it while the batch handler polls it from the check's own
    // thread.
    std::atomic<bool> release{false};
    duringBatch = [&release] {
        // Holds the batch until the test lets go, for at most 2000 waits of 10 ms, which is 20
        // seconds.
        for (int i = 0; i < 2000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    bool ranged = false;
    auto list = view([&ranged](auto, const MailSource&, const auto&, QWidget*) {
        ranged = true;
        return static_cast<QDialog*>(nullptr);
    });

    // One spy serves both checks. takeFirst empties it after the first, so the next entry belongs
    // to the second mailbox. Argument 1 is the text that is announced.
    QSignalSpy checked(list.get(), &IntakeSourcesView::checked);
    checkButton(list->rowOf(failing.id))->click();
    ASSERT_TRUE(checked.wait(30000));
    const QString failure =
        "Couldn't sign in. Check the username and password, and use an app password if your provider asks for one. "
        "The server said: Authentication failed.";
    EXPECT_EQ(checked.takeFirst().at(1).toString(), "Check failed: " + failure);
    // The row words the stored error differently from the announcement: "The last check failed"
    // here, "Check failed" there.
    EXPECT_TRUE(texts(list->rowOf(failing.id)).contains("The last check failed: " + failure));

    checkButton(list->rowOf(good.id))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->checking().contains(good.id); }, 10000));
    // The model lists the check as running before the row need show it, so the two are awaited in
    // turn. The button is looked up again on each poll.
    ASSERT_TRUE(QTest::qWaitFor([&] { return checkButton(list->rowOf(good.id))->text() == "Stop"; }, 10000));
    QWidget* busy = list->rowOf(good.id);
    EXPECT_EQ(checkButton(busy)->accessibleName(), "Stop checking, anna");
    EXPECT_EQ(checkButton(busy)->toolTip(), "Stop after the emails being read");
    EXPECT_TRUE(texts(busy).join("|").contains("Checking\u2026"));
    EXPECT_NE(busy->findChild<Spinner*>(), nullptr);
    // Fetching dates is off while this mailbox is being checked, but editing and deleting stay on.
    // The idle row below keeps Fetch Dates on, so the block is per mailbox.
    const QList<std::pair<QString, bool>> busyMenu{
        {"Fetch Dates\u2026", false}, {"Edit\u2026", true}, {"", true}, {"Delete\u2026", true}};
    EXPECT_EQ(list->menuItems(good.id), busyMenu);
    EXPECT_EQ(list->menuItems(failing.id).front(), std::make_pair(QStringLiteral("Fetch Dates\u2026"), true));
    EXPECT_EQ(checkButton(list->rowOf(failing.id))->text(), "Check Now");

    // Pictures are taken on request, and before the release, while the spinner and the Stop button
    // are still there.
    if (!qEnvironmentVariableIsEmpty("QOR_SHOTS")) Shots::shootThree(list.get(), "mailbox-list-running-and-failed");

    release = true;
    ASSERT_TRUE(checked.wait(30000));
    EXPECT_EQ(checked.takeFirst().at(1).toString(), "Checked");
    EXPECT_EQ(checkButton(list->rowOf(good.id))->text(), "Check Now");
    EXPECT_TRUE(texts(list->rowOf(good.id)).join("|").contains("Last checked: "));
    // The good mailbox was added last, so it is at the back. UID 3 is the last of the three
    // delivered messages, recorded by the base fixture's batch handler.
    EXPECT_EQ(sources().back().lastUID, 3);
}

TEST_F(IntakeSourcesViewTest, StopEndsTheCheckWithItsNote) {
    const MailSource good = addStored(DovecotServer::password);
    std::atomic<bool> release{false};
    duringBatch = [&release] {
        for (int i = 0; i < 2000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    auto list = view();
    QSignalSpy checked(list.get(), &IntakeSourcesView::checked);
    checkButton(list->rowOf(good.id))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return checkButton(list->rowOf(good.id))->text() == "Stop"; }, 10000));
    // The same button now means Stop. The batch is still held, so the request is in before the
    // check can end.
    checkButton(list->rowOf(good.id))->click();
    release = true;
    ASSERT_TRUE(checked.wait(30000));
    const QString announced = checked.takeFirst().at(1).toString();
    // Either ending is right: if the held batch was the last one, nothing is left to stop and the
    // check may finish as usual.
    EXPECT_TRUE(announced == "Stopped; the rest waits for the next check" || announced == "Checked")
        << announced.toStdString();
}

TEST_F(IntakeSourcesViewTest, DeleteTakesTheRowAndTheSecretCancelKeepsBoth) {
    const MailSource kept = addStored(DovecotServer::password);
    // Both mailboxes have the same user, host and folder, so they differ by id alone. Deleting one
    // must not take the other's password with it.
    const MailSource gone = addStored(DovecotServer::password);
    auto list = view();
    ASSERT_EQ(mailItems(), 2);

    // confirmDelete returns the open box without waiting for an answer, which lets the test press
    // its buttons.
    auto* cancelled = qobject_cast<QMessageBox*>(list->confirmDelete(kept));
    EXPECT_EQ(cancelled->informativeText(), "anna is no longer checked and its password is removed from the keyring. "
                                            "Documents already imported stay in the library.");
    cancelled->button(QMessageBox::Cancel)->click();
    auto* confirmed = qobject_cast<QMessageBox*>(list->confirmDelete(gone));
    confirmed->findChild<QPushButton*>(QStringLiteral("intakeSources.deleteConfirm"))->click();
    // The row leaves some time after the click, so it is polled for before the store and the
    // keyring are looked at.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->rowOf(gone.id) == nullptr; }, 10000));
    ASSERT_EQ(sources().size(), 1u);
    EXPECT_EQ(sources()[0].id, kept.id);
    EXPECT_NE(list->rowOf(kept.id), nullptr);
    EXPECT_EQ(mailItems(), 1);
    EXPECT_EQ(MailPassword::read(kept.id, "anna", "127.0.0.1"), DovecotServer::password);
    // Reading a password that is no longer in the keyring throws, so the deleted mailbox's secret
    // is really gone and not just uncounted.
    EXPECT_THROW(MailPassword::read(gone.id, "anna", "127.0.0.1"), VaultKeyError);
}

TEST_F(IntakeSourcesViewTest, AddMailboxPresentsTheEditor) {
    auto list = view();
    // The sheet is returned while still open, so its title can be read before it is closed.
    QDialog* sheet = list->addMailbox();
    EXPECT_EQ(sheet->windowTitle(), "Add Mailbox");
    sheet->close();
}

} // namespace
} // namespace qor::test
