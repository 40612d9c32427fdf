// The desktop's lock triggers against a fake desktop on the test's private bus: the screen saver's
// and logind's lock signals, logind's sleep with its delay inhibitor, and what the session makes of
// each, checked in the library's history.

#include "appcore/AfterFirstFrame.h"
#include "appcore/AppSettings.h"
#include "vaultscreens/LockTriggers.h"
#include "vaultscreens/SecuritySettingsView.h"
#include "guitesting/VaultSessionFixture.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusContext>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace qor::test {

// logind's manager as far as the triggers use it, on the test's own thread: the triggers never wait
// for it. While holding, it keeps its answers until the test releases them.
class FakeLogind : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    ~FakeLogind() override {
        if (heldEnd >= 0) ::close(heldEnd);
    }
    // True once every copy of the last delay inhibitor handed out has been closed.
    bool delayReleased() const {
        if (heldEnd < 0) return false;
        pollfd watch{heldEnd, POLLIN, 0};
        return ::poll(&watch, 1, 0) == 1 && (watch.revents & (POLLHUP | POLLIN));
    }
    QStringList inhibits() const { return calls; }
    void release(QDBusConnection& bus) {
        holding = false;
        for (const auto& [question, answer] : std::exchange(held, {})) bus.send(question.createReply(answer));
    }

    bool holding = false;
    std::vector<std::pair<QDBusMessage, QVariant>> held;

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode) {
        calls << what + QLatin1Char('/') + mode;
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return {};
        if (heldEnd >= 0) ::close(heldEnd);
        heldEnd = ends[0];
        QDBusUnixFileDescriptor handed(ends[1]);
        ::close(ends[1]);
        Q_UNUSED(who);
        Q_UNUSED(why);
        return answer(handed);
    }
    QDBusObjectPath GetSessionByPID(uint) {
        return answer(QDBusObjectPath(QStringLiteral("/org/freedesktop/login1/session/_7")));
    }

private:
    template <class Value>
    Value answer(const Value& value) {
        if (!holding) return value;
        setDelayedReply(true);
        held.emplace_back(message(), QVariant::fromValue(value));
        return {};
    }

    QStringList calls;
    int heldEnd = -1;
};

// A desktop on its own connection: logind's names and signals, and a screen saver.
class FakeDesktop {
public:
    FakeDesktop() : bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-desktop"))) {
        bus.registerObject(QStringLiteral("/org/freedesktop/login1"), &logind, QDBusConnection::ExportAllSlots);
        bus.registerService(QStringLiteral("org.freedesktop.login1"));
        bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver"));
    }
    ~FakeDesktop() {
        bus.unregisterService(QStringLiteral("org.freedesktop.login1"));
        bus.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
        bus.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-desktop"));
    }
    void emitSignal(const char* path, const char* interface, const char* name, const QVariantList& arguments = {}) {
        QDBusMessage message = QDBusMessage::createSignal(QString::fromLatin1(path), QString::fromLatin1(interface),
                                                          QString::fromLatin1(name));
        message.setArguments(arguments);
        bus.send(message);
    }
    void screenSaverActive() {
        emitSignal("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", {true});
    }
    void sessionLock() { emitSignal("/org/freedesktop/login1/session/_7", "org.freedesktop.login1.Session", "Lock"); }
    void prepareForSleep(bool starting) {
        emitSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", {starting});
    }

    QDBusConnection bus;
    FakeLogind logind;
};

