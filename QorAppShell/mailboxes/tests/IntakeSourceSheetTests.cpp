// The mailbox editor against dovecot on 127.0.0.1 and a private keyring: the connection test's
// outcomes, the save that keeps the secret in the keyring and nothing of it in the library, a
// keyring that refuses, and edits that keep or replace the secret.

#include "MailboxesTestSupport.h"
#include "guitesting/PageScreens.h"
#include "mailboxes/IntakeSourceSheet.h"

#include "appearance/AppStyle.h"
#include "controls/ToneLabel.h"
#include "theme/Theme.h"

#include <tests/support/HangingSecretService.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

namespace qor::test {
namespace {

using qor::testing::DovecotServer;

// The tests drive the real sheet through its widgets and wait on the event loop for its background
// work. filledIn() types a new mailbox into a sheet, test() runs the connection test to its end,
// and saveAndWait() saves until the sheet either reports a failure or closes. The checks then read
// the sheet, the stored rows and the keyring.
class IntakeSourceSheetTest : public MailboxesTest {
protected:
    IntakeSourceSheet* sheet(std::optional<MailSource> editing = std::nullopt) {
        auto* made = new IntakeSourceSheet(model, std::move(editing), nullptr);
        // The sheet must outlive its own closing: the fixture owns it, so deletion on close would
        // destroy it twice, and tests still read result() and fields() afterwards.
        made->setAttribute(Qt::WA_DeleteOnClose, false);
        made->show();
        sheets.emplace_back(made);
        return made;
    }
    // Finds a child by object name and type, and gives null when either doesn't match. Most
    // callers use the result at once, so renaming a widget in the sheet means renaming it here.
    template <class T>
    static T* part(QWidget* sheet, const char* name) {
        return sheet->findChild<T*>(QString::fromLatin1(name));
    }
    // The form of a new mailbox on the test's dovecot.
    IntakeSourceSheet* filledIn(const std::string& password, const QString& folder) {
        IntakeSourceSheet* made = sheet();
        // The provider comes first because choosing one writes its own host and port over whatever
        // the fields hold.
        made->chooseProvider(QStringLiteral("Other"));
        part<QLineEdit>(made, "intakeSource.host")->setText(QStringLiteral("127.0.0.1"));
        part<QLineEdit>(made, "intakeSource.port")->setText(QString::number(server_->tlsPort()));
        part<QLineEdit>(made, "intakeSource.username")->setText(QStringLiteral("anna"));
        part<QLineEdit>(made, "intakeSource.password")->setText(QString::fromStdString(password));
        part<QLineEdit>(made, "intakeSource.folder")->setText(folder);
        return made;
    }
    // The first assertion shows that startTest() returns while the test is still running. A failed
    // assertion leaves only this helper, not the calling test, so callers assert testOutcome()
    // themselves before reading it.
    static void test(IntakeSourceSheet* made) {
        made->startTest();
        ASSERT_TRUE(made->isTesting());
        ASSERT_TRUE(QTest::qWaitFor([made] { return !made->isTesting(); }, 30000));
    }
    static void saveAndWait(IntakeSourceSheet* made) {
        // Both spies exist before save() is called, so a signal sent from within that call is
        // counted too. Either signal ends the wait, and the caller has to check which one it was.
        QSignalSpy failed(made, &IntakeSourceSheet::saveFailed);
        QSignalSpy finished(made, &QDialog::finished);
        made->save();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !failed.isEmpty() || !finished.isEmpty(); }, 20000));
    }

    // Keeps each sheet until the fixture goes. Tests that construct a sheet themselves add it here
    // as well.
    std::vector<std::unique_ptr<IntakeSourceSheet>> sheets;
};

