// The vault's screens driven as a person would, against real library folders and a real keyring:
// the first run, the unlock screen, the password reset, the recovery key panel, the restore sheet,
// a restore cut short, and the security settings with the password and recovery key changes and
// the erase. The custody events are read back from the database after each flow. With QOR_SHOTS,
// the notices of stopped backups and restores and of a restore that left entries out are saved.

#include "appcore/AppNotifications.h"
#include "appcore/AppSettings.h"
#include "appcore/AppInfo.h"
#include "appcore/ShellModel.h"
#include "appearance/FocusLanding.h"
#include "appearance/FocusRing.h"
#include "shell/AppShell.h"
#include "library/ImportQueueModel.h"
#include "librarywindow/LibraryWindow.h"
#include "vaultscreens/ChangePasswordView.h"
#include "shell/LibraryRootView.h"
#include "shell/LibraryView.h"
#include "shell/MainWindow.h"
#include "vaultscreens/NewRecoveryKeyView.h"
#include "appcore/QuorrelAppDelegate.h"
#include "shell/QuorrelScenes.h"
#include "reminders/CalendarReminderPresenter.h"
#include "vaultscreens/RecoverView.h"
#include "vaultscreens/RecoveryKeyPanel.h"
#include "vaultscreens/RestoreView.h"
#include "vaultscreens/SecuritySettingsView.h"
#include "vaultscreens/SetUpVaultView.h"
#include "vaultscreens/UnlockView.h"
#include "guitesting/PageScreens.h"
#include "guitesting/VaultSessionFixture.h"
#include "theme/Theme.h"

#include <opening/Library.h>
#include <testing/ArchiveTestSupport.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QVBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleOptionButton>
#include <QTest>

#include <optional>

namespace qor::test {
namespace {

// Searches at any depth under the given widget. A name that isn't there, or belongs to another
// type, is a non-fatal failure that prints the name and gives null. The callers use the result at
// once, so a changed object name has to be changed here too.
template <class T>
T* named(QWidget* in, const QString& id) {
    auto* found = in->findChild<T*>(id);
    EXPECT_TRUE(found) << id.toStdString();
    return found;
}

// Replaces what the field holds, so a flow can fill the same field again after a refused attempt.
void type(QWidget* in, const QString& id, const QString& text) {
    auto* field = named<QLineEdit>(in, id);
    // insert() adds at the cursor, so text left from an earlier step would stay in front of the
    // new one.
    field->clear();
    // As typed or pasted; QTest's key clicks know only ASCII.
    field->insert(text);
}

// A disabled button ignores click() without a word, so the check makes a skipped step fail here
// and not somewhere later. The assertion leaves this function only; the test itself goes on.
void click(QWidget* in, const QString& id) {
    auto* button = named<QAbstractButton>(in, id);
    ASSERT_TRUE(button->isEnabled()) << id.toStdString();
    button->click();
}

// Gives the text only while the label is shown, so an empty result means that no problem is on the
// screen, whatever the hidden label still holds. isHidden() asks about the label itself, not
// whether its window is visible.
QString shownProblem(QWidget* in, const QString& id) {
    auto* label = named<QLabel>(in, id);
    return label->isHidden() ? QString() : label->text();
}

// The open message box's button with this text.
QAbstractButton* answer(const QString& text) {
    // A message box is a window of its own even when it has a parent, so it is looked for among
    // the top-level widgets.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible())
            for (QAbstractButton* button : box->buttons())
                if (button->text() == text) return button;
    // Null serves two uses: waiting for a box that is still to open, and proving that a button
    // isn't offered.
    return nullptr;
}

// Sets a shown LibraryRootView over the fixture's session. The tests act through its screens and
// then check the session, the vault file's text and the recorded events, so a screen that looks
// right while the library did something else still fails.
class VaultScreensTest : public VaultSessionFixture {
protected:
    void SetUp() override {
        // The base goes first, since attach() below dereferences the session, which has to exist
        // by then.
        VaultSessionFixture::SetUp();
        root = std::make_unique<LibraryRootView>(std::make_shared<PaletteStore>(), LibraryView::Hooks{});
        root->attach(*session);
        root->show();
    }
    void TearDown() override {
        // Dialogs a test left open go first, while the view and the session they may refer to
        // still exist.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(top)) delete top;
        // Reset by hand because the view is attached to the session: left to the destructor, it
        // would outlive the base's TearDown.
        root.reset();
        VaultSessionFixture::TearDown();
    }
    bool showsLibrary() const { return root->currentWidget() == root->library(); }
    // Waits for the lock to finish, then checks that the window went over to the unlock screen. A
    // failed assertion returns from here only, so a test that can't go on without the lock has to
    // wrap the call in ASSERT_NO_FATAL_FAILURE.
    void lockFromScreens() {
        lockAndWait(*session);
        ASSERT_EQ(root->currentWidget(), root->unlockView());
    }
    // Locks, then unlocks as a person does: the window active, the password typed and Return.
    void lockAndUnlockByKeyboard() {
        lockFromScreens();
        // Keyboard focus belongs to the active window. Without this wait, what a test says about
        // the focus after unlocking would depend on the window system's timing.
        root->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
        UnlockView* unlock = root->unlockView();
        type(unlock, QStringLiteral("unlock.password"), password);
        QTest::keyClick(named<QLineEdit>(unlock, QStringLiteral("unlock.password")), Qt::Key_Return);
        // Up to a minute, since the key is derived from the password before the library opens, and
        // that can be slow on a busy machine.
        ASSERT_TRUE(waitFor([&] { return showsLibrary(); }, 60000));
    }
    // Keeps the events' names in their order and drops the payloads. Compared as a whole list, an
    // event too many fails a test just as a missing one does.
    std::vector<std::string> types() {
        std::vector<std::string> found;
        for (const auto& event : events(rootFolder())) found.push_back(event.first);
        return found;
    }
    // In this class root is the view and hides the base's member of the same name, which is the
    // library's folder. The folder is reached through here.
    const fs::path& rootFolder() const { return VaultSessionFixture::root; }
    // The set-up's key step after a good password, its check box given the focus from the keyboard.
    QCheckBox* keyStepWithTheBoxFocused() {
        SetUpVaultView* setUp = root->setUpView();
        type(setUp, QStringLiteral("setup.password"), password);
        type(setUp, QStringLiteral("setup.confirm"), password);
        setUp->proceed();
        // No panel means the password step refused to go on. Null reports that to the caller,
        // because the ASSERT macros can't be used in a function that returns a value.
        if (!setUp->keyPanel()) return nullptr;
        root->activateWindow();
        if (!QTest::qWaitForWindowActive(root.get())) return nullptr;
        auto* saved = named<QCheckBox>(setUp, QStringLiteral("setup.saved"));
        // The ring has to be in place before the focus moves. The focus is cleared first because
        // setting it on a widget that already has it sends no focus event, and the Tab reason
        // marks it as coming from the keyboard.
        FocusRing::install();
        saved->clearFocus();
        saved->setFocus(Qt::TabFocusReason);
        return saved;
    }

