#include "QorLink/link/AvahiLibrary.h"

#include "platform/OpenedLibrary.h"

namespace qor {

const AvahiLibrary* avahiLibrary(std::string& failure) {
    // The client library brings the common one, where the poll and the error texts live; names are
    // looked up in both.
    static const auto loaded =
        OpenedLibrary::open<AvahiLibrary>("libavahi-client.so.3", [](OpenedLibrary& library, AvahiLibrary& a) {
#define QOR_AVAHI_FUNCTION(name) library.resolve("avahi_" #name, a.name);
            QOR_AVAHI_FUNCTIONS(QOR_AVAHI_FUNCTION)
#undef QOR_AVAHI_FUNCTION
        });
    failure = loaded.failure;
    return loaded.failure.empty() ? &loaded.functions : nullptr;
}

} // namespace qor
