/*
 * Looks up one service instance by driving Avahi's callback API from a blocking call. resolveDnsSd
 * registers a resolver, starts Avahi's event thread and polls three descriptors: the result event,
 * the deadline and the cancel. The callback runs on that thread, stores an address or an error
 * text in the shared Resolution under its mutex, then signals the event. The thread is stopped
 * before the outcome is read or an error is thrown.
 */
#include "QorLink/link/DnsSdResolver.h"

#include <net/if.h>
#include <poll.h>
#include <sys/eventfd.h>

#include <cerrno>
#include <mutex>
#include <optional>

#include "QorLink/link/AvahiLibrary.h"
#include "QorLink/link/LinkError.h"
#include "services/UniqueFd.h"

namespace qor {
namespace {

struct Resolution {
    explicit Resolution(const AvahiLibrary& library) : avahi(library) {}

    const AvahiLibrary& avahi;
    std::mutex mutex;
    std::optional<ResolvedService> found;
    std::string error;
    // Non-blocking, so signalling never holds up Avahi's thread; the counter stays above zero once
    // written, so the poll sees it even if the callback ran first.
    UniqueFd done{eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};

    void finish() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = write(done.get(), &one, sizeof one);
    }
};

void resolved(AvahiServiceResolver* resolver, AvahiIfIndex interface, AvahiProtocol, AvahiResolverEvent event,
              const char*, const char*, const char*, const char*, const AvahiAddress* address, uint16_t port,
              AvahiStringList*, AvahiLookupResultFlags, void* user) {
    auto* resolution = static_cast<Resolution*>(user);
    const AvahiLibrary& avahi = resolution->avahi;
    std::lock_guard lock(resolution->mutex);
    if (event == AVAHI_RESOLVER_FOUND && address != nullptr) {
        char text[AVAHI_ADDRESS_STR_MAX] = {};
        avahi.address_snprint(text, sizeof text, address);
        std::string host = text;
        char name[IF_NAMESIZE] = {};
        // A link-local address is ambiguous without its interface, so one found on wlan0 gets
        // "%wlan0" appended. Without a usable interface name the bare address is kept.
        if (address->proto == AVAHI_PROTO_INET6 && host.starts_with("fe80") && interface >= 0 &&
            if_indextoname(static_cast<unsigned>(interface), name) != nullptr) {
            host += "%" + std::string(name);
        }
        resolution->found = ResolvedService{std::move(host), port};
    } else {
        resolution->error = avahi.strerror(avahi.client_errno(avahi.service_resolver_get_client(resolver)));
    }
    resolution->finish();
}

} // namespace

ResolvedService resolveDnsSd(const std::string& name, const std::string& type, const std::string& domain,
                             int deadlineFd, int cancelFd) {
    std::string failure;
    const AvahiLibrary* avahi = avahiLibrary(failure);
    if (avahi == nullptr) throw LinkNetworkError("DNS-SD is not available: " + failure);
    Resolution resolution(*avahi);
    AvahiThreadedPoll* poll = avahi->threaded_poll_new();
    if (poll == nullptr) throw LinkNetworkError("DNS-SD is not available.");
    int error = 0;
    AvahiClient* client =
        avahi->client_new(avahi->threaded_poll_get(poll), static_cast<AvahiClientFlags>(0), nullptr, nullptr, &error);
    if (client == nullptr) {
        avahi->threaded_poll_free(poll);
        throw LinkNetworkError(std::string("DNS-SD is not available: ") + avahi->strerror(error));
    }
    // The order matters: stopping joins the event thread, so no callback can reach the local
    // Resolution afterwards, and the client goes before the poll it runs on.
    const auto cleanup = [&] {
        avahi->threaded_poll_stop(poll);
        avahi->client_free(client);
        avahi->threaded_poll_free(poll);
    };
    if (avahi->service_resolver_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, name.c_str(), type.c_str(),
                                    domain.c_str(), AVAHI_PROTO_UNSPEC, static_cast<AvahiLookupFlags>(0), resolved,
                                    &resolution) == nullptr) {
        // The text is copied first because the error number is read from the client, which cleanup
        // frees.
        const std::string text = avahi->strerror(avahi->client_errno(client));
        cleanup();
        throw LinkNetworkError(text);
    }
    // Started only after the resolver is registered, so the setup above needs no lock against the
    // event thread.
    avahi->threaded_poll_start(poll);
    pollfd fds[3] = {{resolution.done.get(), POLLIN, 0}, {deadlineFd, POLLIN, 0}, {cancelFd, POLLIN, 0}};
    while (::poll(fds, 3, -1) < 0 && errno == EINTR) {}
    cleanup();
    // A finished lookup wins over a cancel or deadline that fired at the same moment, and a cancel
    // wins over the deadline.
    if (fds[0].revents != 0) {
        std::lock_guard lock(resolution.mutex);
        if (resolution.found) return *resolution.found;
        throw LinkNetworkError(resolution.error);
    }
    if (fds[2].revents != 0) throw LinkError(LinkError::Kind::closed);
    throw LinkError(LinkError::Kind::timeout);
}

} // namespace qor
