// Which sites an automatic pass runs and what its runs say: a site alone (mail, due, importing),
// its recipe's hosts against the approved ones, its log, the outcome texts and a held-back bank
// file, and what a pass reads of a real library.

#include "fetching/AutomaticFetch.h"

#include "fetching/tests/FetchTestClock.h"
#include "store/ImportStore.h"
#include "store/records/RecipeStore.h"
#include "store/records/TriggerSiteStore.h"
#include "testing/DocumentStoreTestSupport.h"

#include <gtest/gtest.h>

namespace qor::test {
namespace {

using namespace AutomaticFetch;
using RunResult = TriggersAutoLog::RunResult;

// No day is set, so the site counts as due until lastDone is filled in. Tests change one field at
// a time from this base.
TriggerSite site(TriggerSite::Source source, double created) {
    TriggerSite made;
    made.id = 7;
    made.source = source;
    made.title = "Harbor Bank";
    made.url = "https://bank.example/statements";
    made.created = created;
    return made;
}

// Builds the steps as stored: the opening step, then the outcome as a second step of the same
// kind. Without an outcome the run looks cut off.
TriggerRun automaticRun(double started, std::optional<RunResult> outcome) {
    TriggerRun run;
    run.id = 1;
    run.started = started;
    run.steps.push_back({started, TriggerStep::Kind::scheduled, TriggersAutoLog::openingDetail, "", {}, {}});
    if (outcome)
        run.steps.push_back({started, TriggerStep::Kind::scheduled, TriggersAutoLog::rawValue(*outcome), "", {}, {}});
    return run;
}

TEST(AutomaticFetch, ASiteRunsByItselfOnlyWhenDueNotFromMailAndNotBeingRead) {
    const auto zone = zoneNamed("Europe/Berlin");
    const double created = wallTime(*zone, 2026, 3, 1);
    const double now = wallTime(*zone, 2026, 3, 10);
    EXPECT_TRUE(mayRun(site(TriggerSite::Source::manual, created), now, *zone));
    EXPECT_TRUE(mayRun(site(TriggerSite::Source::schedule, created), now, *zone));
    EXPECT_FALSE(mayRun(site(TriggerSite::Source::email, created), now, *zone));
    TriggerSite reading = site(TriggerSite::Source::manual, created);
    // The site is otherwise the manual one accepted above, so importing alone causes the refusal.
    reading.importing = true;
    EXPECT_FALSE(mayRun(reading, now, *zone));
    TriggerSite done = site(TriggerSite::Source::manual, created);
    done.lastDone = wallTime(*zone, 2026, 3, 5);
    EXPECT_FALSE(mayRun(done, now, *zone)) << "a site without a day is due until its first saved document";
}

TEST(AutomaticFetch, ARecipeRunsOnlyWhenEveryHostItVisitsIsApproved) {
    AgentRecipe recipe;
    recipe.host = "bank.example";
    // Capitals and a trailing dot must not matter when hosts are compared: "Login.Bank.Example."
    // has to pass as a subdomain of "bank.example".
    recipe.hosts = {"Login.Bank.Example.", "bank.example"};
    EXPECT_EQ(approvedRecipe(recipe, {"bank.example"}), recipe) << "a subdomain of an approved host";
    // Approval reaches down to subdomains, not up: "login.bank.example" does not cover
    // "bank.example", and one host left uncovered refuses the whole recipe.
    EXPECT_EQ(approvedRecipe(recipe, {"login.bank.example"}), std::nullopt);
    recipe.hosts = {"bank.example"};
    EXPECT_EQ(approvedRecipe(recipe, {"www.bank.example"}), recipe) << "the bare form of an approved www host";
    // Ends in the same letters as the approved host but not after a dot, so a plain comparison of
    // endings would wrongly accept it.
    recipe.hosts = {"evilbank.example"};
    EXPECT_EQ(approvedRecipe(recipe, {"bank.example"}), std::nullopt);
    // With no hosts listed there is nothing to refuse, even against an empty approved set.
    recipe.hosts.clear();
    EXPECT_EQ(approvedRecipe(recipe, {}), recipe);
}

TEST(AutomaticFetch, TheLogLeavesASiteToItselfUnlessItAsksThePersonOrRanToday) {
    const auto zone = zoneNamed("America/New_York");
    const TriggerSite bank = site(TriggerSite::Source::manual, wallTime(*zone, 2026, 1, 1));
    const double now = wallTime(*zone, 2026, 3, 10, 18);
    EXPECT_TRUE(logAllows(bank, {}, now, *zone));
    // Only 19 hours lie between this run and now, yet it is on the day before. The calendar day
    // decides, not a span of 24 hours.
    EXPECT_TRUE(logAllows(bank, {automaticRun(wallTime(*zone, 2026, 3, 9, 23), RunResult::fetched)}, now, *zone));
    // One failure is too few to pause a site, so this refusal comes from the run being on the same
    // day.
    EXPECT_FALSE(logAllows(bank, {automaticRun(wallTime(*zone, 2026, 3, 10, 1), RunResult::failed)}, now, *zone));
    // Two days old, so the day does not stand in the way here; the sign-in it asks for does.
    EXPECT_FALSE(logAllows(bank, {automaticRun(wallTime(*zone, 2026, 3, 8), RunResult::signIn)}, now, *zone));
    // A run from before the site was added is no run of its log.
    const TriggerSite added = site(TriggerSite::Source::manual, wallTime(*zone, 2026, 3, 10, 12));
    // Counted, this run would refuse the site twice over, by its day and by its outcome. It
    // started at 01:00 and the site was added at 12:00.
    EXPECT_TRUE(logAllows(added, {automaticRun(wallTime(*zone, 2026, 3, 10, 1), RunResult::signIn)}, now, *zone));
}

TEST(AutomaticFetch, ARunSaysHowItEndedAndWhyAFilesLinesWereHeldBack) {
    // The second argument shows up only for a failed run. The other outcomes have fixed texts, so
    // "x" must not appear in them.
    EXPECT_EQ(outcomeText(RunResult::fetched, "x"), "Sent to the library by itself");
    EXPECT_EQ(outcomeText(RunResult::signIn, "x"),
              "Signed out. Nothing was typed for you: press Run in Fetch Statements and sign in.");
    EXPECT_EQ(outcomeText(RunResult::chooseAccount, "x"),
              "Downloaded a bank file and imported nothing: press Run in Fetch Statements and choose the account it "
              "goes into.");
    EXPECT_EQ(outcomeText(RunResult::failed, "The page never loaded."), "The page never loaded.");

    const std::string check = " so they may be read wrong. Press Run and check it in the bank import.";
    FetchedBankImport fetched;
    // Without a balance check the text falls back to the general reason about the stated balance
    // or total.
    EXPECT_EQ(heldBackText(fetched), "Not imported: its lines don't add up to the balance or total it states," + check);
    fetched.balances = BankBalanceCheck{};
    fetched.balances->turned = true;
    EXPECT_EQ(heldBackText(fetched), "Not imported: every amount moves its own balance the opposite way," + check);
    // turned is still set from the step before, so this also fixes the order: disagreeing amounts
    // are named ahead of reversed ones.
    fetched.balances->disagreeing = {3};
    EXPECT_EQ(heldBackText(fetched), "Not imported: its amounts don't match how its own balance changes," + check);
}

class AutomaticFetchPass : public DocumentStoreTest {};

TEST_F(AutomaticFetchPass, APassReadsTheRecipesTheApprovedHostsTrimmedAndTheSites) {
    AgentRecipe recipe;
    recipe.host = "bank.example";
    recipe.start = "https://bank.example/login";
    store->recipes().saveRecipe(recipe);
    // Saved with capitals and a trailing dot, and expected back as "bank.example", the form the
    // recipe's host has.
    store->recipes().approveHosts({"Bank.Example."});
    const std::int64_t id = store->triggers().addTriggerSite(TriggerSite::Source::manual, "Harbor Bank", "",
                                                             "https://bank.example", {}, {});
    const Pass pass = Pass::read(*store);
    ASSERT_EQ(pass.recipes.size(), 1u);
    EXPECT_EQ(pass.recipes[0].host, "bank.example");
    EXPECT_EQ(pass.hosts, (std::set<std::string>{"bank.example"}));
    ASSERT_EQ(pass.sites.size(), 1u);
    EXPECT_EQ(pass.sites[0].id, id);
    // A locked library reads as a pass with nothing in it.
    store->close();
    // Each list held one entry before the close, so their being empty now comes from the close
    // alone.
    const Pass locked = Pass::read(*store);
    EXPECT_TRUE(locked.recipes.empty() && locked.hosts.empty() && locked.sites.empty());
}

} // namespace
} // namespace qor::test
