/*
 * Runs the listener through which paired phones reach the library, and handles pairing, removal
 * and activity. showCode opens an invite, pair consumes it and blocks in ask until answer, a
 * timeout or stop settles the request, and the new phone is then saved. Three locks divide the
 * work: operations_ serialises start and stop, writes_ covers each change of the stored phones
 * from copy to save, and lock_ guards the fields for short moments. Where they nest, they are
 * taken in that order. The changed callback runs with lock_ free, so it can call snapshot.
 */
#include "phoneaccess/PhoneAccess.h"

#include "base/UserMessageText.h"
#include "phoneaccess/PhoneLibrary.h"
#include "phoneaccess/PhoneService.h"
#include "custody/Custody.h"
#include "store/ImportStore.h"

#include "QorLink/link/Addresses.h"
#include "QorLink/link/LinkServer.h"

#include <platform/KeepAwake.h>

#include <unistd.h>

#include <fstream>

namespace qor {

namespace {

using Seconds = std::chrono::duration<double>;

LinkReply refused(Refusal::Reason reason, const std::string& text) {
    return LinkReply{LinkReply::Refused{Refusal{reason, text}}};
}

LinkReply codeExpired() {
    return refused(Refusal::Reason::codeExpired, "This code has expired. On your computer, click New Code.");
}

// The pretty host name the desktop shows, else the host name.
std::string localHostName() {
    std::ifstream info("/etc/machine-info");
    std::string line;
    // An empty value does not end the search; if no line yields a name, the host name is used.
    while (std::getline(info, line)) {
        static constexpr std::string_view key = "PRETTY_HOSTNAME=";
        if (!line.starts_with(key)) continue;
        std::string value = line.substr(key.size());
        // The length test keeps a lone quote from counting as both ends. PRETTY_HOSTNAME="Front
        // Desk" yields Front Desk.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        if (!value.empty()) return value;
    }
    // The zeroed array and the length one short of its size leave a terminator in place even if
    // the name is cut off.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) == 0 && name[0] != '\0') return name;
    return {};
}

void appendCustody(PhoneLibrary& library, const std::string& type, const std::string& phoneName) {
    const auto store = library.store();
    if (!store) return;
    try {
        store->appendCustody({CustodyEvent{type, std::nullopt, {{"phone", phoneName}}, std::nullopt}});
    } catch (const std::exception&) {
        // Pairing and removal stand without their custody line.
    }
}

} // namespace

PhoneAccess::PhoneAccess(std::shared_ptr<PhoneLibrary> library) : PhoneAccess(std::move(library), Timing{}) {}

PhoneAccess::PhoneAccess(std::shared_ptr<PhoneLibrary> library, Timing timing)
    : library_(std::move(library)), timing_(std::move(timing)),
      awake_(std::make_unique<KeepAwake>("idle", "Quorrel", "Phone access is on")) {
    // The name is read once per process, so a rename shows up after a restart.
    hostName = [] {
        static const std::string name = localHostName();
        return name;
    };
    findTailscale = [] { return Addresses::tailscale(); };
}

// The listener's callback captures this, so the server has to be told to stop while the members
// still exist.
PhoneAccess::~PhoneAccess() { stop(); }

std::string PhoneAccess::macName() const {
    std::string name = hostName ? hostName() : std::string();
    return name.empty() ? "Computer" : name;
}

// Callers must have released lock_, but save still holds writes_ here, and start and stop hold
// operations_.
void PhoneAccess::notify() {
    if (changed) changed();
}

void PhoneAccess::start(std::uint16_t onPort) {
    const std::lock_guard operation(operations_);
    std::shared_ptr<LinkServer> running;
    {
        const std::lock_guard hold(lock_);
        // Taken out under lock_ but stopped after its release: listenerState needs lock_, and a
        // state reported from within the stop would otherwise block.
        running = std::exchange(server_, nullptr);
        port_ = onPort;
    }
    if (running) running->stop();
    try {
        const std::lock_guard writing(writes_);
        std::optional<PhoneStore> store = PhoneStore::load();
        if (!store) store = PhoneStore::fresh();
        // Writing at once keeps a fresh identity for the next start, and loads the gate with the
        // known phones before the listener opens.
        save(*store);
        auto server = std::make_shared<LinkServer>(std::make_shared<PhoneService>(*this), timing_.unpairedLifetime);
        const LinkIdentity identity = store->identity();
        // Serves as an identity to compare in listenerState and is not dereferenced. Capturing the
        // shared pointer instead could let the server keep itself alive through its own callback.
        const void* key = server.get();
        {
            // Published first: the listener reports its first state from within its start.
            const std::lock_guard hold(lock_);
            server_ = server;
        }
        try {
            server->start(identity, store->bonjourName, onPort, [this, key](const LinkListenerState& state) {
                listenerState(key, state.kind == LinkListenerState::Kind::ready,
                              state.kind == LinkListenerState::Kind::failed ? state.error : std::string());
            });
        } catch (...) {
            const std::lock_guard hold(lock_);
            // Withdraws the server published above, unless another has taken its place.
            if (server_ == server) server_.reset();
            throw;
        }
        const auto tailscale = findTailscale ? findTailscale() : std::nullopt;
        {
            const std::lock_guard hold(lock_);
            tailscale_ = tailscale;
        }
        awake_->hold();
    } catch (const std::exception& error) {
        const std::string text = userMessageText(error);
        const std::lock_guard hold(lock_);
        problem_ = text;
    }
    notify();
}

void PhoneAccess::listenerState(const void* server, bool ready, const std::string& error) {
    {
        const std::lock_guard hold(lock_);
        // A listener replaced or stopped since says nothing about the one running now.
        if (server_.get() != server && ready) return;
        listening_ = ready && server_.get() == server;
        if (!error.empty()) {
            problem_ =
                "The listener stopped: " + error +
                ". If the firewall blocks incoming connections, allow them for Quorrel in the firewall's settings.";
        } else {
            // A message left by an earlier failure goes away once the running listener reports
            // ready.
            problem_.reset();
        }
    }
    notify();
}

void PhoneAccess::stop() {
    const std::lock_guard operation(operations_);
    std::shared_ptr<LinkServer> running;
    {
        const std::lock_guard hold(lock_);
        running = std::exchange(server_, nullptr);
        listening_ = false;
        invite_.reset();
        // Clearing the request wakes a pairing that waits in ask, which then returns false.
        // Without this its thread would sit out the full timeout.
        if (request_) {
            answer_ = false;
            request_.reset();
            answered_.notify_all();
        }
    }
    gate_.setPairing(false);
    if (running) running->stop();
    awake_->release();
    notify();
}

std::optional<std::uint16_t> PhoneAccess::listeningPort() const {
    const std::lock_guard hold(lock_);
    return server_ ? server_->port() : std::nullopt;
}

// Does nothing until a start has loaded the store. A new code replaces the previous one, whose
// token then no longer pairs.
void PhoneAccess::showCode() {
    std::optional<PhoneStore> store;
    {
        const std::lock_guard hold(lock_);
        store = store_;
    }
    if (!store) return;
    const auto tailscale = findTailscale ? findTailscale() : std::nullopt;
    std::optional<PairingInvite> invite;
    try {
        PairingInvite made;
        made.macPin = store->identity().pin();
        made.token = PairingInvite::newToken();
        made.macName = macName();
        made.service = store->bonjourName;
        made.tailscaleIP = tailscale ? std::optional(tailscale->first) : std::nullopt;
        made.tailscaleName = tailscale ? tailscale->second : std::nullopt;
        invite = std::move(made);
    } catch (const std::exception&) {
        // Without an identity there is nothing to scan; the pane shows no card.
    }
    {
        const std::lock_guard hold(lock_);
        tailscale_ = tailscale;
        // Prefers the port the listener really has; the requested one stands in while none is
        // reported.
        if (invite) invite->port = server_ && server_->port() ? *server_->port() : port_;
        invite_ = invite;
        inviteExpires_ =
            timing_.now() + std::chrono::duration_cast<PhoneTime::duration>(Seconds(timing_.inviteLifetime));
    }
    gate_.setPairing(true);
    notify();
}

// The caller holds lock_, so the invite and the gate's pairing state close in one step.
void PhoneAccess::closeInvite() {
    invite_.reset();
    inviteExpires_.reset();
    gate_.setPairing(false);
}

void PhoneAccess::withdrawExpired() {
    {
        const std::lock_guard hold(lock_);
        // The expiry moment itself already counts as expired.
        if (!inviteExpires_ || timing_.now() < *inviteExpires_) return;
        closeInvite();
    }
    notify();
}

LinkReply PhoneAccess::pair(const Bytes& token, const std::string& phoneName, const std::string& pin) {
    // Checked on arrival, so a late token fails even if nobody has called withdrawExpired since
    // the code ran out.
    withdrawExpired();
    PairingInvite invite;
    {
        const std::lock_guard hold(lock_);
        if (!invite_ || !store_) return codeExpired();
        if (token != Bytes(invite_->token.begin(), invite_->token.end())) return codeExpired();
        invite = *invite_;
        // The code is used up under the same lock that checked it, so two phones presenting one
        // token cannot both pass. A refusal or timeout later on still costs the code, while a
        // wrong token leaves it open.
        closeInvite();
    }
    notify();
    // Fetched before asking, so nobody is asked to allow a pairing that a locked library could not
    // complete.
    const auto rootKey = library_->rootKey();
    if (!rootKey) return refused(Refusal::Reason::locked, "Unlock Quorrel on your computer to pair.");
    const std::string code = pairingCode(invite.token, invite.macPin, pin);
    // No lock is held across this call, since it can wait for as long as allowTimeout.
    if (!ask(phoneName, code)) return refused(Refusal::Reason::notAllowed, "Your computer didn't allow this phone.");
    try {
        // The two halves part here: the wrapped key goes into the store, and the secret goes to
        // the phone in the reply without being saved.
        const auto [secret, wrapped] = wrapRootKey(*rootKey);
        const std::lock_guard writing(writes_);
        std::optional<PhoneStore> next;
        {
            // Made from the store as it is now, so a phone removed meanwhile stays removed.
            const std::lock_guard hold(lock_);
            next = store_;
        }
        if (!next) throw std::runtime_error("Phone access is off.");
        // A phone pairing again replaces its old entry, and its pin leaves the removed list, so it
        // is not both paired and removed.
        std::erase_if(next->phones, [&](const PairedPhone& phone) { return phone.pin == pin; });
        if (next->removed) std::erase(*next->removed, pin);
        next->phones.push_back(PairedPhone{pin, phoneName, timing_.now(), {}, {}, {}, wrapped});
        // Comes before the custody line and the reply: if saving throws, the phone is refused and
        // no pairing is recorded.
        save(*next);
        appendCustody(*library_, "phone_paired", phoneName);
        const Bytes sealKey = next->sealPrivateKey().publicKey().rawRepresentation();
        return LinkReply{LinkReply::Paired{Bytes(secret.begin(), secret.end()), sealKey, macName()}};
    } catch (const std::exception& error) {
        return refused(Refusal::Reason::failed, error.what());
    }
}

// Waits for one request at a time. If request 2 arrives while 1 waits, 2 takes over request_; the
// first call wakes, sees a foreign id and returns false without touching the newer request.
bool PhoneAccess::ask(const std::string& phoneName, const std::string& code) {
    std::unique_lock hold(lock_);
    if (request_) {
        // The earlier phone is refused: only the newest request is shown.
        answer_ = false;
        answered_.notify_all();
    }
    const std::uint64_t id = nextRequest_++;
    request_ = Request{id, phoneName, code};
    answer_.reset();
    // Released because the callback may read the snapshot. An answer given in this gap is not
    // lost, as wait_until tests its condition before sleeping.
    hold.unlock();
    notify();
    hold.lock();
    const auto deadline = std::chrono::steady_clock::now() + Seconds(timing_.allowTimeout);
    // Tests whether an answer is present, not whether it is yes; its value is read below. The
    // steady clock keeps changes of the system time from altering the timeout.
    const bool came = answered_.wait_until(hold, deadline, [&] { return !request_ || request_->id != id || answer_; });
    bool allowed = false;
    if (request_ && request_->id == id) {
        allowed = came && answer_.value_or(false);
        request_.reset();
        answer_.reset();
    } else {
        // Answered (or replaced) while this call was still waking: the answer went with the request.
        allowed = false;
    }
    hold.unlock();
    notify();
    return allowed;
}

// Passing the id of the request on display keeps a late click from answering a newer one. Without
// an id, the current request is answered. ask clears the request itself once it wakes.
void PhoneAccess::answer(bool allowed, std::optional<std::uint64_t> id) {
    {
        const std::lock_guard hold(lock_);
        if (!request_ || (id && request_->id != *id)) return;
        answer_ = allowed;
        answered_.notify_all();
    }
}

void PhoneAccess::remove(const PairedPhone& phone, bool dropConnections) {
    std::unique_lock writing(writes_);
    std::optional<PhoneStore> next;
    std::shared_ptr<LinkServer> server;
    {
        const std::lock_guard hold(lock_);
        next = store_;
        server = server_;
    }
    if (!next) return;
    next->forget(phone.pin);
    try {
        save(*next);
    } catch (const std::exception&) {
        // The phone stays listed; its connections go all the same.
    }
    // Dropping connections happens without writes_, since a request still in progress may need it
    // in noteRequest.
    writing.unlock();
    if (server && dropConnections) server->drop(phone.pin);
    appendCustody(*library_, "phone_removed", phone.name);
}

void PhoneAccess::reset(bool on) {
    // Outside the block below because stop takes operations_ itself, as does start.
    stop();
    {
        const std::lock_guard operation(operations_);
        const std::lock_guard writing(writes_);
        PhoneStore::erase();
        const std::lock_guard hold(lock_);
        // Cleared while writes_ is held, so a later pair or noteRequest finds no store and cannot
        // write the erased one back.
        store_.reset();
    }
    notify();
    // With the stored file gone, start makes a fresh store with no paired phones.
    if (on) start(port_);
}

std::optional<PairedPhone> PhoneAccess::phone(const std::string& pin) const {
    const std::lock_guard hold(lock_);
    if (!store_) return std::nullopt;
    const PairedPhone* found = store_->phone(pin);
    // Returns a copy, as the pointer leads into store_, which a save can replace once the lock is
    // gone.
    return found ? std::optional(*found) : std::nullopt;
}

void PhoneAccess::noteRequest(const std::string& pin, bool opened) {
    const std::lock_guard writing(writes_);
    std::optional<PhoneStore> next;
    {
        const std::lock_guard hold(lock_);
        const PhoneTime now = timing_.now();
        // Noted for every request, even from an unknown pin, and kept in memory for phoneInUse.
        lastRequest_ = now;
        if (!store_) return;
        const PairedPhone* found = store_->phone(pin);
        if (!found) return;
        // Limits disk writes to about one a minute per phone. After a save at 0 s, a request at 40
        // s is not stored and one at 61 s is. Opening something is stored at once.
        const bool stale = !found->lastSeen || now - *found->lastSeen > std::chrono::seconds(60);
        if (!stale && !opened) return;
        next = store_;
        for (auto& phone : next->phones) {
            if (phone.pin != pin) continue;
            phone.lastSeen = now;
            if (opened) phone.lastOpened = now;
            break;
        }
    }
    try {
        save(*next);
    } catch (const std::exception&) {
        // The activity is noted again with the next request.
    }
}

bool PhoneAccess::phoneInUse() const {
    const std::lock_guard hold(lock_);
    // A request 299 seconds ago counts as in use, one 300 seconds ago does not. The time is not
    // stored, so a new process starts with false.
    return lastRequest_ && timing_.now() - *lastRequest_ < std::chrono::seconds(300);
}

// The caller holds writes_ and not lock_. The disk comes first: if that write throws, store_ and
// the gate keep their former state and still agree with each other.
void PhoneAccess::save(const PhoneStore& store) {
    store.save();
    {
        const std::lock_guard hold(lock_);
        store_ = store;
    }
    gate_.load(store);
    notify();
}

PhoneAccess::Snapshot PhoneAccess::snapshot() const {
    // One lock for all the fields, so the copy shows them as they stood at a single moment.
    const std::lock_guard hold(lock_);
    return Snapshot{store_, invite_, inviteExpires_, request_, listening_, problem_, tailscale_};
}

} // namespace qor