    std::unique_ptr<LibraryRootView> root;
};

TEST_F(VaultScreensTest, FirstRunChecksThePasswordThenShowsOneKeyAndCreatesTheLibrary) {
    SetUpVaultView* setUp = root->setUpView();
    ASSERT_EQ(root->currentWidget(), setUp);
    // "elevenchars" has 11 characters and a confirmation that differs, yet only the length is
    // named: it is checked first. "twelve chars" has exactly 12 with its space and passes that
    // check, and the space at the end of its confirmation counts as a difference, so nothing is
    // trimmed. In the last case the thumb and its skin tone count as one character.
    const std::vector<std::tuple<QString, QString, QString>> cases{
        {QStringLiteral("elevenchars"), QStringLiteral("different"), QStringLiteral("Use at least 12 characters.")},
        {QStringLiteral("twelve chars"), QStringLiteral("twelve chars "), QStringLiteral("The passwords don't match.")},
        // Twelve characters as a person counts them, though many more bytes.
        {QStringLiteral("äöüßéèñçå🙂👍🏽é"), QStringLiteral("äöüßéèñçå🙂👍🏽é"),
         QString()},
    };
    for (const auto& [typed, again, problem] : cases) {
        type(setUp, QStringLiteral("setup.password"), typed);
        type(setUp, QStringLiteral("setup.confirm"), again);
        QTest::keyClick(named<QLineEdit>(setUp, QStringLiteral("setup.confirm")), Qt::Key_Return);
        EXPECT_EQ(shownProblem(setUp, QStringLiteral("setup.problem")), problem) << typed.toStdString();
        // A shown problem goes with the next key typed, before anything is submitted again. The
        // added X does no harm, since type() empties the field for the next case.
        if (!problem.isEmpty()) {
            QTest::keyClick(named<QLineEdit>(setUp, QStringLiteral("setup.password")), Qt::Key_X);
            EXPECT_TRUE(shownProblem(setUp, QStringLiteral("setup.problem")).isEmpty());
        }
    }
    // The last case had no problem, so its Return has already led to the key step.
    ASSERT_TRUE(setUp->keyPanel());
    const QString key = named<QLabel>(setUp, QStringLiteral("setup.recovery"))->text();
    // Eight groups of four characters with seven hyphens between them: 32 + 7 = 39.
    EXPECT_EQ(key.size(), 39);
    auto* create = named<QPushButton>(setUp, QStringLiteral("setup.create"));
    EXPECT_FALSE(create->isEnabled());
    EXPECT_EQ(create->toolTip(), QStringLiteral("Tick the box above first"));
    named<QCheckBox>(setUp, QStringLiteral("setup.saved"))->setChecked(true);
    // Going back withdraws the tick but keeps the key. A new key on the way forward would make
    // worthless the one a person has already written down, while the tick has to be given again
    // for the step to go on.
    setUp->back();
    EXPECT_FALSE(named<QCheckBox>(setUp, QStringLiteral("setup.saved"))->isChecked());
    setUp->proceed();
    EXPECT_EQ(named<QLabel>(setUp, QStringLiteral("setup.recovery"))->text(), key);
    named<QCheckBox>(setUp, QStringLiteral("setup.saved"))->setChecked(true);
    // Tabbed to and taken with Return, as a person at the keyboard does.
    create->setFocus();
    QTest::keyClick(create, Qt::Key_Return);
    // Checked before the wait below: the passwords leave the fields as soon as they are handed
    // over, not once the library has been made.
    for (const QString& field : {QStringLiteral("setup.password"), QStringLiteral("setup.confirm")})
        EXPECT_TRUE(named<QLineEdit>(setUp, field)->text().isEmpty()) << field.toStdString();
    ASSERT_TRUE(waitFor([&] { return showsLibrary(); }, 60000)) << session->message().toStdString();

    // The key on show is the one the vault was made with.
    code = *RecoveryCode::parse(key.toStdString());
    // The refused passwords and the step back leave no event: the history begins with the
    // creation.
    EXPECT_EQ(types(), (std::vector<std::string>{"vault_created"}));
}

// The key step's check box is flush with its column's edge: its focus ring stands outside it, in
// the card around the column, not over its box.
TEST_F(VaultScreensTest, TheKeyStepsCheckBoxIsRingedOutsideItsBox) {
    QCheckBox* saved = keyStepWithTheBoxFocused();
    ASSERT_TRUE(saved);
    QWidget* ring = nullptr;
    // The ring is looked up again on each pass, because it may be made, or shown, only some time
    // after the focus has moved.
    ASSERT_TRUE(waitFor([&] {
        ring = root->findChild<QWidget*>(QStringLiteral("focusRing"));
        return ring && ring->isVisible();
    })) << "the check box took the focus without a ring";
    // Brings the ring into the check box's own coordinates: its corner is mapped up to its window,
    // then from the window down to the check box. Only then can the two rectangles be compared.
    const QRect around(saved->mapFrom(saved->window(), ring->mapTo(ring->window(), QPoint())), ring->size());
    // The ring has to clear the check box by at least 2 pixels on each side: around one of 200 by
    // 20 it must cover 204 by 24, starting at -2, -2.
    EXPECT_TRUE(around.contains(saved->rect().adjusted(-2, -2, 2, 2)))
        << "the ring at " << around.x() << "," << around.y() << " " << around.width() << "x" << around.height()
        << " around a box of " << saved->width() << "x" << saved->height();
}

// The key step's empty box reads on its page in both appearances, as a control's boundary does:
// every pixel of the middle ten of each side, where the corners' rounding has not begun, stands at
// 3:1 or more against the page beside the box.
TEST_F(VaultScreensTest, TheKeyStepsEmptyBoxStandsOutFromItsPage) {
    QCheckBox* saved = keyStepWithTheBoxFocused();
    ASSERT_TRUE(saved);
    saved->clearFocus(); // the ring's own colour aside
    ASSERT_FALSE(saved->isChecked());
    // The style works out the indicator's place from the option, so it has to carry this widget's
    // own size and state for the samples to fall on the drawn box.
    QStyleOptionButton option;
    option.initFrom(saved);
    const QRect box = saved->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, saved);
    // The samples below rely on this size. Of the pixels 0 to 15 along a side they take 3 to 12,
    // which leaves out three at each corner.
    ASSERT_EQ(box.size(), QSize(16, 16));
    for (const AppAppearance appearance : {AppAppearance::light, AppAppearance::dark}) {
        AppAppearances::apply(appearance);
        const char* when = appearance == AppAppearance::dark ? "dark" : "light";
        // Waits until the window takes updates again and then lets the queued events run, so that
        // the picture shows the appearance just applied.
        ASSERT_TRUE(waitFor([&] { return saved->window()->updatesEnabled(); }, 60000)) << when;
        QApplication::processEvents();
        const QImage shot = saved->grab().toImage();
        const qreal ratio = shot.devicePixelRatio();
        // Multiplying by the ratio turns widget coordinates into image pixels. With a box whose
        // right edge is at 15, the page is read at 18, which is pixel 36 at a ratio of 2.
        // Comparing it with the background colour makes sure the sample didn't land on the label's
        // text.
        const QColor page = shot.pixelColor(QPoint(box.right() + 3, box.center().y()) * ratio);
        EXPECT_EQ(page.rgb(), Theme::background().rgb()) << when << ": not the page beside the box";
        // Higher than a contrast ratio can be (black on white is 21), so the first sample replaces
        // it.
        double faintest = 99;
        QString where;
        for (int along = 3; along <= 12; ++along) {
            const struct {
                const char* side;
                QPoint at;
            } edges[] = {{"top", {box.left() + along, box.top()}},
                         {"bottom", {box.left() + along, box.bottom()}},
                         {"left", {box.left(), box.top() + along}},
                         {"right", {box.right(), box.top() + along}}};
            // Only the faintest pixel of the forty is kept, so a failure gives one message with
            // the worst place and not one for each pixel.
            for (const auto& edge : edges) {
                const double seen = Theme::contrastRatio(shot.pixelColor(edge.at * ratio), page);
                if (seen < faintest) {
                    faintest = seen;
                    where = QStringLiteral("%1 side, %2 px in").arg(QString::fromLatin1(edge.side)).arg(along);
                }
            }
        }
        EXPECT_GE(faintest, 3.0) << when << ": the box's outline at " << faintest << ":1 on the " << where.toStdString()
                                 << " against the page's " << page.name().toStdString();
    }
    // The appearance belongs to the whole application, so it is put back for the tests that run
    // after this one in the same process.
    AppAppearances::apply(AppAppearance::light);
}

// The set-up screen opens without the library's pages; a page asked for before the library shows
// is the one it opens on.
TEST_F(VaultScreensTest, TheLibraryIsMadeOnlyWhenNeededAndOpensOnThePageAskedForMeanwhile) {
    ASSERT_EQ(root->currentWidget(), root->setUpView());
    // Looked for among the children and not asked for through library(), so the check rests on
    // what has been made so far.
    EXPECT_EQ(root->findChild<LibraryView*>(), nullptr);
    AppSettings::shared().setValue(SettingKeys::tourDone, true); // the tour would go to its own pages
    // Posted while there is no library view to act on it. The request has to be kept until the
    // view is made, or the library would open on another page.
    AppNotifications::shared().postShowPage(ShellPage::help);
    ASSERT_NO_FATAL_FAILURE(setUpLibrary(*session));
    ASSERT_TRUE(waitFor([&] { return showsLibrary(); }, 60000)) << session->message().toStdString();
    EXPECT_EQ(root->library()->model()->page(), ShellPage::help);
}

TEST_F(VaultScreensTest, TheUnlockScreenEmptiesItsFieldAndShowsAWrongPassword) {
    setUpLibrary(*session);
    lockFromScreens();
    UnlockView* unlock = root->unlockView();
    auto* submit = named<QPushButton>(unlock, QStringLiteral("unlock.submit"));
    // An empty field can't be submitted by either way: the button is disabled, and Return, which
    // doesn't go through the button, must start nothing.
    EXPECT_FALSE(submit->isEnabled());
    QTest::keyClick(named<QLineEdit>(unlock, QStringLiteral("unlock.password")), Qt::Key_Return);
    EXPECT_FALSE(session->working());

    // The vault file's whole text is kept for comparison: a wrong password must not change a byte
    // of it.
    const std::string before = vaultText();
    type(unlock, QStringLiteral("unlock.password"), QStringLiteral("not the password at all"));
    QTest::keyClick(named<QLineEdit>(unlock, QStringLiteral("unlock.password")), Qt::Key_Return);
    // Read before settle(), while the attempt is still running: the password doesn't stay in the
    // field until the answer comes.
    EXPECT_TRUE(named<QLineEdit>(unlock, QStringLiteral("unlock.password"))->text().isEmpty());
    EXPECT_EQ(submit->text(), QStringLiteral("Unlocking\u2026"));
    settle(*session);
    EXPECT_EQ(shownProblem(unlock, QStringLiteral("unlock.message")), QStringLiteral("That password isn't right."));
    EXPECT_EQ(vaultText(), before);
    EXPECT_EQ(root->currentWidget(), unlock);

    type(unlock, QStringLiteral("unlock.password"), password);
    click(unlock, QStringLiteral("unlock.submit"));
    ASSERT_TRUE(waitFor([&] { return showsLibrary(); }, 60000));
    // The wrong password left no event between the lock and the unlock.
    EXPECT_EQ(types(), (std::vector<std::string>{"vault_created", "locked", "unlocked"}));
}

// Unlocked, the focus is in the page the library shows, not on what follows the unlock screen that
// went (the toolbar's bell or a splitter).
TEST_F(VaultScreensTest, UnlockingPutsTheFocusInTheShownPage) {
    AppSettings::shared().setValue(SettingKeys::tourDone, true); // the tour would take the focus first
    setUpLibrary(*session);
    ASSERT_NO_FATAL_FAILURE(lockAndUnlockByKeyboard());
    QWidget* page = root->library()->shell()->currentPageView();
    // Waited for, since the focus may reach the page only after the library is on show.
    EXPECT_TRUE(waitFor([&] { return holdsFocus(page); }, 5000))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
}

// Unlocking puts the focus on the first control of the page shown once the page has it (on the
// documents list, the search field, which is disabled while the rows load), and the first Tab
// goes on to the page's next control: never the line between the list and the page, nor the
// toolbar's bell.
TEST_F(VaultScreensTest, TheFirstTabAfterUnlockingReachesTheShownPagesFirstControl) {
    AppSettings::shared().setValue(SettingKeys::tourDone, true);
    setUpLibrary(*session);
    ASSERT_TRUE(waitFor([&] { return root->library()->library() != nullptr; }, 10000));
    bool added = false;
    // The rows are added in the background and the callback tells when they are in, so the
    // documents page has something to load after each unlock.
    root->library()->library()->model()->addSampleDocuments([&] { added = true; });
    ASSERT_TRUE(waitFor([&] { return added; }, 20000));
    root->resize(1400, 900);
    const struct {
        ShellPage page;
        const char* first; // the control the focus lands on, when the page has one to name
    } cases[] = {{ShellPage::documents, "library.search"}, {ShellPage::home, nullptr}, {ShellPage::calendar, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(ShellPages::title(c.page).toStdString());
        // Asked for before the lock, because the unlocked library comes back to the page it showed
        // last.
        root->library()->model()->requestPage(c.page);
        ASSERT_NO_FATAL_FAILURE(lockAndUnlockByKeyboard());
        QWidget* page = root->library()->shell()->currentPageView();
        // On a control of the page, once the page has one, not on the page or a part of it.
        ASSERT_TRUE(waitFor(
            [&] { return holdsFocus(page) && (QApplication::focusWidget()->focusPolicy() & Qt::TabFocus); }, 5000));
        if (c.first) {
            EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromLatin1(c.first));
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        const QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused);
        // Put together before the checks, so that each failure can say which widget Tab went to.
        const std::string named =
            focused->metaObject()->className() + std::string(" ") + focused->objectName().toStdString();
        // This alone would catch the focus leaving the page. The two names after it single out the
        // stops that are easily reached by mistake.
        EXPECT_TRUE(holdsFocus(page)) << named;
        EXPECT_NE(focused->objectName(), QStringLiteral("documents.divider"));
        EXPECT_NE(focused->objectName(), QStringLiteral("shell.bell"));
    }
}

// While the key is derived the unlock screen offers to cancel, which leaves the library locked at
// once.
// The window is named for the page shown while the library is open, and for the application while
// it is locked: the lock screen shows no page.
TEST_F(VaultScreensTest, TheLockedWindowIsNamedForTheApplication) {
    setUpLibrary(*session);
    ASSERT_TRUE(showsLibrary());
    root->library()->model()->requestPage(ShellPage::chat);
    ASSERT_TRUE(waitFor([&] { return root->windowTitle() == QStringLiteral("Chat"); }))
        << root->windowTitle().toStdString();
    lockFromScreens();
    EXPECT_EQ(root->windowTitle(), appName());
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    type(root->unlockView(), QStringLiteral("unlock.password"), password);
    QTest::keyClick(named<QLineEdit>(root->unlockView(), QStringLiteral("unlock.password")), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return showsLibrary(); }, 60000));
    // The page asked for before the lock is still the one shown, so the title comes back without a
    // new request.
    EXPECT_EQ(root->windowTitle(), QStringLiteral("Chat"));
}

