// The phones pane, its cards and the allow alert over a real listener and a real phone client:
// the QR code is read back from the drawn card, the answer given with the mouse.

#include "phone/PairingAllowCard.h"
#include "phone/PairingCodeCard.h"
#include "phone/PhoneAccessModel.h"
#include "phone/PhoneAllowAlert.h"
#include "phone/PhoneSettingsView.h"

#include "appcore/AppSettings.h"
#include "appcore/AppTasks.h"
#include "appcore/LibraryLock.h"
#include "appearance/AppStyle.h"
#include "guitesting/TestSupport.h"
#include "theme/Theme.h"
#include "shell/LibraryRootView.h"
#include "shell/LibraryView.h"
#include "librarywindow/LibraryWindow.h"
#include "library/ImportQueueModel.h"
#include "testing/DocumentStoreTestSupport.h"

#include "QorLink/LinkClient/LinkDialer.h"
#include "QorLink/link/LinkError.h"

#include <phoneaccess/PhoneLibrary.h>
#include <tests/support/KeyringDaemon.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <future>

namespace qor {
namespace {

using namespace std::chrono_literals;

// The least a PhoneLibrary can be: it hands out the store and folder it was given, always has a
// root key to offer, and ignores unlocking and reading. Made without a store it still serves a
// listener that only has to hold a port.
struct OpenLibrary : PhoneLibrary {
    std::shared_ptr<ImportStore> open;
    std::filesystem::path root;
    std::shared_ptr<ImportStore> store() override { return open; }
    std::filesystem::path folder() override { return root; }
    std::optional<SymmetricKey> rootKey() override { return SymmetricKey{}; }
    void unlockFromPhone(const SymmetricKey&, const std::string&) override {}
    void startReading() override {}
    std::optional<Asker> asker() override { return std::nullopt; }
    void answerWritten(bool) override {}
};

// Turns the event loop until the condition holds, at most ten seconds.
bool settle(const std::function<bool()>& condition) {
    // Measured on the steady clock, so a change of the system time neither cuts the wait short nor
    // stretches it.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // qWait runs the event loop while it waits. A plain sleep would block the GUI thread, and
        // the model's changes would never arrive.
        QTest::qWait(10);
    }
    return true;
}

// Finds the first descendant with this type and object name, or nullptr. The tests rely on the
// nullptr to see that a control isn't drawn.
template <class Widget>
Widget* named(QWidget* root, const char* name) {
    return root->findChild<Widget*>(QString::fromLatin1(name));
}

// Each call generates a new key, so each pairing comes from a different phone: two that are
// allowed leave two entries in the store.
LinkIdentity phoneIdentity() {
    return LinkIdentity::make(LinkKey::generate(), "Phone", std::chrono::system_clock::now() - 1h, 3650);
}

// Gives each test its own model and pane over the base fixture's document store, with one keyring
// daemon shared by the whole suite. Tests steer the pane through unlocked and tailscale, which the
// callbacks read each time they are asked, and through the setting under onKey.
class PhoneViewsTest : public test::DocumentStoreTest {
protected:
    static void SetUpTestSuite() { daemon.start(); }
    static void TearDownTestSuite() { daemon.remove(); }

    void SetUp() override {
        test::app();
        DocumentStoreTest::SetUp();
        // The daemon outlives the single test, so pairings are erased here; otherwise counts such
        // as one phone after one pairing would depend on the order of the tests.
        PhoneStore::erase();
        // Written before the pane is made, because its constructor already draws from this
        // setting.
        AppSettings::shared().setValue(QString::fromLatin1(PhoneAccessModel::onKey), false);
        auto library = std::make_shared<OpenLibrary>();
        // The aliasing constructor with an empty owner gives a pointer that owns nothing: the
        // store stays the fixture's and has to outlive the model.
        library->open = std::shared_ptr<ImportStore>(std::shared_ptr<void>{}, store.get());
        library->root = folder;
        PhoneAccess::Timing timing;
        timing.now = [this] { return std::chrono::system_clock::now() + shift; };
        model = std::make_unique<PhoneAccessModel>(library, timing);
        // The controller starts nothing by itself, so the host name, port and Tailscale lookup can
        // still be replaced here, before a test turns it on.
        model->access().hostName = [] { return std::string("Ana's desk"); };
        // Port 0 asks the system for any free port, which keeps test runs from colliding;
        // pairAsync reads the real one from listeningPort.
        model->access().usualPort = 0;
        model->access().findTailscale = [this] { return tailscale; };
        pane = std::make_unique<PhoneSettingsView>(*model, [this] { return unlocked; });
        pane->resize(720, 900);
        pane->show();
    }
    void TearDown() override {
        // The order matters: the pane holds a reference to the model, and the model's library
        // points at the base fixture's store without owning it.
        pane.reset();
        model.reset();
        // The appearance is shared by the whole application, and a test may end in dark.
        AppAppearances::apply(AppAppearance::light);
        DocumentStoreTest::TearDown();
    }

