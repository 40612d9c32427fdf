#pragma once

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "QorLink/LinkClient/LinkRoute.h"
#include "QorLink/LinkClient/LinkSession.h"
#include "QorLink/link/LinkIdentity.h"

// How the phone opens its link: every route at once over pinned TLS, keeping the first whose
// reply to the opening request arrives. A refusal on any route ends the attempt.
namespace qor::LinkDialer {

// Home (the DNS-SD service) first, then away routes to the Tailscale address and name.
std::vector<LinkRoute> routes(const std::string& service, std::uint16_t port,
                              const std::optional<std::string>& tailscaleIP,
                              const std::optional<std::string>& tailscaleName, bool homeOnly);

struct Dialled {
    std::shared_ptr<LinkSession> session;
    LinkReply reply;
};

// Returns once every route has finished. Throws the last failure (LinkError::timeout when there
// are no routes), a route's refusal at once, or LinkCancelled when stopped.
Dialled dial(const std::vector<LinkRoute>& routes, const LinkIdentity& identity, const std::string& macPin,
             const LinkRequest& first, double openTimeout, double answer, std::stop_token stop = {});

// One route: open, then the opening exchange against a deadline of answer. None when the route
// was stopped after its reply had come.
std::optional<Dialled> connect(const LinkRoute& route, const LinkIdentity& identity, const std::string& macPin,
                               const LinkRequest& first, double openTimeout, double answer, std::stop_token stop);

} // namespace qor::LinkDialer
