#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "services/JsonCoding.h"

// This computer's own IPv4 addresses, and its address and name on the Tailscale network, which a
// pairing invite carries for the phone's routes from outside.
namespace qor {

struct Address {
    std::string interface;
    std::string ip;
    bool isTailscale = false;
    bool operator==(const Address&) const = default;
};

QOR_DECLARE_JSON_CODING(Address);

namespace Addresses {

struct NameError : std::runtime_error {
    explicit NameError(const std::string& text) : std::runtime_error(text), text(text) {}
    std::string text;
};

// An address in 100.64.0.0/10 on an interface named as Tailscale names its own.
bool isTailscale(std::string_view interface, std::uint32_t hostOrderAddress);

// The IPv4 addresses of interfaces that are up and not loopback, in the system's order.
std::vector<Address> list();
// The resolver's name for an IPv4 address; NameError "bad address" or the resolver's message.
std::string name(const std::string& ip);
// The first Tailscale address with its name (without one final dot), when there is one.
std::optional<std::pair<std::string, std::optional<std::string>>> tailscale();

} // namespace Addresses
} // namespace qor