    void turnOn() {
        QTest::mouseClick(named<QCheckBox>(pane.get(), "phone.on"), Qt::LeftButton);
        // A failed ASSERT leaves only this helper and not the test that called it. The listener's
        // own problem is printed as the reason.
        ASSERT_TRUE(settle([&] { return model->state().listening; })) << model->state().problem.value_or("");
    }

    // The invite as the drawn card shows it, read back by a QR reader.
    std::optional<PairingInvite> scannedInvite() {
        // Returns nothing when no card is drawn or the reader doesn't finish; what was read, even
        // if empty, goes to decode. The zbarimg program has to be installed.
        auto* picture = named<QLabel>(pane.get(), "phone.qr");
        if (!picture) return std::nullopt;
        // Deletes its folder when the function returns, which is after the reader has finished
        // with the picture.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("code.png"));
        picture->grab().save(file);
        QProcess reader;
        reader.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), file});
        // Also false when the program couldn't be started, so a missing reader ends here too.
        if (!reader.waitForFinished(20000)) return std::nullopt;
        // The reader ends its output with a line break, which isn't part of the code.
        return PairingInvite::decode(QString::fromUtf8(reader.readAllStandardOutput()).trimmed().toStdString());
    }

    // Dials as a phone from another thread. The reply comes only after the person's answer, which
    // the test gives on the GUI thread, so dialing there would wait for itself. The listener must
    // be up, since its port is dereferenced unchecked. The future of std::async waits for its task
    // when destroyed, so a test that stops early still waits for the dial to end.
    std::future<LinkReply> pairAsync(const LinkIdentity& identity, const PairingInvite& invite) {
        const std::uint16_t port = *model->access().listeningPort();
        // Everything is captured by value: the task may outlast the caller's variables, and the
        // model is not touched from this thread.
        return std::async(std::launch::async, [identity, invite, port]() -> LinkReply {
            const LinkRoute route{LinkRoute::Kind::away, LinkEndpoint{LinkEndpoint::Host{"127.0.0.1", port}}};
            try {
                return LinkDialer::dial({route}, identity, invite.macPin,
                                        LinkRequest{LinkRequest::Pair{Bytes(invite.token.begin(), invite.token.end()),
                                                                      "Ana's phone"}},
                                        5, 30)
                    .reply;
            } catch (const LinkError& error) {
                // A refusal is an expected outcome, so it is returned as a reply whose reason a
                // test can compare. Other errors are rethrown and come out of the future's get().
                if (error.refusal()) return LinkReply{LinkReply::Refused{*error.refusal()}};
                throw;
            }
        });
    }

    // The texts shown that name another platform's phones or computers.
    static QStringList foreignWords(const QWidget* widget) {
        // The word boundaries limit this to whole words and their plurals: "Mac" and "iPhones"
        // match, while "Macarena" and "MacBook" don't.
        static const QRegularExpression foreign(QStringLiteral("\\b(iPhone|iPad|Mac)s?\\b"));
        QStringList found;
        // isVisibleTo asks whether the label would show if the widget itself were shown, so hidden
        // labels are skipped whether or not the window is on screen. Accessible names count too,
        // as a screen reader speaks them.
        for (const QLabel* label : widget->findChildren<QLabel*>())
            if (label->isVisibleTo(widget) &&
                (label->text().contains(foreign) || label->accessibleName().contains(foreign)))
                found << label->text() + label->accessibleName();
        for (const QAbstractButton* button : widget->findChildren<QAbstractButton*>())
            if (button->isVisibleTo(widget) &&
                (button->text().contains(foreign) || button->accessibleName().contains(foreign)))
                found << button->text() + button->accessibleName();
        return found;
    }

    static void shoot(QWidget* widget, const QString& name) {
        // Without QOR_SHOTS no picture is taken, and a test runs the same checks either way.
        if (qEnvironmentVariableIsEmpty("QOR_SHOTS")) return;
        // A rebuild leaves the old body to a deferred delete, which processEvents alone may not
        // carry out; it would still be in the picture. Several rounds are made because handling
        // events can post new ones.
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        widget->grab().save(QDir(qEnvironmentVariable("QOR_SHOTS")).filePath(name + QStringLiteral(".png")));
    }

    static testing::KeyringDaemon daemon;
    // Declared before the pane so that it is destroyed after it, as the pane refers to it.
    std::unique_ptr<PhoneAccessModel> model;
    std::unique_ptr<PhoneSettingsView> pane;
    bool unlocked = true;
    std::optional<PhoneAccess::Tailscale> tailscale;
    std::chrono::seconds shift{0};
};