// Each outcome is shown in its colour, in light and after each switch of appearance.
TEST_F(IntakeSourceSheetTest, ConnectionTestOutcomes) {
    // The switches of appearance checked below start from a known look, whatever an earlier test
    // left behind.
    AppAppearances::apply(AppAppearance::light);
    const struct {
        std::string password;
        QString folder;
        bool ok;
        QString message;
        QString folderAfter;
        bool picker;
    } cases[] = {
        {DovecotServer::password, "inbox", true, "Signed in and opened INBOX.", "INBOX", true},
        {DovecotServer::password, "bills", true, "Signed in and opened Bills.", "Bills", true},
        {DovecotServer::password, "Rechnungen", false,
         "Connected, but there's no folder named \u201CRechnungen\u201D. Choose one from the Folder menu.",
         "Rechnungen", true},
        {"wrong password", "INBOX", false,
         "Couldn't sign in. Check the username and password, and use an app password if your provider asks for one. "
         "The server said: Authentication failed.",
         "INBOX", false},
    };
    for (const auto& c : cases) {
        IntakeSourceSheet* made = filledIn(c.password, c.folder);
        test(made);
        ASSERT_TRUE(made->testOutcome()) << c.folder.toStdString();
        EXPECT_EQ(made->testOutcome()->first, c.ok) << c.folder.toStdString();
        EXPECT_EQ(made->testOutcome()->second, c.message);
        // On success the field takes over the server's spelling, so "bills" reads "Bills"
        // afterwards. A folder that wasn't found stays as typed.
        EXPECT_EQ(made->fields().folder, c.folderAfter);
        auto* outcome = part<QLabel>(made, "intakeSource.outcome");
        EXPECT_TRUE(outcome->isVisible());
        EXPECT_EQ(outcome->text(), c.message);
        expectSheetsFollowEachSwitch(
            {ThemedSheet::drawn("the outcome", outcome, c.ok ? &Theme::success : &Theme::destructiveText)});
        // One stacked widget holds both the folder field and the picker. The picker shows whenever
        // the server listed its folders, so also when the wanted one is missing, but not when the
        // sign-in failed and there was no list.
        auto* control = made->findChild<QStackedWidget*>();
        auto* picker = part<QComboBox>(made, "intakeSource.folderPicker");
        EXPECT_EQ(control->currentWidget() == picker, c.picker) << c.folder.toStdString();
        if (c.picker) {
            EXPECT_EQ(picker->itemText(0), "INBOX");
            // A folder the server lacks shows as the picker's text with no entry chosen.
            EXPECT_EQ(picker->currentIndex() < 0, !c.ok);
        }
        EXPECT_EQ(lastAnnouncement(), c.message);
        // Choosing a provider turns the picker back into the field, keeping its text.
        made->chooseProvider(QStringLiteral("Other"));
        // The provider was "Other" already, so even choosing the same one again drops the outcome.
        EXPECT_FALSE(made->testOutcome());
        EXPECT_EQ(control->currentWidget(), part<QLineEdit>(made, "intakeSource.folder"));
        EXPECT_EQ(made->fields().folder, c.folderAfter);
    }
}

// The button pressed keeps the focus once the test is over, though it could not hold it while
// disabled; focus moved on by the person during the test stays where they put it.
TEST_F(IntakeSourceSheetTest, TheFocusReturnsToTestConnectionAfterTheTest) {
    for (const bool movedOn : {false, true}) {
        IntakeSourceSheet* made = filledIn(DovecotServer::password, "INBOX");
        // A widget has keyboard focus only in the active window, so the sheet must be active
        // before the focus can be checked.
        QApplication::setActiveWindow(made);
        ASSERT_TRUE(QTest::qWaitForWindowActive(made));
        auto* button = part<QPushButton>(made, "intakeSource.test");
        auto* username = part<QLineEdit>(made, "intakeSource.username");
        button->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(button->hasFocus());
        // The space key presses the button while it has the focus, as a keyboard user would.
        // Calling startTest() directly wouldn't show that the focus comes back to the button that
        // was pressed.
        QTest::keyClick(button, Qt::Key_Space);
        ASSERT_TRUE(made->isTesting());
        if (movedOn) username->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([made] { return !made->isTesting(); }, 30000));
        // The two branches need a common pointer type, and casting one of them to QWidget is
        // enough for the other to follow.
        QWidget* expected = movedOn ? static_cast<QWidget*>(username) : button;
        EXPECT_EQ(QApplication::focusWidget(), expected)
            << (movedOn ? "moved on" : "left alone") << ": focus on "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
        // This round's window is closed so that it doesn't compete with the next one for
        // activation.
        made->close();
    }
}

