/*
 * Loads the site list first, since its ids drive the per-site queries, and trims each site's
 * newest runs to those since it was added.
 */
#include "fetching/TriggersData.h"

#include "fetching/TriggersAutoLog.h"
#include "store/records/TriggerSiteStore.h"

namespace qor {

TriggersData TriggersData::load(TriggerSiteStore& store) {
    TriggersData data;
    data.sites = store.triggerSites();
    data.runs = store.triggerRuns(std::nullopt, recentRuns);
    for (const TriggerSite& site : data.sites)
        data.logs[site.id] = TriggersAutoLog::log(site, store.triggerRuns(site.id, logRuns));
    return data;
}

} // namespace qor
