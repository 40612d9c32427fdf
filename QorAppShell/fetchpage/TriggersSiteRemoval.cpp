/*
 * Removes a site in two stages: removeRecords() changes the store and returns a set of hosts, and
 * remove() passes that set to a second task that forgets their sign-ins. A store error skips the
 * second stage.
 */
#include "fetchpage/TriggersSiteRemoval.h"

#include "appcore/AppTasks.h"
#include "browser/SiteProfiles.h"
#include "webagent/AgentSiteRules.h"

#include <mail/RegistrableDomain.h>
#include <store/ImportStore.h>
#include <store/records/RecipeStore.h>
#include <store/records/TriggerSiteStore.h>

#include <memory>

namespace qor {

namespace TriggersSiteRemoval {

std::set<std::string> removeRecords(ImportStore& store, const TriggersSiteRow& row) {
    const std::string domain = registrableDomain(row.host);
    const std::vector<AgentRecipe> recipes = store.recipes().fetchRecipes();
    std::vector<std::string> addresses;
    for (const TriggerSite& site : store.triggers().triggerSites()) addresses.push_back(site.url);
    // Recipes and site addresses both feed this set, so it has to be complete before the deletions
    // below.
    std::set<std::string> forget = hostsOfSite(row.host, recipes, addresses);
    if (row.site) store.triggers().dismissTriggerSite(row.site->id);
    for (const std::string& host : store.recipes().fetchHosts())
        if (registrableDomain(host) == domain) store.recipes().removeHost(host);
    return forget;
}

void remove(QObject* owner, AppTasks& tasks, const TriggersSiteRow& row, std::function<void(std::exception_ptr)> done) {
    // Two callbacks may have to report the end, so they share one function object instead of
    // moving it into either.
    auto finish = std::make_shared<std::function<void(std::exception_ptr)>>(std::move(done));
    tasks.library(
        owner, [row](ImportStore& store) { return removeRecords(store, row); },
        [owner, &tasks, finish](const Outcome<std::set<std::string>>& removed) {
            if (!removed.ok()) return (*finish)(removed.error());
            tasks.compute(
                owner,
                [hosts = removed.value()] {
                    for (const std::string& host : hosts) forgetSignIns(host);
                },
                [finish](const Outcome<Done>&) { (*finish)(nullptr); });
        });
}

} // namespace TriggersSiteRemoval

} // namespace qor
