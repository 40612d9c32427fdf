/*
 * Plays the keyring's side of storing a secret, up to a prompt that stays open. A client opens a
 * session, asks for an item to be created and gets a prompt's path instead of an item. It then
 * calls Prompt, which is answered at once but completes nothing, so the client is left waiting for
 * the Completed signal. Only dismiss() emits that signal, and only if the constructor was told so.
 * The handlers reach the object through the pointer registered with each table and count the calls
 * for the test to read.
 */
#pragma once

// A Secret Service for tests that asks for a prompt on every new item and never shows it: what a
// desktop keyring with no default collection does when its prompt window never appears. It owns
// org.freedesktop.secrets on the test's session bus (stop the keyring daemon first), answers a
// plain session, and ends a prompt only when it is dismissed, or never when told so. Links with
// libsystemd.

#include "tests/support/ServedBus.h"

#include <systemd/sd-bus.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace qor::testing {

class HangingSecretService {
public:
    explicit HangingSecretService(bool endsDismissed = true) : endsDismissed_(endsDismissed) {
        sd_bus* bus = nullptr;
        // The chain stops at the first failure. The name is requested last, so a client that sees
        // it finds the objects already in place.
        ready_ = sd_bus_open_user(&bus) >= 0 &&
                 sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
                                          serviceTable, this) >= 0 &&
                 sd_bus_add_fallback_vtable(bus, nullptr, "/org/freedesktop/secrets/aliases",
                                            "org.freedesktop.Secret.Collection", collectionTable, nullptr, this) >= 0 &&
                 sd_bus_add_object_vtable(bus, nullptr, promptPath, "org.freedesktop.Secret.Prompt", promptTable,
                                          this) >= 0 &&
                 sd_bus_request_name(bus, "org.freedesktop.secrets", 0) >= 0;
        // The bus is handed over even when a step above failed, so a test must check ready()
        // before it relies on the service.
        served_.serve(bus);
    }
    // The tables are registered with this object's address, so it must not be copied or moved.
    HangingSecretService(const HangingSecretService&) = delete;
    HangingSecretService& operator=(const HangingSecretService&) = delete;

    bool ready() const { return ready_; }
    // Prompts asked for, and those ended by a Dismiss.
    int prompted() const { return prompted_; }
    int dismissed() const { return dismissed_; }

private:
    static constexpr const char* promptPath = "/org/freedesktop/secrets/prompt/p1";

    static int openSession(sd_bus_message* message, void*, sd_bus_error* error) {
        const char* algorithm = "";
        if (sd_bus_message_read(message, "s", &algorithm) < 0) return -EINVAL;
        // A client that offers an encrypted session first is refused by this error and can ask
        // again for a plain one.
        if (std::strcmp(algorithm, "plain") != 0)
            return sd_bus_error_set(error, "org.freedesktop.DBus.Error.NotSupported", "Only plain sessions");
        // A plain session has no key to exchange, so the variant holds an empty string.
        return sd_bus_reply_method_return(message, "vo", "s", "", "/org/freedesktop/secrets/session/s1");
    }
    static int readAlias(sd_bus_message* message, void*, sd_bus_error*) {
        // The path "/" stands for no object: no alias, "default" included, has a collection.
        return sd_bus_reply_method_return(message, "o", "/");
    }
    static int noCollections(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                             sd_bus_error*) {
        return sd_bus_message_append(reply, "ao", 0);
    }
    static int createItem(sd_bus_message* message, void*, sd_bus_error*) {
        // "/" in place of the item says that it does not exist yet and that the prompt must be run
        // first.
        return sd_bus_reply_method_return(message, "oo", "/", promptPath);
    }
    static int prompt(sd_bus_message* message, void* self, sd_bus_error*) {
        ++static_cast<HangingSecretService*>(self)->prompted_;
        return sd_bus_reply_method_return(message, "");
    }
    static int dismiss(sd_bus_message* message, void* self, sd_bus_error*) {
        auto* service = static_cast<HangingSecretService*>(self);
        ++service->dismissed_;
        const int replied = sd_bus_reply_method_return(message, "");
        // The reply goes out before the signal. The signal's true means dismissed, and "/" fills
        // the result that a dismissed prompt does not have.
        if (service->endsDismissed_)
            sd_bus_emit_signal(sd_bus_message_get_bus(message), promptPath, "org.freedesktop.Secret.Prompt",
                               "Completed", "bv", 1, "o", "/");
        return replied;
    }

    static constexpr sd_bus_vtable serviceTable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("OpenSession", "sv", "vo", openSession, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("ReadAlias", "s", "o", readAlias, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_PROPERTY("Collections", "ao", noCollections, 0, 0),
        SD_BUS_VTABLE_END,
    };
    // Registered as a fallback, so it answers on any path below aliases, such as aliases/default,
    // although ReadAlias names no collection.
    static constexpr sd_bus_vtable collectionTable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("CreateItem", "a{sv}(oayays)b", "oo", createItem, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };
    static constexpr sd_bus_vtable promptTable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Prompt", "s", "", prompt, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("Dismiss", "", "", dismiss, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_SIGNAL("Completed", "bv", 0),
        SD_BUS_VTABLE_END,
    };

    const bool endsDismissed_;
    bool ready_ = false;
    // Atomic, so a test can read the counts while handlers raise them.
    std::atomic<int> prompted_{0};
    std::atomic<int> dismissed_{0};
    // Declared last and so destroyed first, while the flag and counters that the handlers use
    // still exist.
    ServedBus served_;
};

} // namespace qor::testing