namespace {

class LockTriggersTest : public VaultSessionFixture {
protected:
    std::vector<std::string> lockReasons() {
        std::vector<std::string> reasons;
        for (const auto& [type, payload] : events(root))
            if (type == "locked") reasons.push_back(payload);
        return reasons;
    }
    static QLabel* missingNote(QWidget& settings) {
        auto* label = settings.findChild<QLabel*>(QStringLiteral("settings.triggersMissing"));
        // A screen reader hears the note's own words, never the name the code gives it.
        if (label) {
            EXPECT_FALSE(label->accessibleName().startsWith(QLatin1String("settings.")))
                << label->accessibleName().toStdString();
        }
        return label;
    }
    void unlockAgain() {
        session->unlock(password);
        settle(*session);
        ASSERT_EQ(session->state(), State::unlocked) << session->message().toStdString();
    }
};

TEST_F(LockTriggersTest, WithoutTheDesktopsServicesTheTriggersSayTheyAreMissing) {
    LockTriggers triggers(QDBusConnection::sessionBus(), QDBusConnection::sessionBus());
    SecuritySettingsView settings(*session, &triggers);
    settings.show();
    QLabel* note = missingNote(settings);
    ASSERT_TRUE(note);
    EXPECT_FALSE(note->isVisible()) << "nothing is known to be missing before the desktop answers";
    ASSERT_TRUE(waitFor([&] { return !triggers.asking(); }));
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), QStringLiteral("This desktop doesn't tell Quorrel when the screen locks or before the "
                                           "computer sleeps, so the library can't lock by itself then. Lock it "
                                           "yourself before you step away."));
    EXPECT_FALSE(triggers.screenLockAvailable());
    EXPECT_FALSE(triggers.sleepAvailable());
    EXPECT_FALSE(triggers.idleFromDisplay());
    // Without X11 the application's own input counts.
    QLineEdit field;
    field.show();
    QTest::qWait(1100);
    EXPECT_GE(triggers.idleSeconds(), 1.0);
    QTest::keyClick(&field, Qt::Key_A);
    EXPECT_LT(triggers.idleSeconds(), 1.0);
}

TEST_F(LockTriggersTest, ScreenLockVeilsOrLocksAndSleepWaitsForTheClose) {
    FakeDesktop desktop;
    LockTriggers triggers(QDBusConnection::sessionBus(), QDBusConnection::sessionBus());
    ASSERT_TRUE(waitFor([&] { return !triggers.asking(); }));
    EXPECT_TRUE(triggers.screenLockAvailable());
    EXPECT_TRUE(triggers.sleepAvailable());
    EXPECT_EQ(desktop.logind.inhibits(), QStringList{QStringLiteral("sleep/delay")});
    session->follow(triggers);
    setUpLibrary(*session);

    // Finishing imports while locked is on by default: the screen lock veils.
    desktop.screenSaverActive();
    ASSERT_TRUE(waitFor([&] { return session->state() == State::veiled; }));
    EXPECT_TRUE(session->library());
    unlockAgain();

    AppSettings::shared().setValue(QStringLiteral("keepWorkingWhileLocked"), false);
    desktop.sessionLock();
    ASSERT_TRUE(waitFor([&] { return session->state() == State::locked && !session->working(); }));
    unlockAgain();

    EXPECT_FALSE(desktop.logind.delayReleased());
    desktop.prepareForSleep(true);
    ASSERT_TRUE(waitFor([&] { return session->state() == State::locked && !session->working(); }));
    ASSERT_TRUE(waitFor([&] { return desktop.logind.delayReleased(); }));
    EXPECT_FALSE(triggers.holdsSleepDelay());
    desktop.prepareForSleep(false);
    ASSERT_TRUE(waitFor([&] { return triggers.holdsSleepDelay(); }));

    const auto reasons = lockReasons();
    ASSERT_EQ(reasons.size(), 2u);
    EXPECT_NE(reasons[0].find(R"("reason":"screen_lock")"), std::string::npos) << reasons[0];
    EXPECT_NE(reasons[1].find(R"("reason":"sleep")"), std::string::npos) << reasons[1];
}

