#pragma once

// The rows of the Sites tab: every listed site not found in e-mail, in list order, then each
// approved host whose site no earlier row covers, with the step count of the recipe found for it.

#include "fetchpage/TriggersInboxRow.h"

#include <records/AgentRecipe.h>
#include <records/TriggerSite.h>

#include <QUrl>

#include <optional>
#include <string>
#include <vector>

namespace qor {

struct TriggersSiteRow {
    std::string title;
    // As the site's address writes it (percent-encoded, case kept), or the approved host; empty
    // when the address has none.
    std::string host;
    std::optional<TriggerSite> site; // none for a row of an approved host alone
    std::optional<std::int64_t> steps;
    // Where the host's recipe starts, for a row without a site; empty without a recipe.
    std::string start;

    // "site." and the site's id, or "host." and the host.
    std::string id() const;
    bool operator==(const TriggersSiteRow&) const = default;
};

// Lower case, without trailing dots and one leading "www.".
std::string siteHostKey(const std::string& host);
// The host and path of an address, the host alone for an empty or "/" path; the whole text of an
// address without a host; the empty text for none.
std::string displayAddress(const std::optional<QUrl>& address);

namespace TriggersSiteRows {

// hosts come in the store's order (sorted).
std::vector<TriggersSiteRow> makeRows(const std::vector<TriggerSite>& sites, const std::vector<std::string>& hosts,
                                      const std::vector<AgentRecipe>& recipes);
// "Recipe: 3 steps".
QString recipeCaption(std::int64_t steps);
// How the Sites tab lists a row: Run, and Remove after a confirmation.
TriggersInboxRow inboxRow(const TriggersSiteRow& row);
// What Run on a row without a site opens; none when its host makes no web address.
std::optional<QUrl> hostAddress(const TriggersSiteRow& row);

} // namespace TriggersSiteRows

} // namespace qor