// Starts an unlock with the right password and cancels it while it runs. The right one matters:
// were the cancel ignored, the library would open, and the state would show it.
TEST_F(VaultScreensTest, TheUnlockScreenCancelsAnUnlockAtOnce) {
    setUpLibrary(*session);
    lockFromScreens();
    UnlockView* unlock = root->unlockView();
    auto* cancel = named<QPushButton>(unlock, QStringLiteral("unlock.cancel"));
    EXPECT_TRUE(cancel->isHidden());
    type(unlock, QStringLiteral("unlock.password"), password);
    click(unlock, QStringLiteral("unlock.submit"));
    ASSERT_TRUE(cancel->isVisible());
    cancel->click();
    // Nothing waits between the click and these checks, so a cancel that took effect only when the
    // attempt ended would fail here.
    EXPECT_FALSE(session->working());
    EXPECT_TRUE(cancel->isHidden());
    EXPECT_EQ(named<QPushButton>(unlock, QStringLiteral("unlock.submit"))->text(), QStringLiteral("Unlock"));
    EXPECT_EQ(session->state(), State::locked);
    EXPECT_EQ(root->currentWidget(), unlock);
}

TEST_F(VaultScreensTest, TheRecoveryKeyResetsThePasswordFromTheUnlockScreen) {
    setUpLibrary(*session);
    lockFromScreens();
    // A wrong password first, so that there is a message to clear: the reset must not open with
    // the complaint of the unlock before it.
    session->unlock(QStringLiteral("wrong wrong wrong"));
    settle(*session);
    click(root->unlockView(), QStringLiteral("unlock.forgot"));
    EXPECT_TRUE(session->message().isEmpty());
    // The sheet deletes itself once it has closed.
    QPointer<RecoverView> sheet = root->unlockView()->recoverySheet();
    ASSERT_TRUE(sheet);
    // Well formed, with eight groups of four, but not this library's key. It gets past the form of
    // a key and is refused only when it is tried.
    type(sheet, QStringLiteral("recover.code"), QStringLiteral("0000-0000-0000-0000-0000-0000-0000-0000"));
    type(sheet, QStringLiteral("recover.password"), QStringLiteral("elevenchars"));
    // The button waits for all the fields, and the confirmation is still empty.
    EXPECT_FALSE(named<QPushButton>(sheet, QStringLiteral("recover.submit"))->isEnabled());
    // Return in the empty confirmation still checks.
    QTest::keyClick(named<QLineEdit>(sheet, QStringLiteral("recover.confirm")), Qt::Key_Return);
    // The password has 11 characters and the confirmation none, and again the length is named
    // before the difference.
    EXPECT_EQ(shownProblem(sheet, QStringLiteral("recover.problem")), QStringLiteral("Use at least 12 characters."));
    type(sheet, QStringLiteral("recover.password"), newPassword);
    type(sheet, QStringLiteral("recover.confirm"), newPassword);
    click(sheet, QStringLiteral("recover.submit"));
    settle(*session);
    EXPECT_EQ(shownProblem(sheet, QStringLiteral("recover.problem")), QStringLiteral("That recovery key isn't right."));
    // The new password was emptied once sent; the key stays to be corrected.
    for (const QString& field : {QStringLiteral("recover.password"), QStringLiteral("recover.confirm")})
        EXPECT_TRUE(named<QLineEdit>(sheet, field)->text().isEmpty()) << field.toStdString();
    EXPECT_FALSE(named<QLineEdit>(sheet, QStringLiteral("recover.code"))->text().isEmpty());

    // Given in lower case: a key is accepted whichever case a person types it in.
    type(sheet, QStringLiteral("recover.code"), QString::fromStdString(code.text()).toLower());
    type(sheet, QStringLiteral("recover.password"), newPassword);
    type(sheet, QStringLiteral("recover.confirm"), newPassword);
    click(sheet, QStringLiteral("recover.submit"));
    ASSERT_TRUE(waitFor([&] { return showsLibrary(); }, 60000)) << session->message().toStdString();
    // The pointer turns null when the sheet is deleted, so this holds both while the sheet is
    // closed and waiting for that and after it.
    EXPECT_TRUE(!sheet || !sheet->isVisible());
    // The reset opens the library by itself, hence the unlock after it. Neither the wrong password
    // nor the wrong key was recorded.
    EXPECT_EQ(types(), (std::vector<std::string>{"vault_created", "locked", "password_reset", "unlocked"}));
}