TEST_F(IntakeSourceSheetTest, AnEditDuringTheTestIsNotWhatTheOutcomeDescribes) {
    IntakeSourceSheet* made = filledIn(DovecotServer::password, "inbox");
    made->startTest();
    // The name ".invalid" is reserved and never resolves, so the success below can only come from
    // the values taken when the test started.
    part<QLineEdit>(made, "intakeSource.host")->setText(QStringLiteral("mail.example.invalid"));
    ASSERT_TRUE(QTest::qWaitFor([made] { return !made->isTesting(); }, 30000));
    ASSERT_TRUE(made->testOutcome());
    EXPECT_EQ(made->testOutcome()->second, "Signed in and opened INBOX.");
}

TEST_F(IntakeSourceSheetTest, SavingKeepsTheSecretInTheKeyringOnly) {
    IntakeSourceSheet* made = filledIn(DovecotServer::password, "Bills");
    saveAndWait(made);
    EXPECT_FALSE(made->isVisible());
    EXPECT_EQ(made->result(), QDialog::Accepted);
    const std::vector<MailSource> stored = sources();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].host, "127.0.0.1");
    EXPECT_EQ(stored[0].mailbox, "Bills");
    // The sheet is closed by now, but its fields can still be read because the fixture keeps it
    // alive.
    EXPECT_EQ(stored[0].since, made->fields().since.toStdString());
    EXPECT_EQ(mailItems(), 1);
    // The secret is found by the row's ID together with user name and host, so a row needs its ID
    // before its secret can be stored.
    EXPECT_EQ(MailPassword::read(stored[0].id, "anna", "127.0.0.1"), DovecotServer::password);
    const std::string everything = everythingStored();
    // Finding the host first proves that the raw read reaches the stored row. Without it the two
    // searches for the secret would also pass on an empty read.
    EXPECT_NE(everything.find("127.0.0.1"), std::string::npos) << "the raw read found the row";
    EXPECT_EQ(everything.find("Pa55"), std::string::npos);
    EXPECT_EQ(everything.find(DovecotServer::password), std::string::npos);
}

