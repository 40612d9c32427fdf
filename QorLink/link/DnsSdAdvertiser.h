#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace qor {

// Advertises one service over DNS-SD through the system's Avahi daemon, in the default domain
// and without a TXT record, for as long as the object lives. A daemon that is not running yet is
// waited for; a name taken by another host is replaced by Avahi's alternative.
class DnsSdAdvertiser {
public:
    DnsSdAdvertiser(std::string name, std::string type, std::uint16_t port);
    ~DnsSdAdvertiser();
    DnsSdAdvertiser(const DnsSdAdvertiser&) = delete;
    DnsSdAdvertiser& operator=(const DnsSdAdvertiser&) = delete;

    struct State;

private:
    std::unique_ptr<State> state_;
};

} // namespace qor