// logind answers late: the triggers are made and the application goes on meanwhile (the fake
// answers on this same thread); what it offers counts from its answers, and a delay inhibitor that
// comes once the next sleep has begun is let go rather than holding that sleep back.
TEST_F(LockTriggersTest, LogindsAnswersCountWhenTheyComeAndNeverHoldUpTheApplication) {
    FakeDesktop desktop;
    desktop.logind.holding = true;
    LockTriggers triggers(QDBusConnection::sessionBus(), QDBusConnection::sessionBus());
    QSignalSpy answered(&triggers, &LockTriggers::desktopAnswered);
    SecuritySettingsView settings(*session, &triggers);
    settings.show();
    ASSERT_TRUE(waitFor([&] { return desktop.logind.held.size() == 2; }));
    EXPECT_TRUE(triggers.asking());
    EXPECT_FALSE(triggers.sleepAvailable());
    EXPECT_FALSE(triggers.holdsSleepDelay());
    EXPECT_FALSE(missingNote(settings)->isVisible());

    desktop.logind.release(desktop.bus);
    ASSERT_TRUE(waitFor([&] { return !triggers.asking(); }));
    EXPECT_EQ(answered.size(), 1);
    EXPECT_TRUE(triggers.screenLockAvailable());
    EXPECT_TRUE(triggers.sleepAvailable());
    EXPECT_TRUE(triggers.holdsSleepDelay());
    EXPECT_FALSE(missingNote(settings)->isVisible());

    // Asleep and awake again: the wake's inhibitor is still on its way when the next sleep begins.
    session->follow(triggers);
    desktop.prepareForSleep(true);
    ASSERT_TRUE(waitFor([&] { return desktop.logind.delayReleased(); }));
    desktop.logind.holding = true;
    desktop.prepareForSleep(false);
    ASSERT_TRUE(waitFor([&] { return desktop.logind.held.size() == 1; }));
    desktop.prepareForSleep(true);
    desktop.logind.release(desktop.bus);
    ASSERT_TRUE(waitFor([&] { return desktop.logind.delayReleased(); }));
    EXPECT_FALSE(triggers.holdsSleepDelay());
    EXPECT_EQ(desktop.logind.inhibits(), (QStringList{QStringLiteral("sleep/delay"), QStringLiteral("sleep/delay")}));
    desktop.prepareForSleep(false);
    ASSERT_TRUE(waitFor([&] { return triggers.holdsSleepDelay(); }));
}

// The application makes its triggers as it starts and joins the buses once its first frame is up:
// until then they ask nothing, and they listen by the time a library opens, painted or not.
class EarlyTriggersTest : public LockTriggersTest {
protected:
    void listensOnceUp(bool painted) {
        FakeDesktop desktop;
        LockTriggers triggers;
        session->follow(triggers);
        QWidget window;
        new AfterFirstFrame(
            &window, [&triggers] { triggers.watch(QDBusConnection::sessionBus(), QDBusConnection::sessionBus()); });
        QTest::qWait(100);
        EXPECT_TRUE(triggers.asking());
        EXPECT_TRUE(desktop.logind.inhibits().isEmpty()) << "the desktop was asked before the first frame";
        if (painted) {
            window.show();
            ASSERT_TRUE(waitFor([&] { return !triggers.asking(); })) << "no answers after the first frame";
        }
        setUpLibrary(*session);
        ASSERT_TRUE(waitFor([&] { return !triggers.asking(); })) << "the opened library's triggers asked nothing";
        EXPECT_TRUE(triggers.sleepAvailable());
        EXPECT_EQ(desktop.logind.inhibits(), QStringList{QStringLiteral("sleep/delay")});
        desktop.screenSaverActive();
        ASSERT_TRUE(waitFor([&] { return session->state() == State::veiled; }))
            << "the screen lock went unheard; the session's state is " << static_cast<int>(session->state());
    }
};

TEST_F(EarlyTriggersTest, TheFirstFrameComesFirst) { listensOnceUp(true); }

TEST_F(EarlyTriggersTest, TheLibraryOpensBeforeAnyFrame) { listensOnceUp(false); }

} // namespace
} // namespace qor::test

#include "LockTriggersTests.moc"
