/*
 * Checks sites, the runs made for them and the steps of each run, and how a site's state follows
 * from the documents its runs downloaded. A download step carries a file hash; once a document
 * with that hash has status 'saved', the run counts as done. The tests change document status by
 * SQL and read sites and runs again, since the store works this state out on reading. Adding a
 * site that is already there follows different rules for each source, which the first two tests
 * pin down.
 */
#include "testing/DocumentStoreTestSupport.h"
#include "base/StoreTime.h"
#include "store/records/TriggerSiteStore.h"

namespace qor::test {
namespace {

using Source = TriggerSite::Source;
using Step = TriggerStep::Kind;

class TriggerSiteTest : public DocumentStoreTest {
protected:
    // Searches the listed sites, so a dismissed one is not found. In that case the test is marked
    // as failed but goes on with a default site.
    TriggerSite site(std::int64_t id) {
        for (const TriggerSite& listed : store->triggers().triggerSites())
            if (listed.id == id) return listed;
        ADD_FAILURE() << "site " << id << " not listed";
        return {};
    }
    // The step's hash is taken from the file name. It links to a document only because
    // addDocument() gives a document of that name the same hash.
    std::int64_t runWithDownload(std::optional<std::int64_t> siteID, const std::string& file) {
        const auto run = store->triggers().startTriggerRun(siteID, "Statements");
        store->triggers().addTriggerStep(
            {secondsSince1970(), Step::download, file, "ok", sha256Hex(file), std::nullopt}, run);
        return run;
    }
};

TEST_F(TriggerSiteTest, MailSuggestionsNeverOverrideThePerson) {
    const auto id =
        store->triggers().addTriggerSite(Source::email, "Power", "bill link", "https://power.example", 3, 1000.0);
    // A suggestion without a time changes nothing, not even the day, and returns the id of the
    // existing site.
    EXPECT_EQ(store->triggers().addTriggerSite(Source::email, "Power 2", "", "https://power.example", 9, std::nullopt),
              id);
    EXPECT_EQ(site(id).title, "Power");
    // An equal time, 1000, is not newer and changes nothing either; the 2000 below does replace
    // title, detail and time. The day stays 3 there because the newer suggestion brings none.
    EXPECT_EQ(
        store->triggers().addTriggerSite(Source::email, "Power 3", "", "https://power.example", std::nullopt, 1000.0),
        id);
    EXPECT_EQ(site(id).title, "Power");
    store->triggers().addTriggerSite(Source::email, "Power 4", "newer", "https://power.example", std::nullopt, 2000.0);
    EXPECT_EQ(site(id), (TriggerSite{id, Source::email, "Power 4", "newer", "https://power.example", 3, 2000.0,
                                     std::nullopt, std::nullopt, false}));
    store->triggers().dismissTriggerSite(id);
    // Even a newer suggestion neither brings a dismissed site back nor rewrites it: after the
    // restore the title is still "Power 4".
    EXPECT_EQ(
        store->triggers().addTriggerSite(Source::email, "Power 5", "", "https://power.example", std::nullopt, 3000.0),
        id);
    EXPECT_TRUE(store->triggers().triggerSites().empty());
    store->triggers().restoreTriggerSite(id);
    EXPECT_EQ(site(id).title, "Power 4");
    // The same address by hand is another site.
    EXPECT_NE(store->triggers().addTriggerSite(Source::manual, "Power", "", "https://power.example", std::nullopt, 1.0),
              id);
}

TEST_F(TriggerSiteTest, ReaddingAScheduleSiteRenewsItOnlyAfterADismissal) {
    const auto id = store->triggers().addTriggerSite(Source::schedule, "Bank", "", "https://bank.example", 5, 1000.0);
    // The site was not dismissed, so its creation time stays 1000. The day is overwritten even by
    // an empty one, unlike with a mail suggestion.
    store->triggers().addTriggerSite(Source::schedule, "Bank", "monthly", "https://bank.example", std::nullopt, 2000.0);
    EXPECT_EQ(site(id).created, 1000.0);
    EXPECT_EQ(site(id).day, std::nullopt);
    const auto doc = addDocument("stmt.pdf");
    execute("UPDATE documents SET status = 'saved' WHERE id = ?1", {doc});
    runWithDownload(id, "stmt.pdf");
    EXPECT_TRUE(site(id).lastDone.has_value());
    store->triggers().dismissTriggerSite(id);
    // The extra 60 seconds put the new creation time after the start of the run above, however
    // fast the test runs. Only runs from after that time count for lastDone, while lastRun still
    // shows the old one.
    store->triggers().addTriggerSite(Source::schedule, "Bank", "", "https://bank.example", 5, secondsSince1970() + 60);
    EXPECT_EQ(site(id).lastDone, std::nullopt); // the earlier run started before the site came back
    EXPECT_TRUE(site(id).lastRun.has_value());
}

TEST_F(TriggerSiteTest, ARunSucceedsOnceItsDownloadIsSaved) {
    const auto id =
        store->triggers().addTriggerSite(Source::manual, "Card", "", "https://card.example", std::nullopt, 1.0);
    const auto doc = addDocument("card.pdf");
    const auto run = runWithDownload(id, "card.pdf");
    // Time 1 is long before the download step, yet this step is expected second below: steps keep
    // the order in which they were added, not the order of their times.
    store->triggers().addTriggerStep({1, Step::navigation, "https://card.example", "ok", std::nullopt, std::nullopt},
                                     run);
    EXPECT_TRUE(site(id).importing);
    EXPECT_EQ(site(id).lastDone, std::nullopt);
    ASSERT_EQ(store->triggers().triggerDownloads().size(), 1u);
    EXPECT_EQ(store->triggers().triggerDownloads()[0].name, "card.pdf");

    // Only the document changes here. The site stops importing, gains a lastDone and leaves the
    // download list without a call to the trigger store.
    execute("UPDATE documents SET status = 'saved' WHERE id = ?1", {doc});
    const TriggerRun read = store->triggers().triggerRuns(id, 10)[0];
    EXPECT_FALSE(site(id).importing);
    // The success is dated by the start of the run, not by the moment the document was saved.
    EXPECT_EQ(site(id).lastDone, read.started);
    EXPECT_TRUE(store->triggers().triggerDownloads().empty());
    ASSERT_EQ(read.steps.size(), 2u);
    EXPECT_EQ(read.steps[0].document, (std::pair{doc, ImportStatus::saved}));
    EXPECT_EQ(read.steps[1].document, std::nullopt);
    EXPECT_EQ(store->triggers().documentStatus(sha256Hex("card.pdf")), (std::pair{doc, ImportStatus::saved}));
    EXPECT_EQ(store->triggers().documentStatus(sha256Hex("none")), std::nullopt);
}

TEST_F(TriggerSiteTest, RunsNewestFirstWithTheirStepsAndDefaults) {
    const auto id = store->triggers().addTriggerSite(Source::manual, "A", "", "https://a.example", std::nullopt, 1.0);
    const auto first = store->triggers().startTriggerRun(id, "A");
    const auto loose = store->triggers().startTriggerRun(std::nullopt, "Loose");
    // Equal start times force a tie, in which the run added later comes first.
    execute("UPDATE trigger_runs SET started_at = 10");
    // An unreadable time is expected to read as 0 and an unknown kind as navigation, so one odd
    // row does not make the history unreadable.
    execute("INSERT INTO trigger_steps (run_id, at, kind, detail, result) VALUES (?1, 'x', 'teleport', 'd', 'r')",
            {first});
    const auto all = store->triggers().triggerRuns(std::nullopt, 10);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].id, loose);
    EXPECT_EQ(all[0].siteID, std::nullopt);
    EXPECT_EQ(all[1].steps, (std::vector<TriggerStep>{{0, Step::navigation, "d", "r", std::nullopt, std::nullopt}}));
    EXPECT_EQ(store->triggers().triggerRuns(id, 10).size(), 1u);
    EXPECT_EQ(store->triggers().triggerRuns(std::nullopt, 1).size(), 1u);
    // A step for a run that does not exist must fail rather than be stored without an owner.
    EXPECT_NE(failureText([&] { store->triggers().addTriggerStep({}, 999); }), "");

    store->triggers().deleteTriggerRun(first);
    EXPECT_EQ(value("SELECT count(*) FROM trigger_steps"), 0);
    runWithDownload(id, "x.pdf");
    store->triggers().clearTriggerHistory();
    EXPECT_EQ(value("SELECT count(*) FROM trigger_runs"), 0);
    // The last run outlives the cleared history, so it cannot be read from trigger_runs alone.
    EXPECT_TRUE(site(id).lastRun.has_value());
}

TEST_F(TriggerSiteTest, UnknownSourcesReadAsManual) {
    // Three columns hold values of the wrong kind: the source reads as manual, the time as 0 and
    // the day as none. The omitted detail reads as empty text.
    execute(
        "INSERT INTO trigger_sites (id, source, title, url, created_at, day) VALUES (7, 'rss', 't', 'u', 'x', 'y')");
    EXPECT_EQ(site(7),
              (TriggerSite{7, Source::manual, "t", "", "u", std::nullopt, 0, std::nullopt, std::nullopt, false}));
}

} // namespace
} // namespace qor::test
