// The vault screens' timings: unlock to the first painted library window with 1,000 and 100,000
// custody events, against the password derivation alone; lock to the painted unlock screen; lock
// to the closed store while the library's worker is in the middle of a step; and, for a library of
// 1,000 documents of 1 MiB, the time from a cancel, a lock or quitting to the end of a backup part
// of the way through its archive, and from a lock or quitting to the end of a restore while it
// unpacks, against the whole backup. Runs inside dbus-run-session (it starts its own keyring
// daemon) on the offscreen platform.

#include "appcore/AppTasks.h"
#include "shell/CommandPalette.h"
#include "shell/LibraryRootView.h"
#include "shell/LibraryView.h"
#include "vaultscreens/UnlockView.h"
#include "vaultscreens/VaultSessionModel.h"

#include <opening/Library.h>
#include <database/SealedFile.h>
#include <store/ImportStore.h>
#include <store/documents/DocumentStore.h>
#include <testing/StorageTestSupport.h>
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
#include <fstream>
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

// A library of 1,000 documents of 1 MiB each, unlocked, and where its backups go.
struct BackupBench {
    QTemporaryDir dir;
    fs::path folder = fs::path(dir.path().toStdString()) / "Library";
    fs::path backup = fs::path(dir.path().toStdString()) / "Backups" / "Quorrel Library.aar";
    RecoveryCode code = RecoveryCode::generate();
    std::unique_ptr<VaultSessionModel> session;

    BackupBench() {
        session = std::make_unique<VaultSessionModel>(folder);
        session->setUp(password, code, false);
        waitUntil([&] { return !session->working(); });
        const SymmetricKey files = VaultFile::filesKey(VaultFile::read(folder)->open(code));
        const fs::path source = fs::path(dir.path().toStdString()) / "source.pdf";
        for (int n = 0; n < 1000; ++n) {
            const std::string data = test::randomBytes(1u << 20, std::uint64_t(n));
            std::ofstream(source, std::ios::binary) << data;
            const std::string stem = test::sha256Hex(data);
            SealedFile::write(source, session->library()->sealedFileURL(stem), stem, files);
            session->library()->documents().addDocument(stem, "Beleg " + std::to_string(n) + ".pdf",
                                                        std::int64_t(data.size()), "saved", "bench", {});
        }
        fs::remove(source);
        fs::create_directories(backup.parent_path());
    }
    void unlocked() {
        if (session->state() == VaultSessionModel::State::unlocked) return;
        session->unlock(password);
        waitUntil([&] { return !session->working(); });
    }
    // Once the archive beside the destination holds this much.
    bool written(std::uintmax_t bytes) const {
        for (const auto& entry : fs::directory_iterator(backup.parent_path())) {
            if (entry.path().filename().string().rfind("." + backup.filename().string() + "-", 0) != 0) continue;
            std::error_code error;
            return fs::file_size(entry.path() / backup.filename(), error) >= bytes && !error;
        }
        return false;
    }
};

// Made on first use and gone before the application object.
std::unique_ptr<BackupBench> backupMade;

BackupBench& backupBench() {
    if (!backupMade) backupMade = std::make_unique<BackupBench>();
    return *backupMade;
}

void spinUntil(const std::function<bool()>& done) {
    while (!done()) QApplication::processEvents();
}

// The whole backup of the library, for reference.
void BM_BackupWhole(benchmark::State& state) {
    BackupBench& b = backupBench();
    for (auto _ : state) {
        b.unlocked();
        fs::remove(b.backup);
        QElapsedTimer clock;
        clock.start();
        b.session->writeBackup(QString::fromStdString(b.backup.string()));
        waitUntil([&] { return !b.session->backingUp(); });
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        if (b.session->noticeTitle() != QStringLiteral("Backup Saved")) state.SkipWithError("the backup failed");
    }
}

// From the stop (0 cancel, 1 lock, 2 quit) to the backup's end, once 64 MiB of its archive are written.
void BM_BackupStop(benchmark::State& state) {
    BackupBench& b = backupBench();
    for (auto _ : state) {
        b.unlocked();
        b.session->writeBackup(QString::fromStdString(b.backup.string()));
        spinUntil([&] { return b.written(64u << 20); });
        QElapsedTimer clock;
        clock.start();
        bool closed = state.range(0) != 1;
        if (state.range(0) == 0) b.session->cancelBackup();
        if (state.range(0) == 1) b.session->lock(QStringLiteral("command"), [&] { closed = true; });
        if (state.range(0) == 2) b.session->stopForQuit();
        spinUntil([&] { return !b.session->backingUp() && closed; });
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
    }
}

// From the stop (1 lock, 2 quit) to the restore's end, once it is unpacking.
void BM_RestoreStop(benchmark::State& state) {
    BackupBench& b = backupBench();
    for (auto _ : state) {
        b.unlocked();
        if (!fs::exists(b.backup)) {
            b.session->writeBackup(QString::fromStdString(b.backup.string()));
            waitUntil([&] { return !b.session->backingUp(); });
        }
        b.session->setRestoreArchive(QString::fromStdString(b.backup.string()));
        b.session->restore(QString::fromStdString(b.code.text()));
        spinUntil([&] {
            for (const auto& entry : fs::directory_iterator(b.folder.parent_path()))
                if (entry.path().filename().string().rfind(Library::restorePrefix, 0) == 0) return true;
            return false;
        });
        QElapsedTimer clock;
        clock.start();
        bool closed = state.range(0) != 1;
        if (state.range(0) == 1) b.session->lock(QStringLiteral("command"), [&] { closed = true; });
        if (state.range(0) == 2) b.session->stopForQuit();
        spinUntil([&] { return !b.session->working() && closed; });
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        b.session->setRestoreArchive({});
    }
}

BENCHMARK(BM_PasswordDerivation)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UnlockToFirstPaint)->Arg(1000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LockToUnlockScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LockToClosedStore)->Arg(0)->Arg(200)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BackupWhole)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BackupStop)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RestoreStop)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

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
    backupMade.reset();
    return 0;
}
