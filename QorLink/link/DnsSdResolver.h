#pragma once

#include <cstdint>
#include <string>

namespace qor {

struct ResolvedService {
    // An address literal; a link-local IPv6 address carries its interface.
    std::string host;
    std::uint16_t port = 0;
};

// Resolves a DNS-SD service instance through the system's Avahi daemon. Throws LinkNetworkError
// when the daemon is not there or the service is not found, LinkError::timeout when the deadline
// timer (a readable descriptor) fires first and LinkError::closed when cancelFd becomes readable.
ResolvedService resolveDnsSd(const std::string& name, const std::string& type, const std::string& domain,
                             int deadlineFd, int cancelFd);

} // namespace qor