TEST_F(VaultScreensTest, TheKeyPanelCopiesForAMinuteAndSavesTheSheetText) {
    setUpLibrary(*session);
    const fs::path saved = fs::path(dir.path().toStdString()) / "Schlüssel.txt";
    QString chosen = QString::fromStdString(saved.string());
    // Stands in for the file dialog. It captures the path by reference, so a new value in chosen
    // below changes the answer to the next save.
    session->choosePath = [&](VaultSessionModel::PathChoice, const QString&) { return chosen; };
    RecoveryKeyPanel panel(code, *session);
    panel.copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(code.text()));
    EXPECT_EQ(panel.note(), QStringLiteral("Copied. It clears from the clipboard in a minute."));
    // Locking empties the clipboard at once, without waiting for the minute to pass.
    lockAndWait(*session);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());

    // The file is written off the GUI thread: the note changes once the answer comes back.
    panel.save();
    EXPECT_EQ(panel.note(), QStringLiteral("Copied. It clears from the clipboard in a minute."));
    ASSERT_TRUE(waitFor([&] { return panel.note() == QStringLiteral("Saved."); }));
    std::ifstream in(saved);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // rfind() from position 0 tests only the beginning of the text. What follows "Created " is
    // left out of the comparison.
    EXPECT_EQ(text.rfind("Quorrel recovery key\n\n" + code.text() + "\n\nCreated ", 0), 0u) << text;
    EXPECT_NE(text.find("Keep it somewhere safe and private.\n"), std::string::npos);
    // Only its owner reads it, also when it replaces a file every user could read.
    const auto ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
    EXPECT_EQ(fs::status(saved).permissions(), ownerOnly);
    fs::permissions(saved, ownerOnly | fs::perms::group_read | fs::perms::others_read);
    panel.save();
    // The note already says "Saved." from the first time, so only the permissions can tell that
    // this second save is done.
    ASSERT_TRUE(waitFor([&] { return fs::status(saved).permissions() == ownerOnly; }));

    // The folder doesn't exist, so the file can't be opened, and the note passes on the system's
    // own words for the reason.
    chosen = QString::fromStdString((saved.parent_path() / "missing" / "key.txt").string());
    panel.save();
    ASSERT_TRUE(waitFor([&] { return panel.note() != QStringLiteral("Saved."); }));
    EXPECT_EQ(panel.note(), QStringLiteral("Couldn't save it: No such file or directory."));
}

