// The vault screens' timings: unlock to the first painted library window with 1,000 and 100,000
// custody events, against the password derivation alone; lock to the painted unlock screen; and
// lock to the closed store while the library's worker is in the middle of a step. Runs inside
// dbus-run-session (it starts its own keyring daemon) on the offscreen platform.

#include "appcore/AppTasks.h"
#include "shell/CommandPalette.h"
#include "shell/LibraryRootView.h"
#include "shell/LibraryView.h"
#include "vaultscreens/UnlockView.h"
#include "vaultscreens/VaultSessionModel.h"

#include <store/ImportStore.h>
#include <store/documents/DocumentStore.h>
#include <tests/support/KeyringDaemon.h>
#include <vault/VaultFile.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

namespace {

using namespace qor;
namespace fs = std::filesystem;

const QString password = QStringLiteral("amber lantern meadow elk");

// Notes the first paint of the watched widget after each arming.
class PaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return QObject::eventFilter(watched, event);
    }
};

void waitUntil(const std::function<bool()>& done) {
    while (!done()) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// One library with events custody events beside the "vault_created" one, locked, on screen.
struct Bench {
    QTemporaryDir dir;
    std::unique_ptr<VaultSessionModel> session;
    std::unique_ptr<LibraryRootView> root;
    PaintWatch libraryPaint, unlockPaint;

    explicit Bench(int events) {
        session = std::make_unique<VaultSessionModel>(fs::path(dir.path().toStdString()) / "Library");
        session->setUp(password, RecoveryCode::generate(), false);
        waitUntil([&] { return !session->working(); });
        std::vector<CustodyEvent> batch;
        for (int i = 0; i < events; ++i)
            batch.push_back(
                {"document_added", std::nullopt, {{"name", "Rechnung " + std::to_string(i) + ".pdf"}}, std::nullopt});
        session->library()->appendCustody(batch);
        root = std::make_unique<LibraryRootView>(std::make_shared<PaletteStore>(), LibraryView::Hooks{});
        root->attach(*session);
        root->resize(1280, 860);
        root->show();
        root->library()->installEventFilter(&libraryPaint);
        root->unlockView()->installEventFilter(&unlockPaint);
        lock();
    }
    void lock() {
        bool closed = false;
        session->lock(QStringLiteral("command"), [&] { closed = true; });
        waitUntil([&] { return closed; });
    }
};

// Made on first use and gone before the application object.
std::map<int, std::unique_ptr<Bench>> made;

Bench& bench(int events) {
    auto& one = made[events];
    if (!one) one = std::make_unique<Bench>(events);
    return *one;
}

void BM_PasswordDerivation(benchmark::State& state) {
    Bench& b = bench(1000);
    const VaultFile vault = *VaultFile::read(b.session->root());
    for (auto _ : state) benchmark::DoNotOptimize(vault.open(password.toStdString()));
}

void BM_UnlockToFirstPaint(benchmark::State& state) {
    Bench& b = bench(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        b.libraryPaint.painted = false;
        QElapsedTimer clock;
        clock.start();
        b.session->unlock(password);
        waitUntil([&] { return b.libraryPaint.painted; });
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        if (!b.session->custodyProblem().isEmpty()) state.SkipWithError("the custody check found a problem");
        b.lock();
    }
}

void BM_LockToUnlockScreen(benchmark::State& state) {
    Bench& b = bench(1000);
    for (auto _ : state) {
        b.session->unlock(password);
        waitUntil([&] { return b.session->state() == VaultSessionModel::State::unlocked && !b.session->working(); });
        b.unlockPaint.painted = false;
        QElapsedTimer clock;
        clock.start();
        bool closed = false;
        b.session->lock(QStringLiteral("command"), [&] { closed = true; });
        waitUntil([&] { return b.unlockPaint.painted; });
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        waitUntil([&] { return closed; });
    }
}

// The worker is busy with a step of stepMilliseconds when the lock comes: the store closes once
// that step has ended.
void BM_LockToClosedStore(benchmark::State& state) {
    Bench& b = bench(1000);
    const auto step = std::chrono::milliseconds(state.range(0));
    QObject owner;
    for (auto _ : state) {
        b.session->unlock(password);
        waitUntil([&] { return b.session->state() == VaultSessionModel::State::unlocked && !b.session->working(); });
        std::atomic<bool> started = false;
        if (step.count() > 0) {
            AppTasks::shared().library(
                &owner,
                [&started, step](ImportStore& store) {
                    started = true;
                    std::this_thread::sleep_for(step);
                    return store.documents().counts().queued;
                },
                [](const Outcome<std::int64_t>&) {});
            while (!started) std::this_thread::yield();
        }
        QElapsedTimer clock;
        clock.start();
        bool closed = false;
        b.session->lock(QStringLiteral("command"), [&] { closed = true; });
        waitUntil([&] { return closed; });
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
    }
}

BENCHMARK(BM_PasswordDerivation)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UnlockToFirstPaint)->Arg(1000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LockToUnlockScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LockToClosedStore)->Arg(0)->Arg(200)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // The library window shows only on a computer counted as supported.
    qputenv("QOR_TEST_MODELS", "/nonexistent");
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("QuorrelBench"));
    qor::testing::KeyringDaemon keyring;
    keyring.start();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    made.clear();
    return 0;
}
