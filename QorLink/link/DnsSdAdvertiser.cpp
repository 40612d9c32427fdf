/*
 * Publishes one service over DNS-SD through the Avahi client library and keeps it published across
 * name collisions and restarts of the daemon. The constructor starts a poll thread, and from then
 * on Avahi's callbacks do the work on that thread through the shared State. A running client leads
 * to addService, which fills the entry group and commits it; a collision picks another name and
 * adds the service again. Avahi's failures are logged, not thrown.
 */
#include "QorLink/link/DnsSdAdvertiser.h"

#include "QorLink/link/AvahiLibrary.h"
#include "platform/SystemLog.h"

namespace qor {

// The callbacks hold a raw pointer to this, so it must keep its address and outlive the poll
// thread. Once that thread runs, the fields are its own until the destructor has stopped it.
struct DnsSdAdvertiser::State {
    // The name now in use, which differs from the one given to the constructor after a collision.
    std::string name;
    std::string type;
    std::uint16_t port = 0;
    const AvahiLibrary* avahi = nullptr;
    AvahiThreadedPoll* poll = nullptr;
    AvahiClient* client = nullptr;
    AvahiEntryGroup* group = nullptr;
};

namespace {

using State = DnsSdAdvertiser::State;

void logFailure(const char* what, const std::string& why) {
    SystemLog::write(SystemLog::Level::warning, "link", std::string("link: ") + what + ": " + why);
}

void logFailure(const State* state, const char* what, int error) { logFailure(what, state->avahi->strerror(error)); }

void addService(State* state, AvahiClient* client);

void takeAlternativeName(State* state) {
    char* alternative = state->avahi->alternative_service_name(state->name.c_str());
    // Copied before the free below. The string came from Avahi's allocator, so Avahi's free has to
    // release it.
    state->name = alternative;
    state->avahi->free(alternative);
}

void groupChanged(AvahiEntryGroup* group, AvahiEntryGroupState groupState, void* user) {
    auto* state = static_cast<State*>(user);
    // A collision with another computer shows up only after the commit, so it arrives here and not
    // as an error from adding.
    if (groupState == AVAHI_ENTRY_GROUP_COLLISION) {
        takeAlternativeName(state);
        state->avahi->entry_group_reset(group);
        addService(state, state->avahi->entry_group_get_client(group));
    } else if (groupState == AVAHI_ENTRY_GROUP_FAILURE) {
        logFailure(state, "advertising failed",
                   state->avahi->client_errno(state->avahi->entry_group_get_client(group)));
    }
}

void addService(State* state, AvahiClient* client) {
    if (state->group == nullptr) state->group = state->avahi->entry_group_new(client, groupChanged, state);
    if (state->group == nullptr) {
        logFailure(state, "advertising failed", state->avahi->client_errno(client));
        return;
    }
    // A group with entries is already committed or on its way. One that was reset is empty and
    // gets filled again.
    if (!state->avahi->entry_group_is_empty(state->group)) return;
    for (;;) {
        const int added = state->avahi->entry_group_add_service(
            state->group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, static_cast<AvahiPublishFlags>(0), state->name.c_str(),
            state->type.c_str(), nullptr, nullptr, state->port, nullptr);
        // The name is already taken on this computer. Each round tries the next alternative, for
        // example "Desk" and then "Desk #2".
        if (added == AVAHI_ERR_COLLISION) {
            takeAlternativeName(state);
            state->avahi->entry_group_reset(state->group);
            continue;
        }
        if (added < 0) {
            logFailure(state, "advertising failed", added);
            return;
        }
        break;
    }
    if (const int committed = state->avahi->entry_group_commit(state->group); committed < 0) {
        logFailure(state, "advertising failed", committed);
    }
}

void clientChanged(AvahiClient* client, AvahiClientState clientState, void* user) {
    auto* state = static_cast<State*>(user);
    switch (clientState) {
    case AVAHI_CLIENT_S_RUNNING:
        addService(state, client);
        break;
    case AVAHI_CLIENT_S_COLLISION:
    case AVAHI_CLIENT_S_REGISTERING:
        // The host name is changing, so the entries are withdrawn. The group itself is kept, and
        // the next running state fills it again.
        if (state->group != nullptr) state->avahi->entry_group_reset(state->group);
        break;
    case AVAHI_CLIENT_FAILURE: {
        const int error = state->avahi->client_errno(client);
        logFailure(state, "DNS-SD failed", error);
        if (error != AVAHI_ERR_DISCONNECTED) break;
        // The daemon went away and took the group with it: a new client waits for the next one.
        state->avahi->client_free(client);
        // Both are cleared before client_new, which can call clientChanged before it returns:
        // addService would otherwise use the group that was freed with the old client.
        state->client = nullptr;
        state->group = nullptr;
        int ignored = 0;
        state->client = state->avahi->client_new(state->avahi->threaded_poll_get(state->poll), AVAHI_CLIENT_NO_FAIL,
                                                 clientChanged, state, &ignored);
        break;
    }
    case AVAHI_CLIENT_CONNECTING:
        break;
    }
}

} // namespace

DnsSdAdvertiser::DnsSdAdvertiser(std::string name, std::string type, std::uint16_t port)
    : state_(std::make_unique<State>()) {
    state_->name = std::move(name);
    state_->type = std::move(type);
    state_->port = port;
    std::string failure;
    state_->avahi = avahiLibrary(failure);
    if (state_->avahi == nullptr) {
        logFailure("no DNS-SD client", failure);
        return;
    }
    state_->poll = state_->avahi->threaded_poll_new();
    if (state_->poll == nullptr) return;
    int error = 0;
    // NO_FAIL lets the client be made while no daemon is running; it then waits in the connecting
    // state.
    state_->client = state_->avahi->client_new(state_->avahi->threaded_poll_get(state_->poll), AVAHI_CLIENT_NO_FAIL,
                                               clientChanged, state_.get(), &error);
    if (state_->client == nullptr) {
        logFailure(state_.get(), "no DNS-SD client", error);
        return;
    }
    // Started last, so the poll thread finds the state complete.
    state_->avahi->threaded_poll_start(state_->poll);
}

DnsSdAdvertiser::~DnsSdAdvertiser() {
    if (state_->poll == nullptr) return;
    // Stopping first ensures that no callback runs during the frees. The client takes its group
    // with it and goes before the poll it is attached to.
    state_->avahi->threaded_poll_stop(state_->poll);
    if (state_->client != nullptr) state_->avahi->client_free(state_->client);
    state_->avahi->threaded_poll_free(state_->poll);
}

} // namespace qor
