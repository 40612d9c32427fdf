#pragma once

// Whether the screen is drawn, as an automatic run asks before it starts: the animation frames a
// probe page renders in a second. The runs' browser works headless, where a page always draws, so a
// locked session or an active screen saver (logind's LockedHint, org.freedesktop.ScreenSaver)
// counts as no frames at all. GUI thread only; nothing waits for the bus or the browser.

#include "browser/AgentSession.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace qor {

class DevToolsPipe;

class TriggersScreen : public QObject {
    Q_OBJECT
public:
    explicit TriggersScreen(QObject* parent = nullptr) : QObject(parent) {}
    ~TriggersScreen() override = default;

    // The frames the probe has counted so far; 0 when the count can't be read.
    virtual void frameCount(std::function<void(int frames)> answer) = 0;
    // No count is wanted for a while: whatever counts may go until the next is asked.
    virtual void release() {}

signals:
    // The screen may be drawn again (its saver ended, the session was unlocked): a wait looks now.
    void changed();
};

// The probe page in a headless browser of its own, behind the desktop's lock and screen saver.
// The browser starts on the first count that finds the screen awake, and a count waits until its
// page is attached and has drawn, since a browser that is still starting draws nothing for
// reasons of its own. It ends, with its profile, when the screen goes dark, at release, once no
// count has been asked for a while, and when the probe goes.
class ProbeScreen : public TriggersScreen {
    Q_OBJECT
public:
    static inline const char* probePage =
        "<script>window.frames_ = 0; (function f() { frames_++; requestAnimationFrame(f) })()</script>";

    ProbeScreen(BrowserLaunch launch, QDBusConnection sessionBus, QDBusConnection systemBus, QObject* parent = nullptr);
    ~ProbeScreen() override;

    void frameCount(std::function<void(int frames)> answer) override;
    // The browser's process while it runs, 0 otherwise.
    pid_t browserProcess() const;
    const std::string& profile() const { return profile_; }
    // How long the browser is kept after the last count: longer than a wait's pause between two
    // looks, so that one wait keeps one browser. Tests shorten it.
    std::chrono::milliseconds idle{std::chrono::seconds(90)};
    // The longest a count waits for a starting browser's page to draw; it is 0 after that.
    std::chrono::milliseconds startLimit{std::chrono::seconds(30)};
    // Browsers started so far.
    int starts() const { return starts_; }

    void release() override;

private:
    void screenDark(std::function<void(bool dark)> answer);
    void probeCount(std::function<void(int frames)> answer);
    void startProbe();
    void stopProbe();
    // Looks at a starting probe until its page has drawn, then answers the counts waiting for it.
    void lookAtStart();
    void answerWaiting(int frames);
    void evaluateCount(std::function<void(int frames)> answer);
    Q_SLOT void screenSaverChanged(bool active);
    Q_SLOT void sessionUnlocked();

    BrowserLaunch launch_;
    QDBusConnection sessionBus_;
    QDBusConnection systemBus_;
    std::unique_ptr<DevToolsPipe> pipe_;
    std::string profile_;
    std::string session_;
    bool attaching_ = false;
    bool drawn_ = false;
    int starts_ = 0;
    std::vector<std::function<void(int frames)>> waiting_;
    QTimer idle_;
    QTimer look_;
    QElapsedTimer starting_;
};

} // namespace qor
