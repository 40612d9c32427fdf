/*
 * Opens libssl on the first call, fills the table by symbol name, and gives later callers the same
 * table or the same failure text.
 */
#include "platform/TLSLibrary.h"

#include "platform/OpenedLibrary.h"

namespace qor {

const TLSLibrary* tlsLibrary(std::string& failure) {
    static const auto loaded =
        OpenedLibrary::open<TLSLibrary>("libssl.so.3", [](OpenedLibrary& library, TLSLibrary& t) {
#define QOR_TLS_FUNCTION(name) library.resolve(#name, t.name);
            QOR_TLS_FUNCTIONS(QOR_TLS_FUNCTION)
#undef QOR_TLS_FUNCTION
        });
    failure = loaded.failure;
    return loaded.failure.empty() ? &loaded.functions : nullptr;
}

} // namespace qor