TEST_F(VaultScreensTest, TheRestoreSheetBringsBackABackupAndKeepsTheLibraryThatWasHere) {
    setUpLibrary(*session);
    const QString archive = QString::fromStdString((fs::path(dir.path().toStdString()) / "Family 2024.aar").string());
    session->writeBackup(archive);
    settle(*session);
    // The finished backup's notice is taken away, so that the notice read at the end can only be
    // the restore's.
    session->dismissNotice();
    session->choosePath = [&](VaultSessionModel::PathChoice, const QString&) { return archive; };
    session->restore();
    ASSERT_TRUE(root->restoreSheet());
    RestoreView* sheet = root->restoreSheet();
    EXPECT_EQ(named<QLabel>(sheet, QStringLiteral("restore.title"))->text(),
              QStringLiteral("Restore \u201CFamily 2024.aar\u201D"));
    EXPECT_FALSE(named<QPushButton>(sheet, QStringLiteral("restore.submit"))->isEnabled());
    type(sheet, QStringLiteral("restore.secret"), QStringLiteral("not this one"));
    // Showing the secret changes how the field draws it, not what it holds.
    named<QCheckBox>(sheet, QStringLiteral("restore.show"))->setChecked(true);
    EXPECT_EQ(named<QLineEdit>(sheet, QStringLiteral("restore.secret"))->text(), QStringLiteral("not this one"));
    click(sheet, QStringLiteral("restore.submit"));
    EXPECT_TRUE(named<QLineEdit>(sheet, QStringLiteral("restore.secret"))->text().isEmpty());
    settle(*session);
    EXPECT_EQ(shownProblem(sheet, QStringLiteral("restore.problem")), QStringLiteral("That password isn't right."));

    type(sheet, QStringLiteral("restore.secret"), password);
    click(sheet, QStringLiteral("restore.submit"));
    // The sheet either is gone or waits hidden for its deletion; both count as closed.
    ASSERT_TRUE(waitFor([&] { return !root->restoreSheet() || !root->restoreSheet()->isVisible(); }, 60000));
    settle(*session);
    EXPECT_TRUE(showsLibrary()) << session->message().toStdString();
    EXPECT_TRUE(session->notice().startsWith(QStringLiteral("Library restored.")));
    EXPECT_TRUE(root->findChild<QMessageBox*>(QStringLiteral("notice.alert")));
    // This is the history of the library now in the folder: the creation that came with the
    // backup, then the restore and the unlock that followed it.
    const auto history = types();
    EXPECT_EQ(std::vector<std::string>(history.end() - 3, history.end()),
              (std::vector<std::string>{"vault_created", "restored", "unlocked"}));
}

