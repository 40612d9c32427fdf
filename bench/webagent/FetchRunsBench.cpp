// Statement fetching's own costs, offscreen, on a library of 200 sites with 5,000 runs (25 a site,
// three steps each), every site due with an approved recipe and tried today, so that a pass reads
// everything and runs nothing:
//   - one automatic pass (the recipes, hosts and sites, then each site's 20 newest runs, through
//     the library lane, with the due test, start address, recipe and log rules), against the same
//     store reads made directly one after the other;
//   - the page's refresh (the bill links offered, then one read of its data through the library
//     lane), against that read made directly;
//   - the process's CPU while the page's refresh runs idle with its five-second period.
// Each figure is the median of its runs. bench_fetch_runs [--quick]

#include "appcore/AppTasks.h"
#include "bench/BenchLibrary.h"
#include "bench/BenchMedian.h"
#include "fetchruns/TriggersAuto.h"
#include "fetchruns/TriggersNotices.h"
#include "fetchruns/TriggersRefresh.h"

#include <base/StoreTime.h>
#include <fetching/TriggersAutoLog.h>
#include <fetching/TriggersData.h>
#include <store/records/RecipeStore.h>
#include <store/records/TriggerSiteStore.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>

using namespace qor;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int siteCount = 200;
constexpr int runsPerSite = 25;

void fill(ImportStore& store) {
    std::vector<std::string> hosts;
    for (int i = 0; i < siteCount; ++i) {
        const std::string host = "bank" + std::to_string(i) + ".example";
        hosts.push_back(host);
        store.recipes().saveRecipe({host,
                                    "https://" + host + "/statements",
                                    {{"#download", "a", "Kontoauszug herunterladen"}},
                                    {},
                                    std::nullopt});
        const auto site =
            store.triggers().addTriggerSite(TriggerSite::Source::manual, "Sparkasse Nr. " + std::to_string(i), "",
                                            "https://www." + host + "/login", std::nullopt, 1.0);
        for (int r = 0; r < runsPerSite; ++r) {
            const auto run = store.triggers().startTriggerRun(site, "Sparkasse Nr. " + std::to_string(i));
            const double at = secondsSince1970();
            store.triggers().addTriggerStep({at, TriggerStep::Kind::scheduled, TriggersAutoLog::openingDetail,
                                             "Started by the schedule", std::nullopt, std::nullopt},
                                            run);
            store.triggers().addTriggerStep(
                {at, TriggerStep::Kind::navigation, host + "/login", "Loaded", std::nullopt, std::nullopt}, run);
            store.triggers().addTriggerStep(
                {at, TriggerStep::Kind::scheduled, "Failed", "Step 1 didn't match", std::nullopt, std::nullopt}, run);
        }
    }
    store.recipes().approveHosts(hosts);
}

void readAlone(ImportStore& store) {
    volatile std::size_t kept = store.recipes().fetchRecipes().size() + store.recipes().fetchHosts().size();
    for (const TriggerSite& site : store.triggers().triggerSites())
        kept = kept + store.triggers().triggerRuns(site.id, 20).size();
    (void)kept;
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const int runs = quick ? 3 : 15;

    BenchLibrary bench("fetchruns");
    fill(*bench.store);
    auto shared = std::shared_ptr<ImportStore>(bench.store.get(), [](ImportStore*) {});
    AppTasks::shared().openLibrary(shared);

    TriggersNotices notices(AppTasks::shared(), QDBusConnection::sessionBus());
    TriggersAuto automatic(AppTasks::shared(), notices);
    automatic.timing.pass = std::chrono::hours(1);
    QEventLoop waiting;
    QObject::connect(&automatic, &TriggersAuto::passFinished, &waiting, &QEventLoop::quit);
    std::vector<double> passes, reads;
    for (int run = 0; run <= runs; ++run) {
        auto start = Clock::now();
        automatic.follow(true);
        waiting.exec();
        if (run > 0) passes.push_back(millisecondsSince(start));
        automatic.follow(false);
        start = Clock::now();
        readAlone(*bench.store);
        if (run > 0) reads.push_back(millisecondsSince(start));
    }
    const double pass = median(passes), read = median(reads);
    std::printf("one automatic pass, %d sites and %d runs: %.1f ms; the same store reads alone: %.1f ms; ratio %.2f\n",
                siteCount, siteCount * runsPerSite, pass, read, read > 0 ? pass / read : 0);

    TriggersRefresh refresh(AppTasks::shared());
    QObject::connect(&refresh, &TriggersRefresh::dataChanged, &waiting, &QEventLoop::quit);
    std::vector<double> reloads, loads;
    for (int run = 0; run <= runs; ++run) {
        auto start = Clock::now();
        refresh.reload();
        waiting.exec();
        if (run > 0) reloads.push_back(millisecondsSince(start));
        start = Clock::now();
        volatile std::size_t sites = TriggersData::load(bench.store->triggers()).sites.size();
        (void)sites;
        if (run > 0) loads.push_back(millisecondsSince(start));
    }
    const double reload = median(reloads), load = median(loads);
    std::printf("page refresh, %d sites: %.1f ms; one read of its data alone: %.1f ms; ratio %.2f\n", siteCount, reload,
                load, load > 0 ? reload / load : 0);

    // Idle with the page open: the refresh's periodic reads and nothing else.
    const int idleSeconds = quick ? 10 : 60;
    refresh.start();
    const double cpuBefore = cpuSeconds();
    const auto wallBefore = Clock::now();
    QTimer::singleShot(idleSeconds * 1000, &waiting, &QEventLoop::quit);
    QObject::disconnect(&refresh, &TriggersRefresh::dataChanged, &waiting, &QEventLoop::quit);
    waiting.exec();
    const double cpu = cpuSeconds() - cpuBefore, wall = millisecondsSince(wallBefore) / 1000;
    refresh.stop();
    std::printf("idle with the page's refresh running, %d s: %.2f s of CPU, %.2f%% of one core (%.1f ms per "
                "five-second read)\n",
                idleSeconds, cpu, 100 * cpu / wall, 1000 * cpu / (wall / 5));

    AppTasks::shared().closeLibrary();
    QEventLoop closing;
    QObject::connect(&AppTasks::shared(), &AppTasks::libraryClosed, &closing, &QEventLoop::quit);
    closing.exec();
    return 0;
}
