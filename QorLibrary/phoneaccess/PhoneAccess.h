#pragma once

// This computer's side of phone access: turns the link on and off, owns the loaded phone store,
// runs the listener with this computer's identity, pairs phones by a one-use code that the person
// allows, removes them and resets every key. It is called from the settings pane (off the GUI
// thread, by its model) and from the link's connection threads, so its state sits behind one lock;
// the listener's gate has its own. Nothing here blocks while holding the lock.

#include "phoneaccess/PhoneGate.h"
#include "phoneaccess/PhoneStore.h"

#include "QorLink/link/LinkMessages.h"
#include "QorLink/sealing/PairingInvite.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace qor {

class KeepAwake;
class LinkServer;
class PhoneLibrary;

class PhoneAccess {
public:
    static constexpr std::uint16_t port = 47017;

    struct Timing {
        double inviteLifetime = 300;
        double allowTimeout = 120;
        // How long a connection may stay open unpaired.
        double unpairedLifetime = 150;
        std::function<PhoneTime()> now = [] { return std::chrono::system_clock::now(); };
    };

    // The person's answer awaited for a phone that asks to pair.
    struct Request {
        std::uint64_t id = 0;
        std::string phoneName;
        std::string code;
        bool operator==(const Request&) const = default;
    };

    using Tailscale = std::pair<std::string, std::optional<std::string>>;

    // What the views show, copied under the lock.
    struct Snapshot {
        std::optional<PhoneStore> store;
        std::optional<PairingInvite> invite;
        std::optional<PhoneTime> inviteExpires;
        std::optional<Request> request;
        bool listening = false;
        std::optional<std::string> problem;
        std::optional<Tailscale> tailscale;
    };

    explicit PhoneAccess(std::shared_ptr<PhoneLibrary> library);
    PhoneAccess(std::shared_ptr<PhoneLibrary> library, Timing timing);
    ~PhoneAccess();
    PhoneAccess(const PhoneAccess&) = delete;
    PhoneAccess& operator=(const PhoneAccess&) = delete;

    // Called on any thread after the state changed; set before the first start.
    std::function<void()> changed;
    // This computer's name as phones show it, found once (tests set their own).
    std::function<std::string()> hostName;
    // Where the Tailscale address comes from (tests give none).
    std::function<std::optional<Tailscale>()> findTailscale;

    // The port a start without one listens on: the one phones know (tests take 0, any free one,
    // so that programs run side by side do not meet on it).
    std::uint16_t usualPort = port;

    // Loads (or makes) the store, saves it, and listens on the port (0: any free one). A start
    // while listening stops the running listener first. Failures go to the problem.
    void start() { start(usualPort); }
    void start(std::uint16_t onPort);
    // Ends the listener and every connection, withdraws the invite and closes pairing; a phone
    // still waiting for the person's answer is refused, since its connection is gone.
    void stop();
    // The port the listener is bound to, none while off.
    std::optional<std::uint16_t> listeningPort() const;

    // A new invite, its expiry and pairing opened; nothing without a store.
    void showCode();
    // Withdraws an invite whose time is up.
    void withdrawExpired();
    // A phone's pair request: waits for the person's answer on the caller's thread.
    LinkReply pair(const Bytes& token, const std::string& phoneName, const std::string& pin);
    // The person's answer to the pending request (to that one only, when an id is given); nothing
    // when none is pending.
    void answer(bool allowed, std::optional<std::uint64_t> id = std::nullopt);
    // Forgets the phone and saves (a failure is ignored); drops its connections when asked to.
    void remove(const PairedPhone& phone, bool dropConnections = true);
    // Stops, deletes the record and forgets the store; starts again under new keys when on.
    void reset(bool on);

    std::optional<PairedPhone> phone(const std::string& pin) const;
    void noteRequest(const std::string& pin, bool opened);
    // A phone asked for something less than 300 seconds ago.
    bool phoneInUse() const;
    // Saves the store, publishes it and reloads the gate; throws the store's error.
    void save(const PhoneStore& store);

    Snapshot snapshot() const;
    PhoneGate& gate() { return gate_; }
    PhoneLibrary& library() { return *library_; }
    const Timing& timing() const { return timing_; }
    std::string macName() const;

private:
    void notify();
    void listenerState(const void* server, bool ready, const std::string& error);
    void closeInvite();
    bool ask(const std::string& phoneName, const std::string& code);

    const std::shared_ptr<PhoneLibrary> library_;
    const Timing timing_;
    PhoneGate gate_;
    std::unique_ptr<KeepAwake> awake_;

    // Held across a start, a stop or a reset, so that one ends before the next begins.
    std::mutex operations_;
    // Held from reading the store to saving its change, so that no two changes write over each other.
    std::mutex writes_;

    mutable std::mutex lock_;
    std::condition_variable answered_;
    std::optional<PhoneStore> store_;
    std::optional<PairingInvite> invite_;
    std::optional<PhoneTime> inviteExpires_;
    std::optional<Request> request_;
    std::optional<bool> answer_;
    std::uint64_t nextRequest_ = 1;
    bool listening_ = false;
    std::optional<std::string> problem_;
    std::optional<Tailscale> tailscale_;
    std::optional<PhoneTime> lastRequest_;
    std::uint16_t port_ = port;
    std::shared_ptr<LinkServer> server_;
};

} // namespace qor