// A keyring with no default keyring, one whose prompt never appears, and none at all: the sheet
// says what is missing and what to do, keeps no row, and saves once the keyring is there again.
TEST_F(IntakeSourceSheetTest, AKeyringThatTakesNoPasswordLeavesNoRowAndSaysWhatToDo) {
    // Declared outside the table because one step creates the service and a later one removes it.
    // Both lambdas hold a reference to this variable, so it has to outlive the table.
    std::unique_ptr<qor::testing::HangingSecretService> hanging;
    struct Case {
        const char* name;
        std::function<void()> take, giveBack;
        QString text;
    };
    // take() puts the keyring into the failing state and giveBack() restores it. An assertion that
    // fails inside one of these lambdas ends only the lambda, and the loop goes on.
    const std::vector<Case> cases = {
        {"no default keyring", [] { ASSERT_TRUE(daemon_->refuseNewItems(true)); },
         [] { ASSERT_TRUE(daemon_->refuseNewItems(false)); },
         "Couldn't save the mailbox. The desktop keyring has no default keyring to keep the password in. Make one "
         "of its keyrings the default in your desktop's password manager, then try again."},
        {"a prompt that never appears",
         [&hanging] {
             // The real daemon stops before the hanging service starts, since only one service at
             // a time can own the Secret Service name on the bus. giveBack() goes the opposite
             // way.
             daemon_->stop();
             hanging = std::make_unique<qor::testing::HangingSecretService>();
             ASSERT_TRUE(hanging->ready());
             // The deadline of two seconds lets the save give up well within the twenty that
             // saveAndWait() allows. It's a setting of the whole process, so giveBack() has to
             // restore the default for the rows and tests that follow.
             SecretService::setDeadline(std::chrono::seconds(2));
         },
         [&hanging] {
             // The count has to be read before the service is destroyed on the next line.
             EXPECT_EQ(hanging->dismissed(), 1) << "the prompt was left open";
             hanging.reset();
             SecretService::setDeadline(SecretService::defaultDeadline);
             daemon_->start();
         },
         "Couldn't save the mailbox. The desktop keyring asked to show a prompt (to unlock a keyring or to make a "
         "default one), and none appeared or nobody answered it. Open your desktop's password manager, unlock a "
         "keyring and make it the default, then try again."},
        {"no keyring", [] { daemon_->stop(); }, [] { daemon_->start(); },
         "Couldn't save the mailbox. No desktop keyring is running to keep the password. Start your desktop's "
         "keyring, or sign in to a desktop session that has one, then try again."},
    };
    for (const Case& test : cases) {
        test.take();
        IntakeSourceSheet* made = filledIn(DovecotServer::password, "INBOX");
        saveAndWait(made);
        EXPECT_TRUE(made->isVisible()) << test.name;
        // The same sentence has to reach the problem, the status line and the announcement to
        // screen readers, so a change of wording in one place shows up here.
        EXPECT_EQ(made->problemText(), test.text) << test.name;
        EXPECT_EQ(made->statusText(), test.text) << test.name;
        EXPECT_EQ(lastAnnouncement(), test.text) << test.name;
        EXPECT_TRUE(sources().empty()) << test.name;
        test.giveBack();
        // The items are counted only after giveBack(), when there is a working keyring to ask
        // again.
        EXPECT_EQ(mailItems(), 0) << test.name;
        // Every field stays as typed, so a second try needs no retyping.
        EXPECT_EQ(made->fields().password.toStdString(), DovecotServer::password);
        EXPECT_EQ(made->fields().username, "anna");
        // The second try uses the same sheet with nothing retyped, which shows that a failed save
        // leaves it fully usable.
        saveAndWait(made);
        EXPECT_FALSE(made->isVisible()) << test.name;
        ASSERT_EQ(sources().size(), 1u) << test.name;
        // The next round expects to find no row and no keyring item, so the mailbox just saved has
        // to go.
        model->remove(sources().front());
    }
}

// Cancel while the keyring waits on a prompt that never appears: the sheet closes at once, the
// prompt is dismissed, and no mailbox stays, with or without its password.
TEST_F(IntakeSourceSheetTest, CancelWhileTheKeyringWaitsAddsNoMailbox) {
    daemon_->stop();
    auto hanging = std::make_unique<qor::testing::HangingSecretService>();
    ASSERT_TRUE(hanging->ready());
    IntakeSourceSheet* made = filledIn(DovecotServer::password, "INBOX");
    // save() is called directly because saveAndWait() would wait for an end that doesn't come
    // while the prompt stays unanswered.
    made->save();
    // Cancel must fall within the wait for the prompt. Clicking earlier would test a save that
    // hasn't reached the keyring yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return hanging->prompted() == 1; }, 20000)) << "the keyring was never asked";
    // The row is written before its secret, as the secret is filed under the row's ID. That's why
    // cancelling has something to take back.
    ASSERT_EQ(sources().size(), 1u) << "the row waits for its secret";
    part<QPushButton>(made, "intakeSource.cancel")->click();
    // The sheet closes within the click itself. Dismissing the prompt and removing the row happen
    // afterwards, so those two are polled for.
    EXPECT_FALSE(made->isVisible());
    EXPECT_EQ(made->result(), QDialog::Rejected);
    EXPECT_TRUE(QTest::qWaitFor([&] { return hanging->dismissed() == 1; }, 20000)) << "the prompt was left open";
    EXPECT_TRUE(QTest::qWaitFor([&] { return sources().empty(); }, 20000))
        << sources().size() << " mailbox(es) kept after Cancel";
    // The hanging service is gone before the daemon starts, so the name on the bus is free. Only
    // then can the items be counted.
    hanging.reset();
    daemon_->start();
    EXPECT_EQ(mailItems(), 0);
}

