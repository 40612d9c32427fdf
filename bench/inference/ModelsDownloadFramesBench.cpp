// The AI Models pane and the models banner while the download agent fetches a multi-gigabyte pack
// from nginx on 127.0.0.1, as the application follows it: the GUI frame time (taking what arrived,
// laying out and painting both, one frame every 16 ms) during the download and during the check
// that follows it, against the same window idle in the same run; then the forced check of the
// downloaded file against `sha256sum` of the same file. Offscreen, run by hand:
//   bench_models_download_frames [GiB]

// Before any Qt header: the catalog's records name fields "slots", which Qt's keyword macro eats.
#include <QorInference/ModelCatalog.h>
#include <QorInference/ModelStore.h>
#include <QorInference/ModelVerifier.h>

#include "models/ModelsBanner.h"
#include "models/ModelsModel.h"
#include "models/ModelsSettingsView.h"

#include "bench/BenchMedian.h"

#include <tests/support/NginxServer.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace qor;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto frameGap = std::chrono::milliseconds(16);
const std::string pack = "qwen3-reranker-600m";

double percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(share * static_cast<double>(values.size())))];
}

double frame(QWidget& window) {
    QElapsedTimer timer;
    timer.start();
    QApplication::processEvents();
    window.repaint();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

std::string shell(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, pipe)) output += line;
        ::pclose(pipe);
    }
    return output;
}

// The one pack fetched by the real store and agent; every other pack of the mode counts as here.
class BenchFiles final : public ModelFilesBackend {
public:
    explicit BenchFiles(ModelStore store) : store(std::move(store)) {}
    std::vector<std::string> missing(const std::vector<std::string>&) const override {
        return store.missingPacks({pack});
    }
    std::int64_t availableSpace() const override { return store.availableCapacity(); }
    std::int64_t downloadSize(const std::vector<std::string>&, std::stop_token stop) const override {
        return store.downloadSize({pack}, std::move(stop));
    }
    void download(const std::vector<std::string>&, const DownloadProgress& progress,
                  std::stop_token stop) const override {
        store.ensure({pack}, progress, std::move(stop));
    }
    void remove(const std::vector<std::string>&) const override { store.remove({pack}); }
    std::vector<std::string> damagedPacks(const std::vector<std::string>&) const override {
        return ModelVerifier::verify(store, {pack});
    }
    fs::path folder() const override { return store.directory; }

    ModelStore store;
};

void report(const char* phase, const std::vector<double>& frames, double idleMedian) {
    std::printf("  %-22s %5zu frames: median %.2f ms, p99 %.2f ms, worst %.2f ms | ratio to idle %.2f\n", phase,
                frames.size(), median(frames), percentile(frames, 0.99), percentile(frames, 1.0),
                idleMedian > 0 ? median(frames) / idleMedian : 0.0);
}

} // namespace

int main(int argc, char** argv) {
    const std::int64_t gibibytes = argc > 1 ? std::atoll(argv[1]) : 4;
    std::string pattern = (fs::temp_directory_path() / "qor-models-frames-XXXXXX").string();
    const fs::path root = ::mkdtemp(pattern.data());
    // Settings and the verifier's cache go to a home of the bench's own.
    ::setenv("HOME", root.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // A sparse file: nginx serves its holes as zeros, and the agent writes every byte of it.
    const std::string file = ModelCatalog::files({pack}).front();
    fs::create_directories(root / "served");
    fs::create_directories(root / "models");
    {
        std::ofstream(root / "served" / file, std::ios::binary);
        fs::resize_file(root / "served" / file, static_cast<std::uintmax_t>(gibibytes) << 30);
    }
    const std::string digest = shell("sha256sum " + (root / "served" / file).string()).substr(0, 64);
    testing::NginxServer server(root / "served");

    ModelStore store;
    store.directory = root / "models";
    store.modelsURL.reset();
    store.teamIdentifier = "TEAM123";
    store.packsURL = server.url();
    store.agentProgram = QOR_ASSETS_PROGRAM;
    store.digests = {{file, digest}};
    ModelsModel model(std::make_shared<BenchFiles>(store));

    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->addWidget(new ModelsBanner(model, &window));
    column->addWidget(new ModelsSettingsView(model, &window), 1);
    window.resize(760, 720);
    window.show();

    std::vector<double> idle;
    for (int f = 0; f < 300; ++f) {
        const auto start = Clock::now();
        idle.push_back(frame(window));
        std::this_thread::sleep_until(start + frameGap);
    }

    bool done = false;
    model.loadSize([&] { model.download({}, [&] { done = true; }); });
    std::vector<double> downloading, checking;
    Clock::time_point checkStarted{}, checkEnded{};
    const auto started = Clock::now();
    while (!done) {
        const auto start = Clock::now();
        const double took = frame(window);
        if (model.checking()) {
            if (checkStarted == Clock::time_point{}) checkStarted = start;
            checking.push_back(took);
        } else if (checkStarted == Clock::time_point{}) {
            downloading.push_back(took);
        } else if (checkEnded == Clock::time_point{}) {
            checkEnded = start;
        }
        std::this_thread::sleep_until(start + frameGap);
    }
    if (checkEnded == Clock::time_point{}) checkEnded = Clock::now();
    const double total = std::chrono::duration<double>(Clock::now() - started).count();
    if (!model.ready()) {
        std::printf("the download did not end ready: %s\n",
                    model.problem().value_or(QStringLiteral("no problem shown")).toUtf8().constData());
        fs::remove_all(root);
        return 1;
    }

    const double idleMedian = median(idle);
    std::printf("AI Models pane and banner, %lld GiB pack fetched by the agent in %.1f s:\n",
                static_cast<long long>(gibibytes), total);
    report("idle (reference)", idle, idleMedian);
    report("during the download", downloading, idleMedian);
    report("during the check", checking, idleMedian);

    // The forced check of the files just downloaded, as the pane's Check Again does on new files,
    // against sha256sum of the same file; the page cache holds it for both.
    const double bytes = static_cast<double>(gibibytes) * (1 << 30) / 1e6;
    const fs::path downloaded = root / "models" / file;
    std::vector<double> checks, sums;
    for (int run = 0; run < 3; ++run) {
        // A new change time makes the verifier's cache miss, so the file is hashed again.
        fs::permissions(downloaded, fs::perms::owner_read | fs::perms::owner_write);
        bool checked = false;
        QElapsedTimer timer;
        timer.start();
        model.check(true, [&] { checked = true; });
        while (!checked) QApplication::processEvents(QEventLoop::AllEvents, 5);
        checks.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        const auto sumStarted = Clock::now();
        shell("sha256sum " + downloaded.string());
        sums.push_back(std::chrono::duration<double>(Clock::now() - sumStarted).count());
    }
    const double check = median(checks), sum = median(sums);
    std::printf("forced check of %lld GiB: %.2f s (%.0f MB/s) | sha256sum %.2f s (%.0f MB/s) | ratio %.2f\n",
                static_cast<long long>(gibibytes), check, bytes / check, sum, bytes / sum, sum / check);
    fs::remove_all(root);
    return 0;
}
