/*
 * Lists this computer's IPv4 addresses from the system's interface table, marks those on
 * Tailscale, and asks the resolver for their names. list applies isTailscale to each entry, and
 * tailscale takes the first marked one and looks up its name. Nothing is cached, so each call
 * reads the interfaces afresh.
 */
#include "QorLink/link/Addresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>

#include <array>

namespace qor {

Json JsonCoding<Address>::write(const Address& value) {
    return JsonObjectWriter()
        .add("interface", value.interface)
        .add("ip", value.ip)
        .add("isTailscale", value.isTailscale)
        .take();
}

// The keys must stay the same as in write, or a written address would not read back.
Address JsonCoding<Address>::read(const Json& json, const std::string& path) {
    const JsonObjectReader reader(json, path);
    Address address;
    reader.get("interface", address.interface);
    reader.get("ip", address.ip);
    reader.get("isTailscale", address.isTailscale);
    return address;
}

namespace Addresses {

// Tailscale names its interface "tailscale0" here; "utun" is its name elsewhere.
bool isTailscale(std::string_view interface, std::uint32_t hostOrderAddress) {
    const bool inRange = (hostOrderAddress >> 22) == 401;
    return inRange && (interface.starts_with("tailscale") || interface.starts_with("utun"));
}

std::vector<Address> list() {
    ifaddrs* table = nullptr;
    if (getifaddrs(&table) != 0) return {};
    std::vector<Address> addresses;
    for (const ifaddrs* entry = table; entry != nullptr; entry = entry->ifa_next) {
        // The table has an entry per address, so an interface can appear several times, and one
        // without an address has a null pointer here.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
        if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        const std::uint32_t host = ntohl(v4->sin_addr.s_addr);
        std::string ip;
        for (int shift = 24; shift >= 0; shift -= 8) {
            if (!ip.empty()) ip.push_back('.');
            ip += std::to_string((host >> shift) & 0xFF);
        }
        const std::string interface = entry->ifa_name ? entry->ifa_name : "";
        addresses.push_back(Address{interface, std::move(ip), isTailscale(interface, host)});
    }
    // The entries above hold copies of the text, so the table can go.
    freeifaddrs(table);
    return addresses;
}

std::string name(const std::string& ip) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    if (inet_pton(AF_INET, ip.c_str(), &address.sin_addr) != 1) throw NameError("bad address");
    std::array<char, 1025> host{};
    // NI_NAMEREQD makes a missing name an error; without it the digits of the address would come
    // back as its name.
    const int status = getnameinfo(reinterpret_cast<const sockaddr*>(&address), sizeof address, host.data(),
                                   host.size(), nullptr, 0, NI_NAMEREQD);
    if (status != 0) throw NameError(gai_strerror(status));
    return validUtf8(std::string_view(host.data()));
}

std::optional<std::pair<std::string, std::optional<std::string>>> tailscale() {
    for (const auto& address : list()) {
        if (!address.isTailscale) continue;
        std::optional<std::string> found;
        try {
            found = name(address.ip);
            if (found->ends_with('.')) found->pop_back();
        } catch (const NameError&) {
            // A failed lookup costs only the name: the address is still returned.
            found.reset();
        }
        return std::pair{address.ip, found};
    }
    return std::nullopt;
}

} // namespace Addresses
} // namespace qor
