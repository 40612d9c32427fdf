#pragma once

// Whether the screen is drawn, as an automatic run asks before it starts: the animation frames a
// probe page renders in a second. The runs' browser works headless, where a page always draws, so a
// locked session or an active screen saver (logind's LockedHint, org.freedesktop.ScreenSaver)
// counts as no frames at all. GUI thread only; nothing waits for the bus or the browser.

#include "browser/AgentSession.h"

#include <QDBusConnection>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

namespace qor {

class DevToolsPipe;

class TriggersScreen : public QObject {
    Q_OBJECT
public:
    explicit TriggersScreen(QObject* parent = nullptr) : QObject(parent) {}
    ~TriggersScreen() override = default;

    // The frames the probe has counted so far; 0 when the count can't be read.
    virtual void frameCount(std::function<void(int frames)> answer) = 0;
};

// The probe page in a headless browser of its own, behind the desktop's lock and screen saver.
// The browser starts on the first count and ends, with its profile, once no count has been asked
// for a while, and when the probe goes.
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
    // How long the browser is kept after the last count; tests shorten it.
    std::chrono::milliseconds idle{std::chrono::seconds(30)};

private:
    void screenDark(std::function<void(bool dark)> answer);
    void probeCount(std::function<void(int frames)> answer);
    void startProbe();
    void stopProbe();

    BrowserLaunch launch_;
    QDBusConnection sessionBus_;
    QDBusConnection systemBus_;
    std::unique_ptr<DevToolsPipe> pipe_;
    std::string profile_;
    std::string session_;
    bool attaching_ = false;
    QTimer idle_;
};

} // namespace qor
