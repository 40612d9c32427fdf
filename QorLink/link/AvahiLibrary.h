#pragma once

// The DNS-SD client library, opened when the link first advertises or resolves rather than with the
// program: a start does neither.

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>

#include <string>

namespace qor {

// clang-format off
#define QOR_AVAHI_FUNCTIONS(F) \
    F(address_snprint) F(alternative_service_name) F(client_errno) F(client_free) F(client_new) \
    F(entry_group_add_service) F(entry_group_commit) F(entry_group_get_client) F(entry_group_is_empty) \
    F(entry_group_new) F(entry_group_reset) F(free) F(service_resolver_get_client) F(service_resolver_new) \
    F(strerror) F(threaded_poll_free) F(threaded_poll_get) F(threaded_poll_new) F(threaded_poll_start) \
    F(threaded_poll_stop)
// clang-format on

struct AvahiLibrary {
#define QOR_AVAHI_FUNCTION(name) decltype(&avahi_##name) name;
    QOR_AVAHI_FUNCTIONS(QOR_AVAHI_FUNCTION)
#undef QOR_AVAHI_FUNCTION
};

// The library's functions, or null with why it couldn't be opened in failure.
const AvahiLibrary* avahiLibrary(std::string& failure);

} // namespace qor
