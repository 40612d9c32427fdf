#pragma once

// Hosts and the sites they belong to, as the web agent and the mail screening compare them.

#include <set>
#include <string>
#include <string_view>

namespace qor {

// Lower case, without trailing dots.
std::string trimmedHost(std::string_view host);
// The host, trimmed, is one of the approved hosts (as trimmedHost gives them), a subdomain of one, or
// the bare form of an approved "www." host.
bool hostApproved(std::string_view host, const std::set<std::string>& approved);
// The site key of a host: its last two labels, or three under a two-letter country label after a
// short one ("example.co.uk"), one more under a shared-hosting suffix ("alice.github.io").
std::string registrableDomain(std::string_view host);
bool isSharedHostingSuffix(std::string_view domain);

} // namespace qor
