// The Fetch Statements page over a library of 200 sites (half of them due) and 1,000 runs, offscreen:
//   - one refresh of the shown page (the read on the library lane, the rows worked out, the tabs
//     filled and painted) against TriggersData::load alone on the same store;
//   - the process's CPU time while the page stays shown and untouched (its 5-second passes
//     included) against the same wait with an empty window.
// Each timing is the median of its runs. bench_fetch_page [--quick]

#include "appcore/AppTasks.h"
#include "appearance/AppStyle.h"
#include "bench/BenchLibrary.h"
#include "bench/BenchMedian.h"
#include "fetchpage/TriggersPage.h"

#include <fetching/TriggersData.h>
#include <store/records/RecipeStore.h>
#include <store/records/TriggerSiteStore.h>

#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QImage>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <ctime>

using namespace qor;

namespace {

using Clock = std::chrono::steady_clock;

double cpuSeconds() {
    timespec spent{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &spent);
    return static_cast<double>(spent.tv_sec) + static_cast<double>(spent.tv_nsec) / 1e9;
}

void paint(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    widget.render(&image);
}

// Waits in the event loop for the page's next data, at most a minute.
void waitForData(TriggersPage& page) {
    QEventLoop loop;
    const auto connection = QObject::connect(&page, &TriggersPage::dataShown, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(connection);
}

// The CPU share of the process over a wait of the event loop.
double idleShare(int milliseconds) {
    const double cpu = cpuSeconds();
    const auto start = Clock::now();
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    return (cpuSeconds() - cpu) / (millisecondsSince(start) / 1000);
}

void fill(ImportStore& store) {
    const double now = static_cast<double>(QDateTime::currentSecsSinceEpoch());
    for (int i = 0; i < 200; ++i) {
        const std::string host = "bank" + std::to_string(i) + ".example";
        const auto source = i % 3 == 0   ? TriggerSite::Source::email
                            : i % 3 == 1 ? TriggerSite::Source::schedule
                                         : TriggerSite::Source::manual;
        const std::int64_t site = store.triggers().addTriggerSite(
            source, "Bank " + std::to_string(i), "Girokonto", "https://" + host + "/statements",
            source == TriggerSite::Source::schedule ? std::optional<std::int64_t>(i % 28 + 1) : std::nullopt,
            now - 90 * 86400);
        for (int r = 0; r < 5; ++r) {
            const std::int64_t run = store.triggers().startTriggerRun(site, "Bank " + std::to_string(i));
            store.triggers().addTriggerStep(
                {now - r * 86400, TriggerStep::Kind::scheduled, "Automatic run", "", {}, {}}, run);
            store.triggers().addTriggerStep(
                {now - r * 86400, TriggerStep::Kind::navigation, host + "/login", "Opened", {}, {}}, run);
            // Half of the sites saved a statement once: those are no longer due.
            if (i % 2 == 0 && r == 4)
                store.triggers().addTriggerStep({now - r * 86400,
                                                 TriggerStep::Kind::download,
                                                 "Auszug.pdf",
                                                 "Saved",
                                                 std::string(64, 'a' + static_cast<char>(i % 6)),
                                                 {}},
                                                run);
            store.triggers().addTriggerStep(
                {now - r * 86400, TriggerStep::Kind::scheduled, r == 0 ? "Failed" : "Fetched", "", {}, {}}, run);
        }
    }
    std::vector<std::string> hosts;
    for (int i = 0; i < 40; ++i) hosts.push_back("approved" + std::to_string(i) + ".example");
    store.recipes().approveHosts(hosts);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppAppearances::apply(AppAppearance::light);
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const int runs = quick ? 5 : 25;
    const int idleMs = quick ? 11000 : 31000;

    BenchLibrary library("fetch-page");
    fill(*library.store);
    std::shared_ptr<ImportStore> store(library.store.release());
    AppTasks::shared().openLibrary(store);

    std::vector<double> alone;
    volatile std::size_t sink = 0;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        const TriggersData data = TriggersData::load(store->triggers());
        alone.push_back(millisecondsSince(start));
        sink = sink + data.sites.size();
    }

    QWidget window;
    window.resize(1100, 900);
    TriggersPage::Inputs inputs;
    auto* page = new TriggersPage(AppTasks::shared(), inputs, &window);
    page->resize(window.size());
    window.show();
    waitForData(*page);
    paint(window);
    std::vector<double> refreshed;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        page->reload();
        waitForData(*page);
        paint(window);
        refreshed.push_back(millisecondsSince(start));
    }
    const double refresh = median(refreshed), read = median(alone);
    std::printf("page refresh at 200 sites and 1,000 runs (read, rows, tabs, paint): %.2f ms; "
                "TriggersData::load alone: %.2f ms; ratio %.2f\n",
                refresh, read, read > 0 ? refresh / read : 0);

    const double shown = idleShare(idleMs);
    window.hide();
    delete page;
    QWidget empty;
    empty.resize(1100, 900);
    empty.show();
    const double bare = idleShare(idleMs);
    std::printf("CPU while idle over %.0f s: page shown %.3f%% of one core; empty window %.3f%%; ratio %.1f\n",
                idleMs / 1000.0, shown * 100, bare * 100, bare > 0 ? shown / bare : 0);
    AppTasks::shared().finishLibraryWork();
    return 0;
}
