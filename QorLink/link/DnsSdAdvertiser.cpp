#include "QorLink/link/DnsSdAdvertiser.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>

#include "platform/SystemLog.h"

namespace qor {

struct DnsSdAdvertiser::State {
    std::string name;
    std::string type;
    std::uint16_t port = 0;
    AvahiThreadedPoll* poll = nullptr;
    AvahiClient* client = nullptr;
    AvahiEntryGroup* group = nullptr;
};

namespace {

using State = DnsSdAdvertiser::State;

void logFailure(const char* what, int error) {
    SystemLog::write(SystemLog::Level::warning, "link", std::string("link: ") + what + ": " + avahi_strerror(error));
}

void addService(State* state, AvahiClient* client);

void takeAlternativeName(State* state) {
    char* alternative = avahi_alternative_service_name(state->name.c_str());
    state->name = alternative;
    avahi_free(alternative);
}

void groupChanged(AvahiEntryGroup* group, AvahiEntryGroupState groupState, void* user) {
    auto* state = static_cast<State*>(user);
    if (groupState == AVAHI_ENTRY_GROUP_COLLISION) {
        takeAlternativeName(state);
        avahi_entry_group_reset(group);
        addService(state, avahi_entry_group_get_client(group));
    } else if (groupState == AVAHI_ENTRY_GROUP_FAILURE) {
        logFailure("advertising failed", avahi_client_errno(avahi_entry_group_get_client(group)));
    }
}

void addService(State* state, AvahiClient* client) {
    if (state->group == nullptr) state->group = avahi_entry_group_new(client, groupChanged, state);
    if (state->group == nullptr) {
        logFailure("advertising failed", avahi_client_errno(client));
        return;
    }
    if (!avahi_entry_group_is_empty(state->group)) return;
    for (;;) {
        const int added = avahi_entry_group_add_service(state->group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                        static_cast<AvahiPublishFlags>(0), state->name.c_str(),
                                                        state->type.c_str(), nullptr, nullptr, state->port, nullptr);
        if (added == AVAHI_ERR_COLLISION) {
            takeAlternativeName(state);
            avahi_entry_group_reset(state->group);
            continue;
        }
        if (added < 0) {
            logFailure("advertising failed", added);
            return;
        }
        break;
    }
    if (const int committed = avahi_entry_group_commit(state->group); committed < 0) {
        logFailure("advertising failed", committed);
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
        if (state->group != nullptr) avahi_entry_group_reset(state->group);
        break;
    case AVAHI_CLIENT_FAILURE: {
        const int error = avahi_client_errno(client);
        logFailure("DNS-SD failed", error);
        if (error != AVAHI_ERR_DISCONNECTED) break;
        // The daemon went away and took the group with it: a new client waits for the next one.
        avahi_client_free(client);
        state->client = nullptr;
        state->group = nullptr;
        int ignored = 0;
        state->client = avahi_client_new(avahi_threaded_poll_get(state->poll), AVAHI_CLIENT_NO_FAIL, clientChanged,
                                         state, &ignored);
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
    state_->poll = avahi_threaded_poll_new();
    if (state_->poll == nullptr) return;
    int error = 0;
    state_->client = avahi_client_new(avahi_threaded_poll_get(state_->poll), AVAHI_CLIENT_NO_FAIL, clientChanged,
                                      state_.get(), &error);
    if (state_->client == nullptr) {
        logFailure("no DNS-SD client", error);
        return;
    }
    avahi_threaded_poll_start(state_->poll);
}

DnsSdAdvertiser::~DnsSdAdvertiser() {
    if (state_->poll == nullptr) return;
    avahi_threaded_poll_stop(state_->poll);
    if (state_->client != nullptr) avahi_client_free(state_->client);
    avahi_threaded_poll_free(state_->poll);
}

} // namespace qor