TEST_F(IntakeSourceSheetTest, EditsKeepOrReplaceTheSecretAndReadAgainWhenTheyShould) {
    const MailSource added = addStored(DovecotServer::password, "Bills");
    store->mail().recordMailSync(added.id, 77, 40);
    const struct {
        QString password;
        QString folder;
        bool rescan;
        std::string secretAfter;
        std::int64_t lastUIDAfter;
    } cases[] = {
        // Only the date: the place in the mailbox stays.
        {"", "Bills", false, DovecotServer::password, 40},
        {"", "Bills", true, DovecotServer::password, 0},
        // Another letter case is another folder.
        {"", "BILLS", false, DovecotServer::password, 0},
        {"n\u00E9w s\u00E9cret", "BILLS", false, "n\u00E9w s\u00E9cret", 40},
    };
    // The rows build on one another, so their order matters. The third renames Bills to BILLS and
    // so resets the last UID to 0. The fourth starts from BILLS, changes only the password and
    // keeps 40. Moved up, it would change the folder as well and end at 0.
    for (const auto& c : cases) {
        // Puts the place in the mailbox back to validity 77 and UID 40, since a previous round may
        // have reset it to 0. The error on the next line is there so that the save can be seen to
        // clear it.
        store->mail().recordMailSync(added.id, 77, 40);
        store->mail().recordMailError(added.id, "timed out");
        // The row is read afresh because earlier rounds changed its folder. Passing the row from
        // the start would edit outdated values.
        IntakeSourceSheet* made = sheet(sources().back());
        // The saved secret is read in the background after the sheet opens, so the test waits
        // until it has arrived before checking the fields that depend on it.
        ASSERT_TRUE(QTest::qWaitFor([made] { return !made->fields().saved.isEmpty(); }, 10000));
        EXPECT_TRUE(made->testOutcome() == std::nullopt);
        EXPECT_EQ(part<QLineEdit>(made, "intakeSource.password")->placeholderText(), "Leave blank to keep it");
        EXPECT_TRUE(part<QPushButton>(made, "intakeSource.save")->isEnabled());
        part<QLineEdit>(made, "intakeSource.password")->setText(c.password);
        part<QLineEdit>(made, "intakeSource.folder")->setText(c.folder);
        made->findChild<QCheckBox*>(QStringLiteral("intakeSource.rescan"))->setChecked(c.rescan);
        made->findChild<QDateEdit*>()->setDate(QDate(2025, 3, 5));
        saveAndWait(made);
        ASSERT_FALSE(made->isVisible()) << made->problemText().value_or("").toStdString();
        const MailSource after = sources().back();
        EXPECT_EQ(after.lastUID, c.lastUIDAfter) << c.folder.toStdString() << " " << c.rescan;
        // Only the last UID is reset when the mailbox is to be read again. The validity stays at
        // 77 in each case.
        EXPECT_EQ(after.uidValidity, 77);
        EXPECT_EQ(after.mailbox, c.folder.toStdString());
        EXPECT_EQ(after.since, "2025-03-05");
        EXPECT_EQ(after.lastError, std::nullopt);
        EXPECT_EQ(after.host, added.host);
        EXPECT_EQ(after.port, added.port);
        EXPECT_EQ(MailPassword::read(added.id, "anna", "127.0.0.1"), c.secretAfter);
        // A new password replaces the item in the keyring and doesn't add a second one.
        EXPECT_EQ(mailItems(), 1);
    }
    EXPECT_EQ(everythingStored().find("s\u00E9cret"), std::string::npos);
}

