#include "platform/SecretService.h"

#include <libsecret/secret.h>

#include <memory>

namespace qor {

namespace {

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
    if (error && (error->domain == G_IO_ERROR || error->domain == G_DBUS_ERROR)) {
        secret_service_disconnect();
        throw SecretServiceError(SecretServiceError::Kind::unavailable,
                                 "No Secret Service (desktop keyring) is available to " + std::string(what) + " (" +
                                     detail + ").");
    }
    throw SecretServiceError(SecretServiceError::Kind::failed,
                             "The Secret Service couldn't " + std::string(what) + ": " + detail);
}

// Whether a locked item of this service and account is kept.
bool holdsLocked(const std::string& service, const std::string& account) {
    ErrorHolder holder;
    GList* found = secret_password_searchv_sync(&schema(), attributes(service, account).get(), SECRET_SEARCH_ALL,
                                                nullptr, &holder.error);
    if (holder.error) fail(holder.error, "read a secret");
    bool locked = false;
    for (GList* item = found; item; item = item->next)
        if (SECRET_IS_ITEM(item->data) && secret_item_get_locked(SECRET_ITEM(item->data))) locked = true;
    g_list_free_full(found, g_object_unref);
    return locked;
}

// Whether the Secret Service answers that it has no default collection: then a new item has
// nowhere to go, which the store's own error (an unknown object on the bus) doesn't tell.
bool lacksDefaultCollection() {
    ErrorHolder holder;
    ::SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &holder.error);
    if (!service) return false;
    SecretCollection* collection = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                                    SECRET_COLLECTION_NONE, nullptr, &holder.error);
    g_object_unref(service);
    if (collection) g_object_unref(collection);
    return !collection && !holder.error;
}

} // namespace

void SecretService::store(const std::string& service, const std::string& account, const std::string& label,
                          const std::vector<std::uint8_t>& value) {
    std::unique_ptr<SecretValue, decltype(&secret_value_unref)> secret(
        secret_value_new(reinterpret_cast<const gchar*>(value.data()), static_cast<gssize>(value.size()),
                         "application/octet-stream"),
        &secret_value_unref);
    ErrorHolder holder;
    const gboolean stored =
        secret_password_storev_binary_sync(&schema(), attributes(service, account).get(), SECRET_COLLECTION_DEFAULT,
                                           label.c_str(), secret.get(), nullptr, &holder.error);
    if (stored) return;
    if (lacksDefaultCollection())
        throw SecretServiceError(SecretServiceError::Kind::noDefaultCollection,
                                 "The Secret Service has no default collection to keep a secret in.");
    fail(holder.error, "keep a secret");
}

std::optional<std::vector<std::uint8_t>> SecretService::lookup(const std::string& service, const std::string& account) {
    ErrorHolder holder;
    std::unique_ptr<SecretValue, decltype(&secret_value_unref)> secret(
        secret_password_lookupv_binary_sync(&schema(), attributes(service, account).get(), nullptr, &holder.error),
        &secret_value_unref);
    if (holder.error) fail(holder.error, "read a secret");
    if (!secret) {
        // A locked keyring answers no secret and no error for an item it holds; that item is not
        // missing, and whoever would make a new one in its place would lose it.
        if (holdsLocked(service, account))
            throw SecretServiceError(SecretServiceError::Kind::failed,
                                     "The desktop keyring is locked, so the secret kept there can't be read.");
        return std::nullopt;
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(secret.get(), &length);
    const auto* begin = reinterpret_cast<const std::uint8_t*>(bytes);
    return std::vector<std::uint8_t>(begin, begin + length);
}

bool SecretService::remove(const std::string& service, const std::optional<std::string>& account) {
    ErrorHolder holder;
    const gboolean removed =
        secret_password_clearv_sync(&schema(), attributes(service, account).get(), nullptr, &holder.error);
    if (holder.error) fail(holder.error, "remove a secret");
    return removed;
}

} // namespace qor
