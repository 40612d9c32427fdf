#include "platform/SecretService.h"

#include "platform/OpenedLibrary.h"

#include <libsecret/secret.h>

#include <string.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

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
    decltype(&g_cancellable_new) cancellable_new;
    decltype(&g_cancellable_cancel) cancellable_cancel;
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
        library.resolve("g_cancellable_new", s.cancellable_new);
        library.resolve("g_cancellable_cancel", s.cancellable_cancel);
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

std::atomic<std::chrono::milliseconds::rep> deadlineMilliseconds{SecretService::defaultDeadline.count()};

// One call's cancellable and why it was cancelled. libsecret dismisses a prompt it waits on when
// its call is cancelled.
struct Call {
    explicit Call(const Secret& lib) : cancellable(lib.cancellable_new(), lib.object_unref) {}

    GCancellable* get() const { return cancellable.get(); }

    // Why a failed call ended, when the caller or the deadline ended it; what names the call.
    void explain(const char* what) const {
        if (stopped)
            throw SecretServiceError(SecretServiceError::Kind::cancelled,
                                     "The Secret Service was asked to " + std::string(what) + ", then cancelled.");
        if (timedOut)
            throw SecretServiceError(
                SecretServiceError::Kind::unanswered,
                "The Secret Service didn't " + std::string(what) + " within " +
                    std::to_string(
                        std::chrono::duration_cast<std::chrono::seconds>(SecretService::deadline()).count()) +
                    " seconds: the prompt it asked for never appeared or wasn't answered, and was dismissed.");
    }

    std::unique_ptr<GCancellable, decltype(&g_object_unref)> cancellable;
    std::atomic<bool> stopped{false};
    std::atomic<bool> timedOut{false};
};

// How long a cancelled call may take to end before it is left behind.
constexpr std::chrono::seconds afterCancel{3};

// The application's quit, and whether a call has already been cut at it.
std::mutex quitMutex;
std::stop_token quitStop;
std::atomic<bool> cutAtQuit{false};

std::stop_token currentQuitStop() {
    const std::lock_guard lock(quitMutex);
    return quitStop;
}

