#pragma once

// Which sites an automatic pass over the fetch list runs, and what a run says when it ends: what a
// pass reads of the store, the sites it may run (not from mail, due, not being imported, with a
// recipe whose every host is approved, asking nothing of the person and not tried today), the
// outcome step's text and why a fetched bank file's lines were held back. Pure but for the read.

#include "fetching/TriggersAutoLog.h"
#include "bankfiles/BankFileImport.h"
#include "records/AgentRecipe.h"
#include "records/TriggerSite.h"

#include <unicode/timezone.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qor {
class ImportStore;
}

namespace qor::AutomaticFetch {

// What a pass reads before it runs anything; a read that fails counts as an empty list.
struct Pass {
    std::vector<AgentRecipe> recipes;
    std::set<std::string> hosts; // approved, trimmed
    std::vector<TriggerSite> sites;

    static Pass read(ImportStore& store);
};

// The site may be run by itself now, as far as the site alone tells: not one from mail, due, and
// not still being imported.
bool mayRun(const TriggerSite& site, double now, const icu::TimeZone& zone);
// The recipe when every host it visits is approved; one with no further hosts passes.
std::optional<AgentRecipe> approvedRecipe(const AgentRecipe& recipe, const std::set<std::string>& hosts);
// The site's recent runs (newest first) leave it to run by itself: nothing is asked of the person
// and no automatic run of its log started on the day of now.
bool logAllows(const TriggerSite& site, const std::vector<TriggerRun>& runs, double now, const icu::TimeZone& zone);
// The result text of a run's outcome step.
std::string outcomeText(TriggersAutoLog::RunResult outcome, const std::string& failure);
// Why the lines of a fetched bank file were held back, as the run's step says it.
std::string heldBackText(const FetchedBankImport& fetched);

} // namespace qor::AutomaticFetch
