/*
 * Reads the store once for a pass, then answers separate questions from values alone. Pass::read
 * gathers the recipes, the approved hosts and the sites; the checks take a site, a recipe or its
 * runs as arguments, keep no state and can be asked in any order. The last two functions turn a
 * run's result into the text shown.
 */
#include "fetching/AutomaticFetch.h"

#include "fetching/FetchList.h"
#include "mail/RegistrableDomain.h"
#include "store/ImportStore.h"
#include "store/records/RecipeStore.h"
#include "store/records/TriggerSiteStore.h"

namespace qor::AutomaticFetch {

// Each read has its own try, so a failure in one leaves the other two lists filled.
Pass Pass::read(ImportStore& store) {
    Pass pass;
    try {
        pass.recipes = store.recipes().fetchRecipes();
    } catch (const std::exception&) {}
    try {
        // Hosts that trim to the same text become one, and one that trims to nothing is dropped.
        for (const std::string& host : store.recipes().fetchHosts())
            if (std::string trimmed = trimmedHost(host); !trimmed.empty()) pass.hosts.insert(std::move(trimmed));
    } catch (const std::exception&) {}
    try {
        pass.sites = store.triggers().triggerSites();
    } catch (const std::exception&) {}
    return pass;
}

bool mayRun(const TriggerSite& site, double now, const icu::TimeZone& zone) {
    return site.source != TriggerSite::Source::email && isDue(site, now, zone) && !site.importing;
}

// One host that isn't approved refuses the whole recipe, not just that step.
std::optional<AgentRecipe> approvedRecipe(const AgentRecipe& recipe, const std::set<std::string>& hosts) {
    for (const std::string& host : recipe.hosts)
        if (!hostApproved(host, hosts)) return std::nullopt;
    return recipe;
}

bool logAllows(const TriggerSite& site, const std::vector<TriggerRun>& runs, double now, const icu::TimeZone& zone) {
    const std::vector<TriggerRun> log = TriggersAutoLog::log(site, runs);
    return !TriggersAutoLog::attention(log) && !TriggersAutoLog::ranToday(log, now, zone);
}

std::string outcomeText(TriggersAutoLog::RunResult outcome, const std::string& failure) {
    using RunResult = TriggersAutoLog::RunResult;
    switch (outcome) {
    case RunResult::chooseAccount:
        return "Downloaded a bank file and imported nothing: press Run in Fetch Statements and choose the account it "
               "goes into.";
    case RunResult::fetched:
        return "Sent to the library by itself";
    case RunResult::signIn:
        return "Signed out. Nothing was typed for you: press Run in Fetch Statements and sign in.";
    case RunResult::failed:
        return failure;
    }
    // The switch has no default, so this is reached only by a value outside the named results.
    return failure;
}

// The first reason that fits wins; the last text also serves a file with no balances to compare.
std::string heldBackText(const FetchedBankImport& fetched) {
    const std::string check = " so they may be read wrong. Press Run and check it in the bank import.";
    if (fetched.balances && !fetched.balances->disagreeing.empty())
        return "Not imported: its amounts don't match how its own balance changes," + check;
    if (fetched.balances && fetched.balances->turned)
        return "Not imported: every amount moves its own balance the opposite way," + check;
    return "Not imported: its lines don't add up to the balance or total it states," + check;
}

} // namespace qor::AutomaticFetch
