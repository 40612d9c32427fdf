#pragma once

// Phone access as the windows see it: one model on the GUI thread over the controller, whose
// state it copies whenever the controller reports a change. Every call that reaches the Secret
// Service or the listener runs off the GUI thread, one after another in the order asked; the
// setting "phoneAccess.on" and the login entry are written here.

#include <phoneaccess/PhoneAccess.h>

#include <QObject>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>

namespace qor {

class VaultSessionModel;

class PhoneAccessModel : public QObject {
    Q_OBJECT
public:
    static constexpr const char* onKey = "phoneAccess.on";

    // The one over this vault session, made on first use and gone with the session.
    static PhoneAccessModel& of(VaultSessionModel& session);
    // Over a library of the caller's (tests); the controller starts nothing by itself.
    PhoneAccessModel(std::shared_ptr<PhoneLibrary> library, PhoneAccess::Timing timing, QObject* parent = nullptr);
    ~PhoneAccessModel() override;

    static bool isOn();
    const PhoneAccess::Snapshot& state() const { return current; }
    PhoneAccess& access() { return *controller; }

    void setOn(bool on);
    // Starts the listener when phone access is on (the main window calls it each time it shows).
    void resume();
    void showCode();
    void answer(bool allowed, std::optional<std::uint64_t> id = std::nullopt);
    void remove(const PairedPhone& phone);
    void reset();
    // Phone answers being written now, which keep the AI mode as it is.
    static int answersInProgress();
    // Runs once every step asked for so far has run (tests).
    void whenIdle(std::function<void()> then);

signals:
    void changed();
    // A phone's scan was taken in: the import queue should read.
    void readingAsked();

private:
    void run(std::function<void(PhoneAccess&)> step);
    void next();
    void refresh();

    std::unique_ptr<PhoneAccess> controller;
    PhoneAccess::Snapshot current;
    std::deque<std::function<void(PhoneAccess&)>> steps;
    std::deque<std::function<void()>> idle;
    bool running = false;
    QTimer* expiry;
};

// Binds phone access to the vault session: the open store, its root key and the unlock from a
// phone, asked from the link's threads and answered from a copy the GUI thread keeps current.
std::shared_ptr<PhoneLibrary> vaultPhoneLibrary(VaultSessionModel& session);

} // namespace qor