// The restore sheet says the library here is kept and set aside only when there is one: not at
// the first set-up, but once a library exists, locked or open.
TEST_F(VaultScreensTest, TheRestoreSheetSpeaksOfALibraryHereOnlyWhenThereIsOne) {
    // Nothing is written at this path. The sheet opens on the archive's name alone, and this test
    // reads only the sheet's words.
    const QString archive = QString::fromStdString((fs::path(dir.path().toStdString()) / "Family 2024.aar").string());
    session->choosePath = [&](VaultSessionModel::PathChoice, const QString&) { return archive; };
    // Joins the texts of the sheet's labels. Without a sheet it is empty and contains nothing, so
    // each check that something isn't said needs the assertion before it that a sheet is there.
    const auto sheetText = [&] {
        QStringList texts;
        if (RestoreView* sheet = root->restoreSheet())
            for (QLabel* label : sheet->findChildren<QLabel*>()) texts << label->text();
        return texts.join(QLatin1Char(' '));
    };
    const QString keptHere = QStringLiteral("The library on this computer is kept and set aside, not deleted.");
    ASSERT_EQ(session->state(), VaultSessionModel::State::setUp);
    session->restore();
    ASSERT_TRUE(root->restoreSheet());
    EXPECT_TRUE(sheetText().contains(QStringLiteral("Enter the password this library had when it was backed up")));
    EXPECT_FALSE(sheetText().contains(keptHere)) << sheetText().toStdString();
    root->restoreSheet()->reject();
    // The first sheet has to be gone before the next restore, or the words read below could still
    // be its own.
    ASSERT_TRUE(waitFor([&] { return !root->restoreSheet() || !root->restoreSheet()->isVisible(); }));

    setUpLibrary(*session);
    lockAndWait(*session);
    session->restore();
    ASSERT_TRUE(waitFor([&] { return root->restoreSheet() && root->restoreSheet()->isVisible(); }));
    EXPECT_TRUE(sheetText().contains(keptHere)) << sheetText().toStdString();
}

// Uses the plain fixture, since QuorrelScenes makes the window itself. Here root is the library's
// folder, and the leftovers are laid in it before the scenes exist.
TEST_F(VaultSessionFixture, TheWindowsStartAtTheSetUpAndClearWhatTheLastRunLeft) {
    const fs::path left = Library::temporaryFolder(root) / "Email Intake" / "Rechnung März.pdf";
    fs::create_directories(left.parent_path());
    std::ofstream(left) << "%PDF-1.7";
    // The links of a backup killed before it kept records of its own; they go off the GUI thread.
    const fs::path killed = Library::temporaryFolder(root) / "Archive-1234" / "Files";
    fs::create_directories(killed);
    // A new session on the same folder stands for the next start of the application.
    session = std::make_unique<VaultSessionModel>(root);
    {
        QuorrelScenes scenes(std::make_shared<PaletteStore>(), {session.get(), nullptr});
        // The opened attachments are gone by the time the scenes are made, so nothing waits here,
        // while the backup's folder on the next line is given time.
        EXPECT_FALSE(fs::exists(left.parent_path()));
        EXPECT_TRUE(waitFor([&] { return !fs::exists(killed.parent_path()); }));
        LibraryRootView* shown = scenes.mainWindow()->root();
        EXPECT_EQ(shown->currentWidget(), shown->setUpView());
        setUpLibrary(*session);
        EXPECT_EQ(shown->currentWidget(), shown->library());
        session->writeBackup(QString::fromStdString((fs::path(dir.path().toStdString()) / "b.aar").string()));
        // Asked right after the backup begins: the name is there while the backup runs and gone
        // again once it has settled.
        EXPECT_EQ(QuorrelAppDelegate::shared().operationToStop(), QStringLiteral("backup"));
        settle(*session);
        EXPECT_EQ(QuorrelAppDelegate::shared().operationToStop(), std::nullopt);
    }
    // Here the callback itself is tested, not its answer: it is unset when the scenes go, so
    // nothing can call into them afterwards.
    EXPECT_FALSE(QuorrelAppDelegate::shared().operationToStop);
}

// The due-date reminders are set up once the first screen is up, or as the library opens should
// it open first: either way they are planned for the open library.
TEST_F(VaultSessionFixture, TheRemindersFollowTheLibraryFromTheFirstFrameOrItsOpening) {
    // Both rounds use one session. The first creates the library and locks it at its end, so the
    // second begins locked and only has to unlock.
    for (const bool painted : {true, false}) {
        SCOPED_TRACE(painted ? "the first frame came first" : "the library opened first");
        QuorrelScenes scenes(std::make_shared<PaletteStore>(), {session.get(), nullptr});
        const auto presenter = [&] { return scenes.findChild<CalendarReminderPresenter*>(); };
        // Gives whatever is already queued the time to run, so that reminders set up too early
        // would be seen.
        QTest::qWait(100);
        EXPECT_FALSE(presenter()) << "the reminders were set up before the first frame";
        if (painted) {
            scenes.mainWindow()->show();
            ASSERT_TRUE(waitFor([&] { return presenter(); })) << "no reminders after the first frame";
            setUpLibrary(*session);
        } else {
            if (session->state() == State::locked) {
                session->unlock(password);
                settle(*session);
            }
            ASSERT_EQ(session->state(), State::unlocked) << session->message().toStdString();
            // No wait here, unlike after the first frame: the reminders have to be there as soon
            // as the library is open.
            ASSERT_TRUE(presenter()) << "the library opened without its reminders";
        }
        // The spy is made before the refresh is asked for, so the signal can't come unheard.
        QSignalSpy refreshed(presenter(), &CalendarReminderPresenter::refreshed);
        presenter()->refresh();
        ASSERT_TRUE(refreshed.wait(30000)) << "the open library's reminders were never planned";
        lockAndWait(*session);
    }
}

