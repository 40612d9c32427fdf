/*
 * Keeps at most one navigation open and writes its interval and elapsed time to Perf. Beginning
 * another closes the open one as abandoned and counts it; ending takes effect only for the key
 * that is open.
 */
#include "appcore/NavSwitch.h"

#include <time.h>

namespace qor {
namespace {

constexpr const char* switchName = "nav.switch";

std::optional<NavSwitch::Open> openNavigation;
std::int64_t abandonedCount = 0;

std::int64_t nowNanoseconds() {
    timespec time{};
    clock_gettime(CLOCK_BOOTTIME, &time);
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// Whole milliseconds, cut rather than rounded: 1,999,999 ns gives 1.
std::string millisecondsSince(std::int64_t since) { return std::to_string((nowNanoseconds() - since) / 1'000'000); }

void abandonOpen(const std::string& newKey) {
    // Taken out before reporting, so the slot is already empty while Perf runs; the caller must
    // have checked that a navigation is open.
    const NavSwitch::Open old = std::move(*openNavigation);
    openNavigation.reset();
    Perf::end(switchName, old.state, [&] { return old.key + " abandoned"; });
    Perf::event("nav.abandoned",
                [&] { return old.key + " after " + millisecondsSince(old.since) + " ms, for " + newKey; });
    ++abandonedCount;
}

} // namespace

void NavSwitch::begin(const std::string& key, const std::string& trigger) {
    if (openNavigation) abandonOpen(key);
    auto state = Perf::begin(switchName, [&] { return key + " " + trigger; });
    openNavigation = Open{key, std::move(state), nowNanoseconds()};
}

void NavSwitch::end(const std::string& key, const Perf::Message& message) {
    // A late end from a destination already left, such as "doc:12" once "doc:15" has begun, must
    // not close the newer interval.
    if (!openNavigation || openNavigation->key != key) return;
    const Open open = std::move(*openNavigation);
    openNavigation.reset();
    Perf::end(switchName, open.state, [&] {
        return open.key + " " + millisecondsSince(open.since) + " ms " + (message ? message() : std::string());
    });
}

std::optional<std::string> NavSwitch::openKey() {
    if (!openNavigation) return std::nullopt;
    return openNavigation->key;
}

std::int64_t NavSwitch::abandoned() { return abandonedCount; }

} // namespace qor
