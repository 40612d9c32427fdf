/*
 * Joins listed sites, approved hosts and recipes into rows, and turns a row into what the inbox
 * list shows. The registrable domain decides whether a host is already covered, while
 * siteHostKey() gives the key for finding its recipe.
 */
#include "fetchpage/TriggersSiteRow.h"

#include "appearance/TextHelpers.h"
#include "fetchpage/TriggersParts.h"
#include "fetchruns/SiteStart.h"
#include "webagent/AgentRunner.h"
#include "webagent/AgentSiteRules.h"

#include <mail/RegistrableDomain.h>

#include <set>

namespace qor {

namespace {

// Strict parsing refuses a malformed address instead of repairing it; the row then carries an
// empty host.
std::string hostOf(const std::string& address) {
    const QUrl url(qtext(address), QUrl::StrictMode);
    return url.isValid() ? encodedHost(url) : std::string();
}

// None means no recipe at all, which inboxRow() words differently from a recipe with zero steps.
std::optional<std::int64_t> recipeSteps(const std::string& host, const std::vector<AgentRecipe>& recipes) {
    const auto recipe = AgentRunner::recipe(siteHostKey(host), recipes);
    if (!recipe) return std::nullopt;
    return static_cast<std::int64_t>(recipe->steps.size());
}

} // namespace

std::string TriggersSiteRow::id() const { return site ? "site." + std::to_string(site->id) : "host." + host; }

std::string siteHostKey(const std::string& host) {
    std::string key = trimmedHost(host);
    if (key.starts_with("www.")) key.erase(0, 4);
    return key;
}

std::string displayAddress(const std::optional<QUrl>& address) {
    if (!address) return {};
    const QString host = address->host();
    if (host.isEmpty()) return address->toString().toStdString();
    const QString path = address->path();
    if (path.isEmpty() || path == QStringLiteral("/")) return host.toStdString();
    return (host + path).toStdString();
}

namespace TriggersSiteRows {

std::vector<TriggersSiteRow> makeRows(const std::vector<TriggerSite>& sites, const std::vector<std::string>& hosts,
                                      const std::vector<AgentRecipe>& recipes) {
    std::vector<TriggersSiteRow> rows;
    std::set<std::string> covered;
    for (const TriggerSite& site : sites) {
        // Skipped before its domain is marked as covered, so an approved host of the same domain
        // can still get a row.
        if (site.source == TriggerSite::Source::email) continue;
        const std::string host = hostOf(site.url);
        rows.push_back({site.title, host, site, recipeSteps(host, recipes), {}});
        covered.insert(registrableDomain(host));
    }
    for (const std::string& host : hosts) {
        // The insert both tests and marks the domain: of a.example.com and b.example.com only the
        // first gets a row.
        if (!covered.insert(registrableDomain(host)).second) continue;
        const auto recipe = AgentRunner::recipe(siteHostKey(host), recipes);
        rows.push_back({host, host, std::nullopt, recipeSteps(host, recipes), recipe ? recipe->start : std::string()});
    }
    return rows;
}

QString recipeCaption(std::int64_t steps) { return QStringLiteral("Recipe: ") + inflectedCount(steps, "step"); }

TriggersInboxRow inboxRow(const TriggersSiteRow& row) {
    TriggersInboxRow shown;
    shown.id = qtext(row.id());
    shown.source = row.site && row.site->day ? QStringLiteral("Every month on day %1").arg(*row.site->day)
                                             : QStringLiteral("Site");
    shown.title = qtext(row.title);
    // Without a scheme QUrl would read the host as a path. A row without a site needs no detail,
    // as its title is the host already.
    if (row.site) shown.detail = qtext(displayAddress(QUrl(QStringLiteral("https://") + qtext(row.host))));
    shown.caption = row.steps ? recipeCaption(*row.steps) : QStringLiteral("No recipe");
    shown.runLabel = QStringLiteral("Run");
    shown.dismissLabel = QStringLiteral("Remove");
    return shown;
}

std::optional<QUrl> hostAddress(const TriggersSiteRow& row) {
    // The recipe's own start comes first; the bare host is the fallback.
    if (const auto start = recipeStartURL(row.start)) return start;
    return normalizedWebAddress(row.host);
}

} // namespace TriggersSiteRows

} // namespace qor
