// The application's resident memory while a library of 1,000,000 bank lines unlocks: the library
// is set up and filled, locked, then unlocked through the vault session with the main window open
// offscreen, as the lock screen does, and it opens on Home. A side thread samples VmRSS every 2 ms
// from just before the unlock, when the peak mark (VmHWM) is reset, until Home shows its data and
// the pages have settled (3 s within 4 MiB). Reported: the resident bytes before, at the peak and
// settled (also once the heap has handed back what it holds free), each beside one loaded copy of
// the ledger's rows, measured as the resident growth of holding them: the reference. Inside
// dbus-run-session (the vault keeps its history head in the Secret Service):
// With --visited, Calendar and Accounting were visited before the lock, as a person leaves them,
// and load again at the unlock beside Home.
//   dbus-run-session -- bench_unlock_memory [--visited] [lines]
#include "bench/BenchResident.h"

#include "home/HomePage.h"
#include "shell/LibraryRootView.h"
#include "shell/MainWindow.h"
#include "shell/LibraryView.h"
#include "appcore/ShellModel.h"
#include "appearance/AppStyle.h"
#include "theme/Theme.h"
#include "vaultscreens/VaultSessionModel.h"

#include <base/HomeCurrency.h>
#include <books/LedgerAccount.h>
#include <ledger/LedgerTransaction.h>
#include <database/LibraryDatabase.h>
#include <store/ImportStore.h>
#include <store/books/ChartOfAccountsStore.h>
#include <tests/support/KeyringDaemon.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <malloc.h>
#include <stdexcept>
#include <string>

namespace {

using namespace qor;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

const QString password = QStringLiteral("amber lantern meadow elk");

void waitUntil(const std::function<bool()>& done, const char* what,
               std::chrono::minutes limit = std::chrono::minutes(10)) {
    const auto until = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > until) throw std::runtime_error(std::string("waited too long for ") + what);
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

double secondsOf(Clock::duration span) { return std::chrono::duration<double>(span).count(); }

std::string day(int i) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", 2024 + i % 3, i % 12 + 1, i % 28 + 1);
    return text;
}

// Three years of card payments at 900 merchants and a salary now and then, into the checking account.
void fillBankLines(ImportStore& store, int lines) {
    std::int64_t account = 0;
    for (const LedgerAccount& a : store.chart().accounts())
        if (a.code == "1000") account = a.id;
    if (account == 0) throw std::runtime_error("the chart has no checking account");
    store.database().transaction([&](const SQLConnection& c) {
        for (int i = 0; i < lines; ++i) {
            const bool salary = i % 97 == 0;
            c.execute(
                "INSERT INTO bank_imports (account_id, date, description, cents, occurrence, imported_at)\n"
                "VALUES (?1, ?2, ?3, ?4, ?5, 0)",
                {account, day(i),
                 salary ? std::string("Salary Harbour Works") : "Card payment Merchant " + std::to_string(i % 900),
                 std::int64_t(salary ? 250000 : -(100 + i % 7000)), std::int64_t(i)});
        }
    });
}

// What holding one loaded copy of the rows adds to the resident bytes, the heap trimmed either side.
std::size_t oneCopyOfRows(ImportStore& store, std::size_t& count) {
    malloc_trim(0);
    const std::size_t before = bench::residentNow();
    const std::vector<LedgerTransaction> rows = loadLedgerTransactions(store, true);
    malloc_trim(0);
    count = rows.size();
    return bench::residentNow() - before;
}

