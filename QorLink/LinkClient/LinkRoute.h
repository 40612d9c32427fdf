#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace qor {

// Where a phone reaches the computer: its DNS-SD service on the local network, or a host and
// port from outside.
struct LinkEndpoint {
    struct Service {
        std::string name;
        std::string type;
        std::string domain;
        bool operator==(const Service&) const = default;
    };
    struct Host {
        std::string host;
        std::uint16_t port = 0;
        bool operator==(const Host&) const = default;
    };
    std::variant<Service, Host> value;
    bool operator==(const LinkEndpoint&) const = default;
};

struct LinkRoute {
    enum class Kind { home, away };
    Kind kind = Kind::home;
    LinkEndpoint endpoint;
    bool operator==(const LinkRoute&) const = default;

    static std::string_view text(Kind kind) { return kind == Kind::home ? "home" : "away"; }
    static std::optional<Kind> kindNamed(std::string_view text) {
        if (text == "home") return Kind::home;
        if (text == "away") return Kind::away;
        return std::nullopt;
    }
};

} // namespace qor