TEST_F(VaultSessionFixture, ARestoreCutShortIsPutBackAtTheNextStart) {
    setUpLibrary(*session);
    lockAndWait(*session);
    // The session goes before the folder is moved, since a killed application holds nothing open
    // either.
    session.reset();
    // Killed between setting the library aside and moving the restored one in.
    const fs::path aside = root.parent_path() / (root.filename().string() + " before restore 2026-12-17 07.00.00");
    // The name counts: the folder set aside is known at the next start by the library's own name
    // with " before restore " and a time after it.
    fs::rename(root, aside);
    session = std::make_unique<VaultSessionModel>(root);
    // The state and the notice are read with no wait, so the library has to be back by the time
    // the session is made.
    EXPECT_EQ(session->state(), State::locked);
    EXPECT_EQ(session->notice(),
              QStringLiteral("A restore stopped before it finished. The library that was here is back."));
    // The folder was moved back, not copied: no second library stays beside the first.
    EXPECT_FALSE(fs::exists(aside));
    session->unlock(password);
    settle(*session);
    EXPECT_EQ(session->state(), State::unlocked);
}

// Tab goes down the security settings in the order the cards show them.
TEST_F(VaultScreensTest, TabGoesDownTheSecuritySettingsInTheirOrder) {
    setUpLibrary(*session);
    // After a control of its window, as the settings window's tabs come before it.
    QWidget window;
    auto* before = new QPushButton(QStringLiteral("Before"), &window);
    auto* settings = new SecuritySettingsView(*session, nullptr, &window);
    auto* column = new QVBoxLayout(&window);
    column->addWidget(before);
    column->addWidget(settings);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Starts one stop before the settings, so that the first Tab has to enter them at their top.
    before->setFocus(Qt::TabFocusReason);
    QStringList stops;
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_TRUE(QApplication::focusWidget());
        stops << QApplication::focusWidget()->objectName();
    }
    // The whole list is compared, so a further control that takes Tab between these, or two that
    // changed places, fails here.
    EXPECT_EQ(stops, QStringList({QStringLiteral("settings.lockAfter"), QStringLiteral("settings.keepWorking"),
                                  QStringLiteral("settings.changePassword"), QStringLiteral("settings.newRecovery"),
                                  QStringLiteral("settings.erase")}));
}

TEST_F(VaultScreensTest, SecuritySettingsChangeThePasswordAndTheKeyAndEraseEverything) {
    setUpLibrary(*session);
    SecuritySettingsView settings(*session, nullptr);
    settings.show();
    // Kept for the check after the lock below, where the same button has to be disabled.
    auto* change = named<QPushButton>(&settings, QStringLiteral("settings.changePassword"));
    ASSERT_TRUE(named<QPushButton>(&settings, QStringLiteral("settings.newRecovery"))->isEnabled());

    // Stays empty until the dialog finishes. A plain number couldn't tell a dialog still open from
    // a rejected one, whose result is 0.
    std::optional<int> changed;
    auto* changing = new ChangePasswordView(*session, &settings);
    QObject::connect(changing, &QDialog::finished, [&](int result) { changed = result; });
    type(changing, QStringLiteral("password.current"), QStringLiteral("not the password at all"));
    type(changing, QStringLiteral("password.new"), newPassword);
    type(changing, QStringLiteral("password.confirm"), newPassword);
    click(changing, QStringLiteral("password.submit"));
    ASSERT_TRUE(waitFor([&] { return !shownProblem(changing, QStringLiteral("password.problem")).isEmpty(); }, 30000));
    EXPECT_EQ(shownProblem(changing, QStringLiteral("password.problem")), QStringLiteral("That password isn't right."));
    // All three were emptied once sent.
    for (const QString& field :
         {QStringLiteral("password.current"), QStringLiteral("password.new"), QStringLiteral("password.confirm")})
        EXPECT_TRUE(named<QLineEdit>(changing, field)->text().isEmpty()) << field.toStdString();
    type(changing, QStringLiteral("password.current"), password);
    type(changing, QStringLiteral("password.new"), newPassword);
    type(changing, QStringLiteral("password.confirm"), newPassword);
    click(changing, QStringLiteral("password.submit"));
    ASSERT_TRUE(waitFor([&] { return changed.has_value(); }, 30000));
    EXPECT_EQ(changed, QDialog::Accepted);

    std::optional<int> renewed;
    auto* renewing = new NewRecoveryKeyView(*session, &settings);
    QObject::connect(renewing, &QDialog::finished, [&](int result) { renewed = result; });
    type(renewing, QStringLiteral("newRecovery.password"), newPassword);
    click(renewing, QStringLiteral("newRecovery.continue"));
    ASSERT_TRUE(waitFor([&] { return renewing->keyPanel() != nullptr; }, 30000));
    EXPECT_FALSE(named<QPushButton>(renewing, QStringLiteral("newRecovery.use"))->isEnabled());
    // Read while the key is on show: the dialog is the only place it can be taken from, and it
    // finishes below.
    const QString fresh = named<QLabel>(renewing, QStringLiteral("setup.recovery"))->text();
    named<QCheckBox>(renewing, QStringLiteral("newRecovery.saved"))->setChecked(true);
    click(renewing, QStringLiteral("newRecovery.use"));
    ASSERT_TRUE(waitFor([&] { return renewed.has_value(); }, 30000));
    EXPECT_EQ(renewed, QDialog::Accepted);

    lockAndWait(*session);
    EXPECT_FALSE(change->isEnabled());
    EXPECT_EQ(named<QLabel>(&settings, QStringLiteral("settings.unlockingFooter"))->text(),
              QStringLiteral("Unlock the library to change the password or the recovery key."));
    // code still holds the first key here, which has to be refused now that the new one is in use.
    session->recover(QString::fromStdString(code.text()), password);
    settle(*session);
    EXPECT_EQ(session->message(), QStringLiteral("That recovery key isn't right."));
    // From here on code is the key that fits the library.
    code = *RecoveryCode::parse(fresh.toStdString());
    EXPECT_EQ(types(),
              (std::vector<std::string>{"vault_created", "password_changed", "recovery_key_changed", "locked"}));

    // Locked, erasing is still offered, without backing up first.
    click(&settings, QStringLiteral("settings.erase"));
    // The click returns while the question is still to be answered, so the box is waited for.
    ASSERT_TRUE(waitFor([] { return answer(QStringLiteral("Erase Everything")) != nullptr; }));
    EXPECT_FALSE(answer(QStringLiteral("Back Up First\u2026")));
    answer(QStringLiteral("Erase Everything"))->click();
    settle(*session);
    // After the erase the library is as on a first run: the set-up state, the set-up screen and no
    // folder on the disk.
    EXPECT_EQ(session->state(), State::setUp);
    EXPECT_EQ(root->currentWidget(), root->setUpView());
    EXPECT_FALSE(fs::exists(rootFolder()));
    EXPECT_TRUE(session->notice().isEmpty());
}