testing::KeyringDaemon PhoneViewsTest::daemon;

TEST_F(PhoneViewsTest, APhonePairsByTheDrawnCodeAndTheAllowButton) {
    shoot(pane.get(), QStringLiteral("pane-off"));
    EXPECT_TRUE(foreignWords(pane.get()).isEmpty())
        << foreignWords(pane.get()).join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(named<QWidget>(pane.get(), "phone.group")->isEnabled()) << "off, nothing below the switch answers";
    turnOn();
    EXPECT_TRUE(named<QWidget>(pane.get(), "phone.group")->isEnabled());
    QTest::mouseClick(named<QPushButton>(pane.get(), "phone.showCode"), Qt::LeftButton);
    // The step that makes the code runs off the GUI thread, so the card appears some turns of the
    // event loop after the click.
    ASSERT_TRUE(settle([&] { return named<QLabel>(pane.get(), "phone.qr") != nullptr; }));
    const auto invite = scannedInvite();
    ASSERT_TRUE(invite) << "the drawn code reads back";
    // Compares what a camera would read with what the model holds, which covers encoding, drawing
    // and decoding in one go.
    EXPECT_EQ(*invite, *model->state().invite);
    EXPECT_EQ(named<QLabel>(pane.get(), "phone.countdown")->text(), QStringLiteral("4:59 left"));
    shoot(pane.get(), QStringLiteral("pane-code-card"));
    EXPECT_TRUE(foreignWords(pane.get()).isEmpty())
        << foreignWords(pane.get()).join(QStringLiteral(" | ")).toStdString();

    const LinkIdentity phone = phoneIdentity();
    // The dial stays open in the background until Allow is clicked below; waiting on the reply
    // before that would only run into the timeout.
    auto reply = pairAsync(phone, *invite);
    ASSERT_TRUE(settle([&] { return named<QPushButton>(pane.get(), "phone.allow") != nullptr; }));
    // Worked out as the phone would do it, from the token, the computer's pin and its own pin. The
    // person can compare the two screens only because both sides arrive at the same digits.
    const QString expected = PairingAllowCard::groupedCode(pairingCode(invite->token, invite->macPin, phone.pin()));
    EXPECT_EQ(named<QLabel>(pane.get(), "phone.code")->text(), expected);
    shoot(pane.get(), QStringLiteral("pane-allow-request"));
    QTest::mouseClick(named<QPushButton>(pane.get(), "phone.allow"), Qt::LeftButton);
    ASSERT_EQ(reply.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(std::holds_alternative<LinkReply::Paired>(reply.get().value));
    // The reply can reach the phone before the pane is drawn with the new entry, so the button is
    // waited for separately.
    ASSERT_TRUE(settle([&] { return !pane->findChildren<QPushButton*>(QStringLiteral("phone.remove")).isEmpty(); }));
    EXPECT_EQ(named<QPushButton>(pane.get(), "phone.remove")->accessibleName(), QStringLiteral("Remove, Ana's phone"));
    shoot(pane.get(), QStringLiteral("pane-one-phone"));
    AppAppearances::apply(AppAppearance::dark);
    shoot(pane.get(), QStringLiteral("pane-one-phone-dark"));
    AppAppearances::apply(AppAppearance::light);
    test::expectSheetsFollowEachSwitch({test::ThemedSheet::drawn(
        "the Remove button", named<QPushButton>(pane.get(), "phone.remove"), &Theme::destructiveText)});

    // Removing it asks first; cancelling keeps it.
    QTest::mouseClick(named<QPushButton>(pane.get(), "phone.remove"), Qt::LeftButton);
    // No wait is needed: the click handler opens the box directly, and open() returns without
    // blocking.
    ASSERT_TRUE(pane->confirmation());
    EXPECT_EQ(pane->confirmation()->text(), QStringLiteral("Remove Ana's phone?"));
    // Closing by reject leaves no clicked button, so the finished handler doesn't call remove.
    pane->confirmation()->reject();
    QApplication::processEvents();
    EXPECT_EQ(model->state().store->phones.size(), 1u);
    QTest::mouseClick(named<QPushButton>(pane.get(), "phone.remove"), Qt::LeftButton);
    // The button is found by its text because it has no object name.
    for (auto* button : pane->confirmation()->buttons()) {
        if (button->text() == QStringLiteral("Remove")) QTest::mouseClick(button, Qt::LeftButton);
    }
    ASSERT_TRUE(settle([&] { return model->state().store->phones.empty(); }));
    // The store empties first and the pane follows. The old button can still be found until the
    // discarded body is really deleted.
    ASSERT_TRUE(settle([&] { return named<QPushButton>(pane.get(), "phone.remove") == nullptr; }));
}

TEST_F(PhoneViewsTest, TheAlertOverTheMainWindowAndTheCardAnswerOnce) {
    QWidget window;
    window.resize(1000, 700);
    // Made before the window is shown, since its event filter has to be in place to see the Show
    // event. The fixture's pane watches the same model, so each request appears in two places at
    // once.
    PhoneAllowAlert alert(*model, &window);
    // Written straight to the setting instead of clicking the switch, so that nothing but the
    // window's Show event can start the listener.
    AppSettings::shared().setValue(QString::fromLatin1(PhoneAccessModel::onKey), true);
    window.show(); // showing the main window resumes phone access
    ASSERT_TRUE(settle([&] { return model->state().listening; }));
    model->showCode();
    ASSERT_TRUE(settle([&] { return model->state().invite.has_value(); }));

    auto refused = pairAsync(phoneIdentity(), *model->state().invite);
    ASSERT_TRUE(settle([&] { return alert.alert() != nullptr; }));
    EXPECT_EQ(alert.alert()->text(), QStringLiteral("Allow Ana's phone to reach this computer?"));
    shoot(&window, QStringLiteral("allow-alert"));
    shoot(alert.alert(), QStringLiteral("allow-alert-box"));
    // Closing the alert any way but Allow refuses the phone.
    alert.alert()->reject();
    ASSERT_EQ(refused.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(refused.get().refusal()->reason, Refusal::Reason::notAllowed);

    model->showCode();
    ASSERT_TRUE(settle([&] { return model->state().invite.has_value(); }));
    auto allowed = pairAsync(phoneIdentity(), *model->state().invite);
    // Both places must show the request before one of them answers; otherwise the test wouldn't
    // prove that the other withdraws.
    ASSERT_TRUE(settle([&] { return alert.alert() && named<QPushButton>(pane.get(), "phone.allow"); }));
    QTest::mouseClick(named<QPushButton>(pane.get(), "phone.allow"), Qt::LeftButton);
    ASSERT_EQ(allowed.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(std::holds_alternative<LinkReply::Paired>(allowed.get().value));
    // The card's answer clears the request, and follow then closes the sheet with shown already
    // empty, so no refusal follows the permission.
    EXPECT_TRUE(settle([&] { return alert.alert() == nullptr; })) << "the alert closes when the card answered";
    EXPECT_EQ(model->state().store->phones.size(), 1u);

    // Allow is the alert's default button: Return allows.
    model->showCode();
    ASSERT_TRUE(settle([&] { return model->state().invite.has_value(); }));
    auto byReturn = pairAsync(phoneIdentity(), *model->state().invite);
    ASSERT_TRUE(settle([&] { return alert.alert() && alert.alert()->isVisible(); }));
    EXPECT_FALSE(alert.alert()->refuseButton()->isDefault());
    // The key goes to the sheet and not to a button: QDialog itself passes Return on to its
    // default button.
    QTest::keyClick(alert.alert(), Qt::Key_Return);
    ASSERT_EQ(byReturn.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(std::holds_alternative<LinkReply::Paired>(byReturn.get().value));
    // Two and not one, because each pairAsync call here came with a new identity.
    EXPECT_TRUE(settle([&] { return model->state().store->phones.size() == 2u; }));
}

// The allow alert as it opens over the library's own window, light and dark, into QOR_SHOTS: the
// screen's picture holds the window and the alert where they are drawn.
TEST_F(PhoneViewsTest, TheAllowAlertOverTheLibraryWindow) {
    if (qEnvironmentVariableIsEmpty("QOR_SHOTS")) GTEST_SKIP() << "set QOR_SHOTS to save the screens";
    addSaved("Stromrechnung M\xC3\xA4rz.pdf", test::cardOf("bill", 8'412, "2026-03-01", "Stadtwerke M\xC3\xBCnchen"));
    addSaved("Kontoauszug Februar.pdf", test::cardOf("statement", std::nullopt, "2026-02-28", "Sparkasse"));
    // The lock state and the settings are in place before the window is built, so it finds an
    // unlocked library, a finished tour and the page to open.
    LibraryLock::shared().setState(LibraryLock::State::unlocked);
    AppSettings::shared().setValue(SettingKeys::tourDone, true);
    AppSettings::shared().setValue(QStringLiteral("shell.page"), QStringLiteral("Documents"));
    LibraryRootView root(std::make_shared<PaletteStore>(), {});
    root.move(0, 0);
    root.resize(1100, 760);
    auto* view = root.findChild<LibraryView*>();
    ASSERT_TRUE(view);
    // Owns nothing, as in SetUp. The tasks and the view both hold it, so both have to let go
    // before the fixture frees the store.
    const std::shared_ptr<ImportStore> opened(std::shared_ptr<void>{}, store.get());
    AppTasks::shared().openLibrary(opened);
    view->setLibrary(opened);
    PhoneAllowAlert alert(*model, &root);
    AppSettings::shared().setValue(QString::fromLatin1(PhoneAccessModel::onKey), true);
    root.show();
    ASSERT_TRUE(settle([&] { return model->state().listening; }));
    // Waits until the import queue is no longer busy, so the picture shows the documents and not a
    // half-loaded page.
    ASSERT_TRUE(settle([&] { return !view->library()->model()->busy(); }));
    model->showCode();
    ASSERT_TRUE(settle([&] { return model->state().invite.has_value(); }));
    auto reply = pairAsync(phoneIdentity(), *model->state().invite);
    ASSERT_TRUE(settle([&] { return alert.alert() != nullptr && alert.alert()->isVisible(); }));
    const auto screen = [&](const QString& name) {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // The sheet is a window of its own and may reach past the library window, so the area
        // covers both frames. It is taken from the screen, because grabbing one widget would leave
        // the other out.
        const QRect area = root.frameGeometry().united(alert.alert()->frameGeometry());
        QGuiApplication::primaryScreen()
            ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
            .save(QDir(qEnvironmentVariable("QOR_SHOTS")).filePath(name + QStringLiteral(".png")));
    };
    screen(QStringLiteral("allow-alert-over-library"));
    AppAppearances::apply(AppAppearance::dark);
    screen(QStringLiteral("allow-alert-over-library-dark"));
    AppAppearances::apply(AppAppearance::light);
    // Answers the phone, without which the dial would stay open and the reply below wouldn't come.
    alert.alert()->reject();
    ASSERT_EQ(reply.wait_for(10s), std::future_status::ready);
    view->setLibrary(nullptr);
    // Closing finishes later and is reported by a signal. The test waits for it so that no task
    // still uses the store when TearDown takes it away.
    bool closed = false;
    QObject::connect(&AppTasks::shared(), &AppTasks::libraryClosed, &root, [&] { closed = true; });
    AppTasks::shared().closeLibrary();
    ASSERT_TRUE(settle([&] { return closed; }));
    // The page setting and the lock are shared by the whole process, so they are put back for the
    // tests that follow.
    AppSettings::shared().remove(QStringLiteral("shell.page"));
    LibraryLock::shared().setState(LibraryLock::State::locked);
}

TEST_F(PhoneViewsTest, ThePaneFollowsTheLibraryTheListenerAndTailscale) {
    // Both are set before turnOn, whose changes redraw the pane and so bring these values into it.
    unlocked = false;
    tailscale = PhoneAccess::Tailscale{"100.101.102.103", std::nullopt};
    turnOn();
    EXPECT_EQ(named<QPushButton>(pane.get(), "phone.showCode"), nullptr) << "locked: no code to show";
    // Gathered anew on each call, since every rebuild replaces the labels.
    const auto labels = [&] {
        QStringList texts;
        for (auto* label : pane->findChildren<QLabel*>()) texts << label->text();
        return texts;
    };
    EXPECT_TRUE(labels().contains(QStringLiteral("Unlock Quorrel to pair a phone")));
    EXPECT_TRUE(labels().contains(QStringLiteral("No phones paired yet")));
    EXPECT_TRUE(labels().contains(QStringLiteral("Listening")));
    // Once as the row's title and once as its value, because the lookup gave no name.
    EXPECT_EQ(labels().count(QStringLiteral("100.101.102.103")), 2) << "no name: the address twice";
    shoot(pane.get(), QStringLiteral("pane-locked-tailscale"));

    // A second computer's listener on the same port: the listener reports why.
    QTest::mouseClick(named<QCheckBox>(pane.get(), "phone.on"), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return !model->state().listening; }));
    // Has to stay alive to the end of the test, as it holds the port the model is about to ask
    // for.
    PhoneAccess other(std::make_shared<OpenLibrary>());
    other.findTailscale = [] { return std::nullopt; };
    other.start(0);
    ASSERT_TRUE(settle([&] { return other.listeningPort().has_value(); }));
    // Goes to the controller directly, past the switch, so the setting stays off. The port is
    // taken, the listener can't start, and the failure comes back as problem.
    model->access().start(*other.listeningPort());
    ASSERT_TRUE(settle([&] { return model->state().problem.has_value(); }));
    // Only the beginning and the end are compared, which leaves the cause in between free to vary.
    EXPECT_TRUE(model->state().problem->starts_with("The listener stopped: ")) << *model->state().problem;
    EXPECT_TRUE(model->state().problem->ends_with("in the firewall's settings.")) << *model->state().problem;
    // The banner depends on problem alone, so it is drawn although the switch is off.
    ASSERT_TRUE(settle([&] { return named<QWidget>(pane.get(), "phone.problem") != nullptr; }));
    shoot(pane.get(), QStringLiteral("pane-listener-problem"));
    AppAppearances::apply(AppAppearance::dark);
    shoot(pane.get(), QStringLiteral("pane-listener-problem-dark"));
}

TEST(PairingCards, TheCountdownCutsFractionsAndStopsAtZero) {
    const auto now = std::chrono::system_clock::now();
    struct Case {
        std::chrono::milliseconds left;
        const char* text;
    };
    // 300000 - 400 ms is 299.6 s; cut to 299 it gives 4:59, where rounding would give 5:00. In the
    // same way 7.9 s shows as 0:07 with the seconds padded to two digits. A time already past
    // stays at 0:00, and ten minutes need two digits for the minutes.
    const Case cases[] = {{300'000ms - 400ms, "4:59 left"},
                          {7'900ms, "0:07 left"},
                          {0ms, "0:00 left"},
                          {-5'000ms, "0:00 left"},
                          {600'000ms, "10:00 left"}};
    for (const auto& [left, text] : cases)
        EXPECT_EQ(PairingCodeCard::countdown(now + left, now), QString::fromLatin1(text));
    // The leading zero survives because the code is text and not a number.
    EXPECT_EQ(PairingAllowCard::groupedCode("042917"), QStringLiteral("042 917"));
}

// A phone's own name is outside data: it reaches the person as the phone gave it, "Mac" inside a word
// and the other platform's words too.
TEST(PairingCards, TheAllowQuestionShowsThePhonesNameAsItCame) {
    for (const char* name : {"Macarena's phone", "Machine room tablet", "iPhone von Ana", "MacBook"}) {
        const PhoneAccess::Request request{1, name, "042917"};
        EXPECT_EQ(PairingAllowCard::question(request),
                  QStringLiteral("Allow %1 to reach this computer?").arg(QString::fromUtf8(name)));
    }
    // With no request there is no name to show, and the question falls back to "this phone".
    EXPECT_EQ(PairingAllowCard::question(std::nullopt), QStringLiteral("Allow this phone to reach this computer?"));
}

TEST(PairingCards, ThePhonesActivityLine) {
    const auto now = std::chrono::system_clock::now();
    // The times a phone was last seen or opened the library are left unset, which gives the
    // shortest line: "never" and no second part.
    PairedPhone phone{std::string(64, 'a'), "A", now, {}, {}, {}, {}};
    EXPECT_EQ(PhoneSettingsView::activityLine(phone, now), QStringLiteral("Last seen never"));
    phone.lastSeen = now - 5min;
    // 25 hours are 90000 s, past the 86400 of a day, so the unit is the day and the count 1:
    // "yesterday", not "25 hours ago". The words come from ICU's default locale, so the expected
    // text holds where that is English.
    phone.lastOpened = now - 25h;
    EXPECT_EQ(PhoneSettingsView::activityLine(phone, now),
              QStringLiteral("Last seen 5 minutes ago \u00B7 Opened your library yesterday"));
}

} // namespace
} // namespace qor