TEST_F(IntakeSourceSheetTest, AnEditTestsWithTheSavedSecret) {
    const MailSource added = addStored(DovecotServer::password, "inbox");
    IntakeSourceSheet* made = sheet(added);
    ASSERT_TRUE(QTest::qWaitFor([made] { return !made->fields().saved.isEmpty(); }, 10000));
    // The password field is still empty here, so signing in can only work with the secret from the
    // keyring. The folder then changes from "inbox" to the server's "INBOX", as it does for a new
    // mailbox.
    test(made);
    ASSERT_TRUE(made->testOutcome());
    EXPECT_TRUE(made->testOutcome()->first) << made->testOutcome()->second.toStdString();
    EXPECT_EQ(made->fields().folder, "INBOX");
}

TEST_F(IntakeSourceSheetTest, AMissingSecretAsksForThePasswordAgain) {
    const MailSource added = addStored(DovecotServer::password);
    // Only the secret is removed and the row stays, as when a keyring was emptied outside the app.
    MailPassword::remove(added.id, added.username, added.host);
    IntakeSourceSheet* made = sheet(added);
    QSignalSpy read(made, &IntakeSourceSheet::savedPasswordRead);
    // The spy is created after the sheet, which works because the result of the read is delivered
    // through the event loop that wait() runs.
    ASSERT_TRUE(read.wait(10000));
    auto* line = part<QLabel>(made, "intakeSource.status");
    EXPECT_EQ(line->text(), "Couldn't read the saved password. Enter it again.");
    // The hint goes back to the one of a new mailbox, since with no saved secret a blank field
    // can't mean "keep it".
    EXPECT_EQ(part<QLineEdit>(made, "intakeSource.password")->placeholderText(), "App password");
    EXPECT_FALSE(part<QPushButton>(made, "intakeSource.save")->isEnabled());
    EXPECT_FALSE(part<QPushButton>(made, "intakeSource.test")->isEnabled());
    part<QLineEdit>(made, "intakeSource.password")->setText(QStringLiteral("again"));
    // Typing a password clears the message about the failed read and enables saving again, with no
    // second read of the keyring.
    EXPECT_EQ(made->statusText(), "");
    EXPECT_TRUE(part<QPushButton>(made, "intakeSource.save")->isEnabled());
}

TEST_F(IntakeSourceSheetTest, ANewSheetAndItsPortFilter) {
    IntakeSourceSheet* made = sheet();
    EXPECT_EQ(made->windowTitle(), "Add Mailbox");
    EXPECT_EQ(part<QComboBox>(made, "intakeSource.provider")->currentText(), "iCloud Mail");
    EXPECT_EQ(part<QLineEdit>(made, "intakeSource.host")->text(), "imap.mail.me.com");
    EXPECT_EQ(part<QLineEdit>(made, "intakeSource.password")->placeholderText(), "App password");
    EXPECT_EQ(made->statusText(), "Enter the username.");
    // The preset fills in host and port, so the focus starts at the first field the person has to
    // complete.
    EXPECT_EQ(made->focusWidget(), part<QLineEdit>(made, "intakeSource.username"));
    auto* port = part<QLineEdit>(made, "intakeSource.port");
    // Text set by code passes through the filter as well: "99a3" is cut to "993" at once.
    port->setText(QStringLiteral("99a3"));
    EXPECT_EQ(port->text(), "993");
    port->setText(QString());
    // The user name is still empty too, but the port is checked before it, so its message takes
    // over the status line.
    EXPECT_EQ(made->statusText(), "Enter a port from 1 to 65535 (usually 993).");
    EXPECT_FALSE(part<QPushButton>(made, "intakeSource.test")->isEnabled());
    EXPECT_FALSE(part<QPushButton>(made, "intakeSource.save")->isEnabled());
}

