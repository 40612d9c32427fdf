#include "platform/SecretService.h"

#include "platform/OpenedLibrary.h"

#include <libsecret/secret.h>

#include <memory>

namespace qor {

namespace {

// libsecret, with the GIO and GObject libraries it brings, is loaded with the first call rather
// than with the program: the first screen keeps no secret. Those libraries' functions are taken
// through it too.
struct Secret {
    decltype(&secret_password_storev_binary_sync) password_storev_binary_sync;
    decltype(&secret_password_lookupv_binary_sync) password_lookupv_binary_sync;
    decltype(&secret_password_searchv_sync) password_searchv_sync;
    decltype(&secret_password_clearv_sync) password_clearv_sync;
    decltype(&secret_service_get_sync) service_get_sync;
    decltype(&secret_service_disconnect) service_disconnect;
    decltype(&secret_collection_for_alias_sync) collection_for_alias_sync;
    decltype(&secret_item_get_type) item_get_type;
    decltype(&secret_item_get_locked) item_get_locked;
    decltype(&secret_value_new) value_new;
    decltype(&secret_value_get) value_get;
    decltype(&secret_value_unref) value_unref;
    decltype(&g_object_unref) object_unref;
    decltype(&g_type_check_instance_is_a) type_check_instance_is_a;
    decltype(&g_io_error_quark) io_error_quark;
    decltype(&g_dbus_error_quark) dbus_error_quark;
};

const Secret& secret(const char* what) {
    static const auto loaded = OpenedLibrary::open<Secret>("libsecret-1.so.0", [](OpenedLibrary& library, Secret& s) {
        library.resolve("secret_password_storev_binary_sync", s.password_storev_binary_sync);
        library.resolve("secret_password_lookupv_binary_sync", s.password_lookupv_binary_sync);
        library.resolve("secret_password_searchv_sync", s.password_searchv_sync);
        library.resolve("secret_password_clearv_sync", s.password_clearv_sync);
        library.resolve("secret_service_get_sync", s.service_get_sync);
        library.resolve("secret_service_disconnect", s.service_disconnect);
        library.resolve("secret_collection_for_alias_sync", s.collection_for_alias_sync);
        library.resolve("secret_item_get_type", s.item_get_type);
        library.resolve("secret_item_get_locked", s.item_get_locked);
        library.resolve("secret_value_new", s.value_new);
        library.resolve("secret_value_get", s.value_get);
        library.resolve("secret_value_unref", s.value_unref);
        library.resolve("g_object_unref", s.object_unref);
        library.resolve("g_type_check_instance_is_a", s.type_check_instance_is_a);
        library.resolve("g_io_error_quark", s.io_error_quark);
        library.resolve("g_dbus_error_quark", s.dbus_error_quark);
    });
    if (!loaded.failure.empty())
        throw SecretServiceError(SecretServiceError::Kind::unavailable,
                                 "No Secret Service (desktop keyring) is available to " + std::string(what) + " (" +
                                     loaded.failure + ").");
    return loaded.functions;
}

const SecretSchema& schema() {
    static const SecretSchema value = {
        SecretService::schemaName,
        SECRET_SCHEMA_NONE,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return value;
}

struct ErrorHolder {
    GError* error = nullptr;
    ~ErrorHolder() { g_clear_error(&error); }
};

using Attributes = std::unique_ptr<GHashTable, decltype(&g_hash_table_unref)>;

Attributes attributes(const std::string& service, const std::optional<std::string>& account) {
    Attributes table(g_hash_table_new(g_str_hash, g_str_equal), &g_hash_table_unref);
    g_hash_table_insert(table.get(), const_cast<char*>("service"), const_cast<char*>(service.c_str()));
    if (account) g_hash_table_insert(table.get(), const_cast<char*>("account"), const_cast<char*>(account->c_str()));
    return table;
}

// Errors of the bus itself (no bus, nobody owning the service's name, no reply) mean that no
// Secret Service is there to ask. The connection libsecret keeps
// is dropped then, so that a keyring started again later is found by the next call.
[[noreturn]] void fail(const GError* error, const char* what) {
    const std::string detail = error ? error->message : "no reason given";
    const Secret& lib = secret(what);
    if (error && (error->domain == lib.io_error_quark() || error->domain == lib.dbus_error_quark())) {
        lib.service_disconnect();
        throw SecretServiceError(SecretServiceError::Kind::unavailable,
                                 "No Secret Service (desktop keyring) is available to " + std::string(what) + " (" +
                                     detail + ").");
    }
    throw SecretServiceError(SecretServiceError::Kind::failed,
                             "The Secret Service couldn't " + std::string(what) + ": " + detail);
}

// Whether a locked item of this service and account is kept.
bool holdsLocked(const std::string& service, const std::string& account) {
    const Secret& lib = secret("read a secret");
    ErrorHolder holder;
    GList* found = lib.password_searchv_sync(&schema(), attributes(service, account).get(), SECRET_SEARCH_ALL, nullptr,
                                             &holder.error);
    if (holder.error) fail(holder.error, "read a secret");
    bool locked = false;
    for (GList* item = found; item; item = item->next)
        if (lib.type_check_instance_is_a(static_cast<GTypeInstance*>(item->data), lib.item_get_type()) &&
            lib.item_get_locked(static_cast<SecretItem*>(item->data)))
            locked = true;
    g_list_free_full(found, lib.object_unref);
    return locked;
}

// Whether the Secret Service answers that it has no default collection: then a new item has
// nowhere to go, which the store's own error (an unknown object on the bus) doesn't tell.
bool lacksDefaultCollection() {
    const Secret& lib = secret("keep a secret");
    ErrorHolder holder;
    ::SecretService* service = lib.service_get_sync(SECRET_SERVICE_NONE, nullptr, &holder.error);
    if (!service) return false;
    SecretCollection* collection = lib.collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                                 SECRET_COLLECTION_NONE, nullptr, &holder.error);
    lib.object_unref(service);
    if (collection) lib.object_unref(collection);
    return !collection && !holder.error;
}

} // namespace

void SecretService::store(const std::string& service, const std::string& account, const std::string& label,
                          const std::vector<std::uint8_t>& value) {
    const Secret& lib = secret("keep a secret");
    std::unique_ptr<SecretValue, decltype(&secret_value_unref)> kept(
        lib.value_new(reinterpret_cast<const gchar*>(value.data()), static_cast<gssize>(value.size()),
                      "application/octet-stream"),
        lib.value_unref);
    ErrorHolder holder;
    const gboolean stored =
        lib.password_storev_binary_sync(&schema(), attributes(service, account).get(), SECRET_COLLECTION_DEFAULT,
                                        label.c_str(), kept.get(), nullptr, &holder.error);
    if (stored) return;
    if (lacksDefaultCollection())
        throw SecretServiceError(SecretServiceError::Kind::noDefaultCollection,
                                 "The Secret Service has no default collection to keep a secret in.");
    fail(holder.error, "keep a secret");
}

std::optional<std::vector<std::uint8_t>> SecretService::lookup(const std::string& service, const std::string& account) {
    const Secret& lib = secret("read a secret");
    ErrorHolder holder;
    std::unique_ptr<SecretValue, decltype(&secret_value_unref)> kept(
        lib.password_lookupv_binary_sync(&schema(), attributes(service, account).get(), nullptr, &holder.error),
        lib.value_unref);
    if (holder.error) fail(holder.error, "read a secret");
    if (!kept) {
        // A locked keyring answers no secret and no error for an item it holds; that item is not
        // missing, and whoever would make a new one in its place would lose it.
        if (holdsLocked(service, account))
            throw SecretServiceError(SecretServiceError::Kind::failed,
                                     "The desktop keyring is locked, so the secret kept there can't be read.");
        return std::nullopt;
    }
    gsize length = 0;
    const gchar* bytes = lib.value_get(kept.get(), &length);
    const auto* begin = reinterpret_cast<const std::uint8_t*>(bytes);
    return std::vector<std::uint8_t>(begin, begin + length);
}

bool SecretService::remove(const std::string& service, const std::optional<std::string>& account) {
    const Secret& lib = secret("remove a secret");
    ErrorHolder holder;
    const gboolean removed =
        lib.password_clearv_sync(&schema(), attributes(service, account).get(), nullptr, &holder.error);
    if (holder.error) fail(holder.error, "remove a secret");
    return removed;
}

} // namespace qor
