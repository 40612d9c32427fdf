/*
 * Chooses the address a fetch opens from a site's typed address and the recorded recipes. Only a
 * site from mail consults the recipes, by host; other sites open their own address.
 */
#include "fetchruns/SiteStart.h"

#include "webagent/AgentRunner.h"
#include "webagent/AgentSiteRules.h"

#include <mail/RegistrableDomain.h>

namespace qor {
namespace {

bool isDemoAddress(const std::string& text) { return text.starts_with(std::string(demoBankScheme) + "://"); }

std::optional<QUrl> demoAddress(const std::string& text) {
    // StrictMode rejects a malformed address where the default mode would try to repair it.
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    return url;
}

} // namespace

std::optional<QUrl> recipeStartURL(const std::string& start) {
    if (isDemoAddress(start)) return demoAddress(start);
    if (start.starts_with("https://")) return normalizedWebAddress(start);
    return std::nullopt;
}

std::optional<AgentRecipe> recipeForAddress(const QUrl& address, const std::vector<AgentRecipe>& recipes) {
    std::string host = trimmedHost(encodedHost(address));
    if (host.starts_with("www.")) host.erase(0, 4);
    return AgentRunner::recipe(host, recipes);
}

std::optional<QUrl> siteStartURL(const TriggerSite& site, const std::vector<AgentRecipe>& recipes) {
    std::optional<QUrl> address = normalizedWebAddress(site.url);
    if (!address && isDemoAddress(site.url)) address = demoAddress(site.url);
    if (!address) return std::nullopt;
    if (site.source != TriggerSite::Source::email) return address;
    // Without a matching recipe, or when its start is unusable, the mailed address itself is
    // opened.
    if (const auto recipe = recipeForAddress(*address, recipes))
        if (const auto start = recipeStartURL(recipe->start)) return start;
    return address;
}

} // namespace qor