// The day field is outlined as the folder field beside it is, in either appearance, with the
// theme's chevron on its drop-down.
TEST_F(IntakeSourceSheetTest, TheDayFieldIsOutlinedLikeTheOtherFields) {
    IntakeSourceSheet* made = sheet();
    // The outlines are measured on the drawn widgets, so the window has to be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(made));
    auto* since = part<QDateEdit>(made, "intakeSource.since");
    auto* folder = part<QLineEdit>(made, "intakeSource.folder");
    ASSERT_TRUE(since && folder);
    for (const auto& [name, look] : {std::pair{"dark", AppAppearance::dark}, {"light", AppAppearance::light}}) {
        SCOPED_TRACE(name);
        AppAppearances::apply(look);
        // The sheet's updates may be held back while the appearance changes. Measuring before they
        // are on again could still see the old look.
        ASSERT_TRUE(QTest::qWaitFor([made] { return made->updatesEnabled(); }));
        QApplication::processEvents();
        EXPECT_GE(test::outlineContrast(folder), Theme::controlContrastMinimum);
        EXPECT_GE(test::outlineContrast(since), Theme::controlContrastMinimum) << "the day field has no outline";
        EXPECT_TRUE(since->findChild<QWidget*>(QStringLiteral("comboArrow"), Qt::FindDirectChildrenOnly));
    }
}

// The sheet takes its Microsoft settings as an argument, so each test decides about the client ID
// without touching the build's own.
MicrosoftSettings withClient(bool configured) {
    MicrosoftSettings settings = MicrosoftSettings::built();
    settings.clientID = configured ? "client-1" : "";
    settings.imapHost = "outlook.office365.com";
    return settings;
}

TEST_F(IntakeSourceSheetTest, AStoredMicrosoftMailboxFollowsTheClientID) {
    const MailSource added = [&] {
        // For a Microsoft mailbox the stored secret is the refresh token. It goes in through the
        // same field as a password.
        model->add({"outlook.office365.com", 993, "anna@example.com", "refresh-1", "INBOX"}, std::nullopt);
        return sources().back();
    }();
    // The same stored row is opened twice. With a client ID the sheet offers the sign-in button,
    // without one the password field. The saved secret counts in both cases, so saving is possible
    // at once.
    for (const bool configured : {true, false}) {
        auto* made = new IntakeSourceSheet(model, added, nullptr, withClient(configured));
        sheets.emplace_back(made);
        made->show();
        ASSERT_TRUE(QTest::qWaitFor([made] { return !made->fields().saved.isEmpty(); }, 10000));
        auto* button = part<QPushButton>(made, "intakeSource.signIn");
        auto* password = part<QLineEdit>(made, "intakeSource.password");
        EXPECT_EQ(button->isVisibleTo(made), configured);
        EXPECT_EQ(password->isVisibleTo(made), !configured);
        EXPECT_EQ(password->placeholderText(), "Leave blank to keep it");
        EXPECT_EQ(made->statusText(), "");
        EXPECT_TRUE(part<QPushButton>(made, "intakeSource.save")->isEnabled());
        if (configured) {
            QStringList shown;
            // Only labels that would be visible with the sheet count, so a hidden "Signed in"
            // doesn't pass.
            for (auto* label : made->findChildren<QLabel*>())
                if (label->isVisibleTo(made)) shown << label->text();
            EXPECT_TRUE(shown.contains("Signed in"));
        }
    }
}