int run(int lines, const std::vector<ShellPage>& visited) {
    QTemporaryDir work;
    VaultSessionModel session(fs::path(work.path().toStdString()) / "Library");
    session.setUp(password, RecoveryCode::generate(), false);
    waitUntil([&] { return !session.working(); }, "the library's set-up");
    if (session.state() != VaultSessionModel::State::unlocked)
        throw std::runtime_error("the library could not be set up: " + session.message().toStdString());
    const auto filling = Clock::now();
    fillBankLines(*session.library(), lines);
    std::printf("filled %d bank lines in %.1f s\n", lines, secondsOf(Clock::now() - filling));

    MainWindow main(nullptr, LibraryView::Hooks{}, AppCommands::AppActions{});
    main.root()->attach(session);
    main.resize(1280, 860);
    main.show();
    ShellModel& shell = *main.root()->library()->model();
    // The pages visited keep their library parts over the lock, and each loads anew at the unlock.
    for (const ShellPage page : visited) {
        const auto opening = Clock::now();
        shell.setPage(page);
        bench::ResidentSampler quiet;
        waitUntil([&] { return quiet.steadyOver(std::chrono::seconds(2), 4 << 20); }, "a visited page to settle");
        std::printf("visited %s, settled in %.1f s\n", ShellPages::title(page).toStdString().c_str(),
                    secondsOf(Clock::now() - opening));
    }
    shell.setPage(ShellPage::home);

    bool closed = false;
    session.lock(QStringLiteral("command"), [&] { closed = true; });
    waitUntil([&] { return closed; }, "the library to close");
    const auto shown = Clock::now() + std::chrono::milliseconds(1500);
    waitUntil([&] { return Clock::now() > shown; }, "the lock screen");
    if (session.state() != VaultSessionModel::State::locked) throw std::runtime_error("the library is not locked");

    malloc_trim(0);
    const std::size_t before = bench::residentNow();
    bench::resetPeakResident();
    bench::ResidentSampler sampler;
    const auto unlocking = Clock::now();
    session.unlock(password);
    waitUntil([&] { return session.state() == VaultSessionModel::State::unlocked; }, "the unlock");
    const auto unlocked = Clock::now();
    HomePage* home = nullptr;
    waitUntil(
        [&] {
            home = main.findChild<HomePage*>();
            return home && home->isVisible() && home->state() != HomePage::DataState::loading;
        },
        "Home's data");
    if (home->state() != HomePage::DataState::loaded) throw std::runtime_error("Home could not load its data");
    const auto homeLoaded = Clock::now();
    waitUntil([&] { return sampler.steadyOver(std::chrono::seconds(3), 4 << 20); }, "the pages to settle",
              std::chrono::minutes(5));
    sampler.stop();
    const std::size_t hwm = bench::peakResident();
    const auto highest = sampler.highest();
    const std::size_t settled = bench::residentNow();
    malloc_trim(0);
    const std::size_t settledTrimmed = bench::residentNow();

    std::size_t rowCount = 0;
    const std::size_t copy = oneCopyOfRows(*session.library(), rowCount);
    const double reference = static_cast<double>(copy);
    const auto ratio = [&](std::size_t bytes) {
        return (static_cast<double>(bytes) - static_cast<double>(before)) / reference;
    };

    std::printf("\nunlocked in %.1f s, Home's data shown %.1f s after the unlock began\n",
                secondsOf(unlocked - unlocking), secondsOf(homeLoaded - unlocking));
    std::printf("resident over the unlock, MiB every 250 ms:");
    Clock::duration next = Clock::duration::zero();
    for (const auto& sample : sampler.taken())
        if (sample.at >= next) {
            std::printf(" %.0f", bench::mebibytes(sample.bytes));
            next = sample.at + std::chrono::milliseconds(250);
        }
    std::printf("\n\none copy of the ledger's %zu rows holds %.1f MiB (the reference)\n", rowCount,
                bench::mebibytes(copy));
    std::printf("resident before the unlock: %.1f MiB\n", bench::mebibytes(before));
    std::printf("peak (VmHWM): %.1f MiB, %+.1f MiB, ratio %.2f to one copy of the rows\n", bench::mebibytes(hwm),
                bench::mebibytes(hwm - before), ratio(hwm));
    std::printf("peak sampled: %.1f MiB at %.1f s, ratio %.2f\n", bench::mebibytes(highest.bytes),
                secondsOf(highest.at), ratio(highest.bytes));
    std::printf("settled: %.1f MiB, ratio %.2f; with the heap's free memory handed back %.1f MiB, ratio %.2f\n",
                bench::mebibytes(settled), ratio(settled), bench::mebibytes(settledTrimmed), ratio(settledTrimmed));

    closed = false;
    session.lock(QStringLiteral("command"), [&] { closed = true; });
    waitUntil([&] { return closed; }, "the library to close");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    int lines = 1000000;
    std::vector<ShellPage> visited;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--visited") == 0)
            visited = {ShellPage::calendar, ShellPage::accounting};
        else
            lines = std::atoi(argv[i]);
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The main window shows the library only on a computer that can run the models.
    if (qEnvironmentVariableIsEmpty("QOR_TEST_MODELS")) qputenv("QOR_TEST_MODELS", "/nonexistent");
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("QuorrelBench"));
    registerAppFonts();
    AppAppearances::apply(AppAppearance::light);
    HomeCurrency::setCachedCode(std::string("USD"));
    qor::testing::KeyringDaemon keyring;
    keyring.start();
    try {
        return run(lines, visited);
    } catch (const std::exception& error) {
        std::printf("%s\n", error.what());
        return 1;
    }
}
