#pragma once

// Where a fetch of a site starts: the site's own address, or for a bill link from mail, which often
// points deep into a site, the start page of the recipe recorded for its host.

#include "records/AgentRecipe.h"
#include "records/TriggerSite.h"

#include <QUrl>

#include <optional>
#include <vector>

namespace qor {

// The recipe of the address's host (lower case, without trailing dots and one leading "www.").
std::optional<AgentRecipe> recipeForAddress(const QUrl& address, const std::vector<AgentRecipe>& recipes);
// Where a recipe starts: a demo-bank address as written, a secure one normalized; none for another.
std::optional<QUrl> recipeStartURL(const std::string& start);
// A secure address for the site's address as typed, or a demo-bank address as written; for a site
// from mail the start page of its host's recipe when that is one of those. None when the address
// can't be used.
std::optional<QUrl> siteStartURL(const TriggerSite& site, const std::vector<AgentRecipe>& recipes);

} // namespace qor
