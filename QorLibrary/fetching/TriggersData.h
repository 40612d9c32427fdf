#pragma once

// What the Fetch Statements page shows, read in one go from the record store: the sites on the
// fetch list, the recent runs, and each site's automatic-run log.

#include "records/TriggerSite.h"

#include <cstdint>
#include <map>
#include <vector>

namespace qor {

class TriggerSiteStore;

struct TriggersData {
    static constexpr std::int64_t recentRuns = 50;
    static constexpr std::int64_t logRuns = 20;

    // Not dismissed, by id.
    std::vector<TriggerSite> sites;
    // The newest runs of every site, newest first.
    std::vector<TriggerRun> runs;
    // Per site: its log, from its newest runs.
    std::map<std::int64_t, std::vector<TriggerRun>> logs;

    // Two store queries and one per site; the first failing read throws its error, so nothing
    // partial comes back.
    static TriggersData load(TriggerSiteStore& store);
    bool operator==(const TriggersData&) const = default;
};

} // namespace qor