// The refresh token ends up in the password field, so a result with only an access token counts as
// unfinished and leaves the field empty. The second row has neither tokens nor an exception, only
// its flag set, and produces no message. An exception gives a general message without its own
// text, "socket closed".
TEST_F(IntakeSourceSheetTest, MicrosoftSignInOutcomes) {
    const struct {
        IntakeSourceSheet::SignInResult result;
        QString password;
        std::optional<QString> problem;
    } cases[] = {
        {{MicrosoftTokens{"access", std::string("refresh-2")}, false, nullptr}, "refresh-2", std::nullopt},
        {{std::nullopt, true, nullptr}, "", std::nullopt},
        {{MicrosoftTokens{"access", std::nullopt}, false, nullptr},
         "",
         QString("Couldn't finish signing in to Microsoft. Try again.")},
        {{std::nullopt, false, std::make_exception_ptr(std::runtime_error("socket closed"))},
         "",
         QString("Couldn't sign in to Microsoft. Try again.")},
    };
    for (const auto& c : cases) {
        QString hint;
        // The replacement calls done() before it returns, so everything can be checked right after
        // the click without waiting. It holds references to the hint and the row, so it mustn't be
        // used once they are gone.
        IntakeSourceSheet::setMicrosoftSignIn([&](QWidget*, const QString& loginHint, auto done) {
            hint = loginHint;
            done(c.result);
        });
        auto* made = new IntakeSourceSheet(model, std::nullopt, nullptr, withClient(true));
        sheets.emplace_back(made);
        made->chooseProvider(QStringLiteral("Outlook.com or Microsoft 365"));
        auto* button = part<QPushButton>(made, "intakeSource.signIn");
        // Blanks alone don't count as a user name, so the button stays disabled until there is an
        // address to sign in with.
        part<QLineEdit>(made, "intakeSource.username")->setText(QStringLiteral("  "));
        EXPECT_FALSE(button->isEnabled());
        EXPECT_EQ(made->statusText(), "Enter the username.");
        part<QLineEdit>(made, "intakeSource.username")->setText(QStringLiteral(" anna@example.com\t"));
        EXPECT_EQ(made->statusText(), "Sign in with Microsoft.");
        button->click();
        // The address is passed on as the login hint without the blanks around it.
        EXPECT_EQ(hint, "anna@example.com");
        EXPECT_EQ(made->fields().password, c.password);
        EXPECT_EQ(made->problemText(), c.problem);
        // The button is back to its usual text and enabled after each outcome, so signing in can
        // be tried again.
        EXPECT_EQ(button->text(), "Sign in with Microsoft");
        EXPECT_TRUE(button->isEnabled());
        // Another provider signs in with a password: the token is not kept for it.
        made->chooseProvider(QStringLiteral("Gmail"));
        EXPECT_EQ(made->fields().password, "");
    }
    // The replacement is set for the whole class, not for one sheet. It's cleared here because it
    // would otherwise outlive the variables it refers to.
    IntakeSourceSheet::setMicrosoftSignIn({});
}

using IntakeSourceSheetScreens = PageScreens<IntakeSourceSheetTest>;

TEST_F(IntakeSourceSheetScreens, AddingAndAfterAFailedTest) {
    IntakeSourceSheet* adding = sheet();
    part<QLineEdit>(adding, "intakeSource.username")->setText(QStringLiteral("anna@example.com"));
    shootThree(adding, QStringLiteral("mailbox-editor-adding"));
    // The failed sign-in comes before any folder is looked up, so this picture shows the plain
    // folder field. The next one signs in and shows the picker with a name the server doesn't
    // have.
    IntakeSourceSheet* failed = filledIn("wrong password", "Rechnungen");
    test(failed);
    shootThree(failed, QStringLiteral("mailbox-editor-failed-test"));
    IntakeSourceSheet* missing = filledIn(DovecotServer::password, "Rechnungen");
    test(missing);
    shootThree(missing, QStringLiteral("mailbox-editor-no-such-folder"));
    ASSERT_TRUE(daemon_->refuseNewItems(true));
    IntakeSourceSheet* refused = filledIn(DovecotServer::password, "INBOX");
    saveAndWait(refused);
    shootThree(refused, QStringLiteral("mailbox-editor-no-default-keyring"));
    // The refusal is lifted again so that it doesn't outlast the one picture that needs it.
    ASSERT_TRUE(daemon_->refuseNewItems(false));
}

} // namespace
} // namespace qor::test
