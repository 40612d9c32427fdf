/*
 * Records where statements can be fetched and what happened on each attempt, in linked tables
 * reached through one shared StoreCore. The id from addTriggerSite goes into startTriggerRun,
 * whose own result is the run id that addTriggerStep needs. Document progress is not copied here:
 * the reading methods match the hash of a step against the documents table each time they are
 * called.
 */
#pragma once

// The trigger-sites family of the store: statement-fetch sites, the web agent's runs on them and the
// runs' steps.

#include "records/TriggerSite.h"
#include "store/core/ImportStatus.h"
#include "store/core/StoreCore.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qor {

class TriggerSiteStore {
public:
    explicit TriggerSiteStore(StoreCore& core);
    TriggerSiteStore(const TriggerSiteStore&) = delete;
    TriggerSiteStore& operator=(const TriggerSiteStore&) = delete;

    std::vector<TriggerSite> triggerSites();
    std::int64_t addTriggerSite(TriggerSite::Source source, const std::string& title, const std::string& detail,
                                const std::string& url, std::optional<std::int64_t> day, std::optional<double> created);
    void dismissTriggerSite(std::int64_t siteID);
    void restoreTriggerSite(std::int64_t siteID);
    std::int64_t startTriggerRun(std::optional<std::int64_t> siteID, const std::string& title);
    void addTriggerStep(const TriggerStep& step, std::int64_t runID);
    std::vector<TriggerRun> triggerRuns(std::optional<std::int64_t> siteID, std::int64_t limit);
    std::vector<TriggerDownload> triggerDownloads();
    std::optional<std::pair<std::int64_t, ImportStatus>> documentStatus(const std::string& sha256);
    void deleteTriggerRun(std::int64_t runID);
    void clearTriggerHistory();

private:
    // Held by reference and not owned, so the core must outlive this store.
    StoreCore& core_;
};

} // namespace qor
