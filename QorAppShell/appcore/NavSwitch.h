#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "services/Perf.h"

namespace qor {

// Times a navigation from the user's action until the destination shows its content, as a
// "nav.switch" interval, and counts navigations abandoned for another one. Main thread only: the
// state is plain process-wide values without a lock.
class NavSwitch {
public:
    struct Open {
        std::string key;
        Perf::State state;
        std::int64_t since = 0; // nanoseconds of a monotonic clock that runs on during sleep
    };

    // Starts measuring the way to key (such as "doc:12"), set off by trigger (such as "click");
    // an open navigation is abandoned.
    static void begin(const std::string& key, const std::string& trigger);
    // The destination key has drawn its content; any other key changes nothing.
    static void end(const std::string& key, const Perf::Message& message = {});
    static std::optional<std::string> openKey();
    static std::int64_t abandoned();
};

} // namespace qor