// Runs work(call) on a thread of its own and waits for it until the caller's stop, the deadline or
// the quit's grace; then its call is cancelled, and one that still doesn't end (a keyring that
// never completes even a dismissed prompt) is left to end by itself, holding only its own copies.
template <class Work>
auto bounded(const Secret& lib, const std::stop_token& stop, const char* what, Work work) {
    using Result = std::invoke_result_t<Work&, const Call&>;
    using Clock = std::chrono::steady_clock;
    struct State {
        explicit State(const Secret& lib) : call(lib) {}
        Call call;
        std::mutex mutex;
        std::condition_variable_any ended;
        std::optional<Result> result;
        std::exception_ptr error;
        bool done = false;
        std::optional<Clock::time_point> quitAt;
    };
    const std::stop_token quit = currentQuitStop();
    // A keyring that let one call pass its grace at the quit isn't waited for again.
    if (quit.stop_requested() && cutAtQuit)
        throw SecretServiceError(SecretServiceError::Kind::cancelled, "The Secret Service was asked to " +
                                                                          std::string(what) +
                                                                          " while quitting, after it stopped "
                                                                          "answering, and wasn't waited for.");
    auto state = std::make_shared<State>(lib);
    std::thread([state, work = std::move(work)]() mutable {
        std::optional<Result> result;
        std::exception_ptr error;
        try {
            result.emplace(work(state->call));
        } catch (...) {
            error = std::current_exception();
        }
        const std::lock_guard lock(state->mutex);
        state->result = std::move(result);
        state->error = error;
        state->done = true;
        state->ended.notify_all();
    }).detach();
    const Clock::time_point begun = Clock::now();
    const std::stop_callback quitting(quit, [state] {
        const std::lock_guard lock(state->mutex);
        state->quitAt = Clock::now();
        state->ended.notify_all();
    });
    std::unique_lock lock(state->mutex);
    const auto finished = [&] { return state->done; };
    bool passed = false;
    for (;;) {
        Clock::time_point until = begun + SecretService::deadline();
        const bool quitSeen = state->quitAt.has_value();
        if (quitSeen) until = std::min(until, std::max(begun, *state->quitAt) + SecretService::quitGrace);
        const auto heard = [&] { return state->done || state->quitAt.has_value() != quitSeen; };
        if (state->ended.wait_until(lock, stop, until, heard) && !state->done) continue; // the quit came
        passed = !state->done;
        break;
    }
    if (passed) {
        const bool quitCut =
            state->quitAt && !stop.stop_requested() && Clock::now() < begun + SecretService::deadline();
        if (quitCut) cutAtQuit = true;
        (stop.stop_requested() || quitCut ? state->call.stopped : state->call.timedOut) = true;
        lock.unlock();
        lib.cancellable_cancel(state->call.get());
        lock.lock();
        if (!state->ended.wait_for(lock, afterCancel, finished)) state->call.explain(what);
    }
    if (state->error) std::rethrow_exception(state->error);
    return std::move(*state->result);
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
[[noreturn]] void fail(const GError* error, const char* what, const Call& call) {
    call.explain(what);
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
bool holdsLocked(const std::string& service, const std::string& account, const Call& call) {
    const Secret& lib = secret("read a secret");
    ErrorHolder holder;
    GList* found = lib.password_searchv_sync(&schema(), attributes(service, account).get(), SECRET_SEARCH_ALL,
                                             call.get(), &holder.error);
    if (holder.error) fail(holder.error, "read a secret", call);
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
bool lacksDefaultCollection(const Call& call) {
    const Secret& lib = secret("keep a secret");
    ErrorHolder holder;
    ::SecretService* service = lib.service_get_sync(SECRET_SERVICE_NONE, call.get(), &holder.error);
    if (!service) return false;
    SecretCollection* collection = lib.collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                                 SECRET_COLLECTION_NONE, call.get(), &holder.error);
    lib.object_unref(service);
    if (collection) lib.object_unref(collection);
    return !collection && !holder.error;
}

} // namespace

void SecretService::setDeadline(std::chrono::milliseconds deadline) { deadlineMilliseconds = deadline.count(); }

void SecretService::setQuitStop(std::stop_token quit) {
    const std::lock_guard lock(quitMutex);
    quitStop = std::move(quit);
    cutAtQuit = false;
}

std::chrono::milliseconds SecretService::deadline() { return std::chrono::milliseconds(deadlineMilliseconds.load()); }

void SecretService::store(const std::string& service, const std::string& account, const std::string& label,
                          const std::vector<std::uint8_t>& value, std::stop_token stop) {
    const Secret& lib = secret("keep a secret");
    bounded(lib, stop, "keep a secret",
            [&lib, service, account, label, value = std::vector<std::uint8_t>(value)](const Call& call) mutable {
                std::unique_ptr<SecretValue, decltype(&secret_value_unref)> kept(
                    lib.value_new(reinterpret_cast<const gchar*>(value.data()), static_cast<gssize>(value.size()),
                                  "application/octet-stream"),
                    lib.value_unref);
                explicit_bzero(value.data(), value.size());
                ErrorHolder holder;
                const gboolean stored = lib.password_storev_binary_sync(&schema(), attributes(service, account).get(),
                                                                        SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                                        kept.get(), call.get(), &holder.error);
                if (stored) return true;
                call.explain("keep a secret");
                if (lacksDefaultCollection(call))
                    throw SecretServiceError(SecretServiceError::Kind::noDefaultCollection,
                                             "The Secret Service has no default collection to keep a secret in.");
                fail(holder.error, "keep a secret", call);
            });
}

std::optional<std::vector<std::uint8_t>> SecretService::lookup(const std::string& service, const std::string& account,
                                                               std::stop_token stop) {
    const Secret& lib = secret("read a secret");
    return bounded(lib, stop, "read a secret", [&lib, service, account](const Call& call) {
        ErrorHolder holder;
        std::unique_ptr<SecretValue, decltype(&secret_value_unref)> kept(
            lib.password_lookupv_binary_sync(&schema(), attributes(service, account).get(), call.get(), &holder.error),
            lib.value_unref);
        if (holder.error) fail(holder.error, "read a secret", call);
        if (!kept) {
            // A locked keyring answers no secret and no error for an item it holds; that item is not
            // missing, and whoever would make a new one in its place would lose it.
            if (holdsLocked(service, account, call))
                throw SecretServiceError(SecretServiceError::Kind::failed,
                                         "The desktop keyring is locked, so the secret kept there can't be read.");
            return std::optional<std::vector<std::uint8_t>>();
        }
        gsize length = 0;
        const gchar* bytes = lib.value_get(kept.get(), &length);
        const auto* begin = reinterpret_cast<const std::uint8_t*>(bytes);
        return std::optional<std::vector<std::uint8_t>>(std::in_place, begin, begin + length);
    });
}

bool SecretService::remove(const std::string& service, const std::optional<std::string>& account,
                           std::stop_token stop) {
    const Secret& lib = secret("remove a secret");
    return bounded(lib, stop, "remove a secret", [&lib, service, account](const Call& call) {
        ErrorHolder holder;
        const gboolean removed =
            lib.password_clearv_sync(&schema(), attributes(service, account).get(), call.get(), &holder.error);
        if (holder.error) fail(holder.error, "remove a secret", call);
        return removed != FALSE;
    });
}

} // namespace qor
