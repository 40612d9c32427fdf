/*
 * Drives the refresher of the trigger list against a real library, changing the store behind its
 * back and waiting for its data to follow. A read moves the data from loading to loaded or failed,
 * and dataChanged tells of it. Passes repeat by themselves while it is started, pause during a
 * browser session and stay away after a failure until a reload is asked for. Bill links found in
 * mail are stored as sites on the way, so the same read already lists them.
 */
#include "fetchruns/TriggersRefresh.h"

#include "guitesting/OpenedLibraryTest.h"

#include <mail/IntakeLog.h>
#include <store/ImportStore.h>
#include <store/records/TriggerSiteStore.h>

#include <QSignalSpy>
#include <QTest>

namespace qor::test {
namespace {

using Source = TriggerSite::Source;
using namespace std::chrono_literals;

class TriggersRefreshTest : public OpenedLibraryTest {
protected:
    void SetUp() override {
        OpenedLibraryTest::SetUp();
        refresh = std::make_unique<TriggersRefresh>(AppTasks::shared());
        // With 100 ms between passes, the 500 ms waits for silence in the tests span about five
        // periods in which a pass would have shown.
        refresh->period = 100ms;
    }
    void TearDown() override {
        // The refresher goes first, so that no pass runs into the library while the base fixture
        // closes it.
        refresh.reset();
        OpenedLibraryTest::TearDown();
    }
    // The title also becomes the host name in the address, so it must be a plain word. Different
    // titles give different addresses.
    std::int64_t addSite(const std::string& title) {
        return store->triggers().addTriggerSite(Source::manual, title, "", "https://" + title + ".example",
                                                std::nullopt, 1.0);
    }
    // Counts what the last read delivered, not what the store holds, so it lags behind addSite()
    // until another read has answered.
    std::size_t shownSites() const { return refresh->data().data.sites.size(); }

    std::unique_ptr<TriggersRefresh> refresh;
};

TEST_F(TriggersRefreshTest, ShownItReadsAtOnceAndThenEveryPeriod) {
    addSite("sparkasse");
    refresh->start();
    EXPECT_EQ(refresh->data().phase, TriggersLoad::Phase::loading);
    ASSERT_TRUE(waitFor([&] { return refresh->data().loaded(); }, 30000));
    EXPECT_EQ(shownSites(), 1u);
    addSite("volksbank");
    // Nothing here asks for a read, so the second site can appear only through a periodic pass.
    EXPECT_TRUE(waitFor([&] { return shownSites() == 2; }, 30000));

    // No pass while a browser session is open; its closing reads at once.
    refresh->setBrowsing(true);
    QTest::qWait(500); // a read already under way may still answer
    QSignalSpy reads(refresh.get(), &TriggersRefresh::dataChanged);
    addSite("postbank");
    EXPECT_FALSE(waitFor([&] { return !reads.isEmpty(); }, 500));
    refresh->setBrowsing(false);
    EXPECT_TRUE(waitFor([&] { return shownSites() == 3; }, 30000));

    refresh->stop();
    // Forgets the reads recorded so far, such as the one that followed the closing of the browser
    // session.
    reads.clear();
    addSite("commerzbank");
    EXPECT_FALSE(waitFor([&] { return !reads.isEmpty(); }, 500));
}

TEST_F(TriggersRefreshTest, AFailedReadWaitsForARetry) {
    refresh->start();
    ASSERT_TRUE(waitFor([&] { return refresh->data().loaded(); }, 30000));
    // Renaming the table makes the next read fail while keeping its rows, so renaming it back is
    // enough for a later read to succeed.
    store->database().withConnection(
        [](const SQLConnection& c) { c.execute("ALTER TABLE trigger_sites RENAME TO kept"); });
    refresh->reload();
    ASSERT_TRUE(waitFor([&] { return refresh->data().phase == TriggersLoad::Phase::failed; }, 30000));
    EXPECT_FALSE(refresh->data().failure.isEmpty());
    store->database().withConnection(
        [](const SQLConnection& c) { c.execute("ALTER TABLE kept RENAME TO trigger_sites"); });

    QSignalSpy reads(refresh.get(), &TriggersRefresh::dataChanged);
    EXPECT_FALSE(waitFor([&] { return !reads.isEmpty(); }, 500)); // the periodic pass leaves it failed
    refresh->reload();
    EXPECT_TRUE(waitFor([&] { return refresh->data().loaded(); }, 30000));
}

TEST_F(TriggersRefreshTest, BillLinksFromMailJoinTheListBeforeARead) {
    IntakeProcessed email;
    email.subject = "Ihre Rechnung für März";
    email.from = "Stadtwerke <service@stadtwerke.example>";
    email.links.push_back({*WebAddress::parse("https://stadtwerke.example/rechnung/2026-03"), "Rechnung ansehen"});
    IntakeProcessed skipped = email;
    skipped.skipped = true;
    // The skipped mail gets a different link, so counting it by mistake would give two sites
    // instead of one.
    skipped.links[0] = {*WebAddress::parse("https://other.example/"), "x"};
    refresh->mailEmails = [&] { return std::vector<IntakeProcessed>{email, skipped}; };
    refresh->clock = [] { return 1'800'000'000.0; };
    refresh->reload();
    ASSERT_TRUE(waitFor([&] { return refresh->data().loaded(); }, 30000));
    ASSERT_EQ(shownSites(), 1u);
    const TriggerSite& site = refresh->data().data.sites[0];
    EXPECT_EQ(site.source, Source::email);
    EXPECT_EQ(site.detail, "Rechnung ansehen · from Stadtwerke <service@stadtwerke.example>");
}

TEST_F(TriggersRefreshTest, ALockedLibraryReadsAsFailedWithItsReason) {
    // Closing is finished only when the signal comes, so the spy is set up before the call.
    QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
    AppTasks::shared().closeLibrary();
    ASSERT_TRUE(closed.wait(30000));
    refresh->load();
    ASSERT_TRUE(waitFor([&] { return refresh->data().phase == TriggersLoad::Phase::failed; }, 30000));
    EXPECT_EQ(refresh->data().failure, "The library is locked.");
    EXPECT_TRUE(refresh->bills().empty());
    AppTasks::shared().openLibrary(store); // for the fixture's closing
}

} // namespace
} // namespace qor::test