class BackupScreens : public PageScreens<VaultScreensTest> {
protected:
    // Waits for the notice and keeps what the last look found. Null means that none came in time,
    // which each caller has to check.
    QMessageBox* shownNotice() {
        QMessageBox* alert = nullptr;
        waitFor([&] { return (alert = root->findChild<QMessageBox*>(QStringLiteral("notice.alert"))) != nullptr; });
        return alert;
    }
    // Does nothing when no notice is open. It has to run between two notices, because both carry
    // the same object name and the next search could find the old one.
    void closeNotice() {
        if (QMessageBox* alert = root->findChild<QMessageBox*>(QStringLiteral("notice.alert"))) alert->done(0);
        QApplication::processEvents();
    }
};

TEST_F(BackupScreens, TheRecoveryKeyStepWithItsBoxFocused) {
    ASSERT_TRUE(keyStepWithTheBoxFocused());
    shootThree(root.get(), QStringLiteral("setup-recovery-key-focus"));
}

TEST_F(BackupScreens, StoppedBackupsAndRestoresAndEntriesLeftOutAreSaid) {
    setUpLibrary(*session);
    // Gives the backup enough to write for the lock to catch it halfway.
    addDocuments(*session, rootFolder(), 24);
    const fs::path folder = fs::path(dir.path().toStdString());
    const fs::path backup = folder / "Quorrel Library 2026-12-19.aar";
    session->writeBackup(QString::fromStdString(backup.string()));
    // Locking before the archive is begun would stop nothing, and no notice would tell of it.
    ASSERT_TRUE(spinUntil([&] { return archiveBeingWritten(backup); }));
    lockFromScreens();
    ASSERT_TRUE(waitFor([&] { return !session->backingUp(); }, 10000));
    QMessageBox* alert = shownNotice();
    ASSERT_TRUE(alert);
    shootThree(alert, QStringLiteral("backup-stopped-by-lock"));
    closeNotice();

    session->unlock(password);
    settle(*session);
    // The same path again, this time to the end: the restores below need a whole backup.
    session->writeBackup(QString::fromStdString(backup.string()));
    settle(*session);
    closeNotice();
    session->setRestoreArchive(QString::fromStdString(backup.string()));
    ASSERT_TRUE(waitFor([&] { return root->restoreSheet() != nullptr; }));
    // The recovery key opens a backup just as the password does; the last restore below uses the
    // password.
    session->restore(QString::fromStdString(code.text()));
    ASSERT_TRUE(spinUntil([&] {
        // The restore works in a folder beside the library's, known by the beginning of its name.
        // Once it is there the restore is under way, and the lock has something to stop.
        for (const auto& entry : fs::directory_iterator(rootFolder().parent_path()))
            if (entry.path().filename().string().rfind(Library::restorePrefix, 0) == 0) return true;
        return false;
    }));
    lockFromScreens();
    ASSERT_TRUE(waitFor([&] { return !session->working(); }, 10000));
    shootThree(root->restoreSheet(), QStringLiteral("restore-stopped-by-lock"));
    root->restoreSheet()->reject();

    const fs::path hostile = folder / "Family 2024.aar";
    // Four entries that a restore leaves out, set beside a good backup: a link to /tmp, a file
    // whose path leads through that link, one of 10 GiB (10 shifted by 30 bits is 10,737,418,240
    // bytes), and a note outside Files. The library must still open, and the notice tells of them.
    writeArchive(hostile,
                 {{"Files/link", AE_IFLNK, "", "/tmp"},
                  {"Files/link/" + std::string(64, 'b') + ".sealed", AE_IFREG, std::string(40, 's')},
                  sparseEntry("Files/" + std::string(64, 'c') + ".sealed", std::int64_t{10} << 30),
                  {"Notes/Steuer 2024.txt", AE_IFREG, "outside Files"}},
                 backup);
    session->setRestoreArchive(QString::fromStdString(hostile.string()));
    session->restore(password);
    settle(*session);
    ASSERT_EQ(session->state(), State::unlocked) << session->message().toStdString();
    alert = shownNotice();
    ASSERT_TRUE(alert);
    shootThree(alert, QStringLiteral("restore-left-out"));
    closeNotice();
}

// A backup written while a stored copy is missing, a restore of it with another copy damaged, and
// an unlock of a vault file whose key settings don't read: each names what is wrong.
TEST_F(BackupScreens, MissingAndDamagedCopiesAndKeySettingsAreNamed) {
    setUpLibrary(*session);
    addDocuments(*session, rootFolder(), 3);
    std::vector<fs::path> sealed;
    // The paths are gathered before any file is touched, since changing a folder while it is being
    // listed can upset the listing. Their order isn't fixed, so the test doesn't depend on which
    // document is hit.
    for (const auto& entry : fs::directory_iterator(rootFolder() / Library::filesName)) sealed.push_back(entry.path());
    // One copy is gone, which the backup itself notices. The other is still there with a changed
    // byte, so it goes into the backup and is found out when that is restored.
    fs::remove(sealed[0]);
    flipByte(sealed[1], 40);
    const fs::path backup = fs::path(dir.path().toStdString()) / "Quorrel Library 2026-12-19.aar";
    session->writeBackup(QString::fromStdString(backup.string()));
    settle(*session);
    QMessageBox* alert = shownNotice();
    ASSERT_TRUE(alert);
    shootThree(alert, QStringLiteral("backup-missing-documents"));
    closeNotice();

    session->setRestoreArchive(QString::fromStdString(backup.string()));
    session->restore(password);
    settle(*session);
    ASSERT_EQ(session->state(), State::unlocked) << session->message().toStdString();
    alert = shownNotice();
    ASSERT_TRUE(alert);
    shootThree(alert, QStringLiteral("restore-damaged-documents"));
    closeNotice();

    lockFromScreens();
    std::string text = vaultText();
    // The 13 characters are the quoted name, the colon, the space and the digit. The file stays
    // well-formed JSON, but the number has become a string. Were the text not found, replace()
    // would throw, so the test can't pass on an unchanged file.
    text.replace(text.find("\"opsLimit\": 3"), 13, "\"opsLimit\": \"3\"");
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the unlock reads it.
    std::ofstream(rootFolder() / VaultFile::fileName) << text;
    session->unlock(password);
    settle(*session);
    shootThree(root.get(), QStringLiteral("unlock-damaged-vault-file"));
}

} // namespace
} // namespace qor::test
