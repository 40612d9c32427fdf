/*
 * Checks what TriggersData::load returns from a real test store: empty lists, the two kinds of
 * limit on runs and logs, and an exception when a table cannot be read. The run helper seeds a run
 * together with its opening step, and the tests compare the loaded data with start times chosen so
 * that the limits cut at known places.
 */
#include "fetching/TriggersData.h"

#include "fetching/TriggersAutoLog.h"
#include "store/records/TriggerSiteStore.h"
#include "testing/DocumentStoreTestSupport.h"

#include <gtest/gtest.h>

namespace qor::test {
namespace {

using Source = TriggerSite::Source;

class TriggersDataTest : public DocumentStoreTest {
protected:
    std::int64_t run(std::optional<std::int64_t> site, const std::string& title, double started) {
        const auto id = store->triggers().startTriggerRun(site, title);
        // Overwrites the start time with a fixed one, so that order and cut-offs in the tests do
        // not depend on the clock.
        execute("UPDATE trigger_runs SET started_at = ?2 WHERE id = ?1", {id, started});
        store->triggers().addTriggerStep(
            {started, TriggerStep::Kind::scheduled, TriggersAutoLog::openingDetail, "", std::nullopt, std::nullopt},
            id);
        return id;
    }
};

TEST_F(TriggersDataTest, AnEmptyLibraryReadsAsEmptyLists) {
    EXPECT_EQ(TriggersData::load(store->triggers()), TriggersData{});
}

TEST_F(TriggersDataTest, OneReadHoldsTheSitesTheRecentRunsAndEachSitesLog) {
    const auto busy = store->triggers().addTriggerSite(Source::schedule, "Sparkasse Köln", "",
                                                       "https://sparkasse.example", 3, 1000.0);
    const auto late =
        store->triggers().addTriggerSite(Source::manual, "Late", "", "https://late.example", std::nullopt, 5000.0);
    const auto gone =
        store->triggers().addTriggerSite(Source::manual, "Gone", "", "https://gone.example", std::nullopt, 1.0);
    // Busy runs start at 2000 to 2029 and late ones at 4985 to 5014. With the run at 9000 that
    // makes 61, so the newest 50 are that one, all 30 late and 19 busy.
    for (int i = 0; i < 30; ++i) run(busy, "Sparkasse Köln", 2000.0 + i);
    for (int i = 0; i < 30; ++i) run(late, "Late", 4985.0 + i); // 15 before the site was added
    run(gone, "Gone", 9000.0);
    store->triggers().dismissTriggerSite(gone);

    const TriggersData data = TriggersData::load(store->triggers());
    ASSERT_EQ(data.sites.size(), 2u);
    EXPECT_EQ(data.sites[0].id, busy);
    ASSERT_EQ(data.runs.size(), 50u); // of 61
    EXPECT_EQ(data.runs.front().siteID, gone);
    EXPECT_EQ(data.runs[1].started, 5014.0);
    EXPECT_EQ(data.logs.count(gone), 0u);
    ASSERT_EQ(data.logs.at(busy).size(), 20u); // the 20 newest of 30
    EXPECT_EQ(data.logs.at(busy).front().started, 2029.0);
    EXPECT_EQ(data.logs.at(busy).back().started, 2010.0);
    // The 20 newest late runs start at 4995 to 5014; the site was added at 5000, which leaves 5000
    // to 5014.
    ASSERT_EQ(data.logs.at(late).size(), 15u); // of its 20 newest, those since it was added
    EXPECT_EQ(data.logs.at(late).back().started, 5000.0);
}

TEST_F(TriggersDataTest, AFailedReadGivesNothingPartial) {
    store->triggers().addTriggerSite(Source::manual, "Bank", "", "https://bank.example", std::nullopt, 1.0);
    execute("DROP TABLE trigger_steps");
    EXPECT_ANY_THROW(TriggersData::load(store->triggers()));
}

} // namespace
} // namespace qor::test
