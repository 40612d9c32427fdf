/*
 * Prepares and opens a browser session for one site in two asynchronous stages: the recipes are
 * read from the library, then the start address is worked out and the session requested. The hooks
 * passed along wrap the library's own step hook, so that files sent to the library are also
 * entered in the shared download watch.
 */
#include "fetchruns/SiteSession.h"

#include "appcore/AppTasks.h"
#include "browser/SessionOpening.h"
#include "fetchruns/SiteStart.h"
#include "webagent/TriggersWatch.h"

#include <base/StoreTime.h>
#include <store/ImportStore.h>
#include <store/records/RecipeStore.h>

namespace qor {

AgentSessionHooks fetchHooks(const std::string& title, std::optional<std::int64_t> site, QObject* context,
                             CustodyKey custodyKey) {
    AgentSessionHooks hooks = libraryHooks(title, site, context, std::move(custodyKey));
    // The wrapped hook runs first, so every step is kept, whether or not it goes on to be watched.
    hooks.storeStep = [title, keep = std::move(hooks.storeStep)](const TriggerStep& step, const std::string& by) {
        keep(step, by);
        if (step.kind != TriggerStep::Kind::download || !step.sha256 || !step.result.starts_with("Sent to the library"))
            return;
        auto& watch = TriggersWatch::shared();
        // Keyed by the file's digest: sending the same file twice leaves one entry with the later
        // time.
        watch.pending[*step.sha256] = {step.detail, title, secondsSince1970()};
        watch.watch();
    };
    return hooks;
}

void openSiteSession(QObject* owner, const TriggerSite& site, CustodyKey custodyKey, BrowserLaunch launch,
                     std::function<void(std::unique_ptr<AgentSession>, QString)> opened) {
    AppTasks::shared().library(
        owner, [](ImportStore& store) { return store.recipes().fetchRecipes(); },
        [owner, site, custodyKey = std::move(custodyKey), launch = std::move(launch),
         opened = std::move(opened)](const Outcome<std::vector<AgentRecipe>>& recipes) {
            // A failed read counts as no recipes, so the site's own address can still be opened.
            const auto start = siteStartURL(site, recipes.ok() ? recipes.value() : std::vector<AgentRecipe>{});
            if (!start) return opened(nullptr, {});
            SessionRequest request{site.title, site.id, *start, fetchHooks(site.title, site.id, owner, custodyKey),
                                   launch};
            request.hooks.bank = std::make_shared<AgentDemoBank>(AgentDemoBank::Options{}, true);
            openAgentSession(owner, std::move(request), [opened](std::unique_ptr<AgentSession> session, QString error) {
                // Set before the session is handed over, so the receiver gets it with autoRun
                // already on.
                if (session) session->autoRun = true;
                opened(std::move(session), std::move(error));
            });
        });
}

} // namespace qor
