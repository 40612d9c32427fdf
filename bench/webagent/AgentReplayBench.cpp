// The web agent in the real browser (headless) on the demo bank: a three-step recipe replayed
// (three statements downloaded by clicks the agent finds), against the same three statements
// fetched by loading the pages plainly in the same browser; then the memory of one site's browser
// on the statements page against one showing an empty page. Wall time and CPU of the application
// and the browser's process group; medians of five. Run under dbus-run-session; as root the
// browser needs its sandbox off (QOR_BENCH_NO_SANDBOX=1).

#include "appcore/AppTasks.h"
#include "browser/SessionAgent.h"
#include "mail/StagingFolders.h"

#include "bench/BenchMedian.h"

#include <database/LibraryDatabase.h>
#include <store/ImportStore.h>
#include <store/records/RecipeStore.h>

#include <QApplication>
#include <QElapsedTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace qor;

namespace {

// Entries of /proc that stand for a process are named by their pid, so "1234" passes while "self"
// and "sys" are skipped.
bool isProcess(const fs::path& entry) {
    const std::string name = entry.filename().string();
    return !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
}

// CPU seconds of every process in the group, from /proc.
double groupCPU(pid_t group) {
    double ticks = 0;
    std::error_code error;
    // A process can exit between being listed and being read. Its stat then yields no text, the
    // search for the parenthesis fails and the entry is skipped. CPU time of processes already
    // gone is therefore not in the sum.
    for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        if (!isProcess(it->path())) continue;
        std::ifstream in(it->path() / "stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The command name stands in parentheses and may itself hold spaces or parentheses, so the
        // fields are counted from the last closing one.
        const auto close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(text.substr(close + 2));
        std::string skip;
        long pgrp = 0;
        unsigned long utime = 0, stime = 0;
        // The fields after the name are state, parent pid and process group.
        fields >> skip >> skip >> pgrp;
        // Skips session through cmajflt, which leaves the stream at utime and stime.
        for (int i = 0; i < 8; ++i) fields >> skip;
        fields >> utime >> stime;
        if (pgrp == group) ticks += static_cast<double>(utime + stime);
    }
    // The kernel counts in clock ticks: 250 ticks at 100 per second are 2.5 seconds.
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Proportional set size of the group in MB.
double groupPSS(pid_t group) {
    // PSS divides each shared page among the processes mapping it, so adding up the group does not
    // count shared browser memory once per process.
    double kb = 0;
    std::error_code error;
    for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        if (!isProcess(it->path())) continue;
        std::ifstream stat(it->path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const auto close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(text.substr(close + 2));
        std::string skip;
        long pgrp = 0;
        fields >> skip >> skip >> pgrp;
        if (pgrp != group) continue;
        // A rollup that cannot be opened gives no lines and adds nothing.
        std::ifstream rollup(it->path() / "smaps_rollup");
        // The colon in the prefix keeps out lines such as "Pss_Anon:". The number parser skips the
        // leading blanks and stops before the unit.
        for (std::string line; std::getline(rollup, line);)
            if (line.starts_with("Pss:")) kb += std::stod(line.substr(4));
    }
    return kb / 1024;
}

// Runs the event loop until the condition holds or the time is up.
bool waitFor(const std::function<bool()>& condition, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds returns true without
    // running any events. The 5 ms cap bounds one round of event handling, after which both are
    // checked again.
    while (!condition()) {
        if (timer.elapsed() > milliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void pause(int milliseconds) {
    // A condition that never holds uses up the whole time while events still run.
    waitFor([] { return false; }, milliseconds);
}

// User plus system time of this process with all its threads. The browser's processes are not in
// RUSAGE_SELF, so callers add groupCPU.
double ownCPU() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One entry per counted round, both in milliseconds.
struct Figure {
    std::vector<double> wall, cpu;
};

BrowserLaunch launch() {
    BrowserLaunch l;
    l.headless = true;
    // Setting the variable to any value, even an empty one, turns the sandbox off.
    l.sandbox = !std::getenv("QOR_BENCH_NO_SANDBOX");
    return l;
}

} // namespace

int main(int argc, char** argv) {
    // Must precede the QApplication, which picks its platform plugin when constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    char folder[] = "/tmp/qor-bench-agent-XXXXXX";
    // mkdtemp writes the final name into the array itself, so it has to be a writable buffer and
    // not a literal.
    if (!::mkdtemp(folder)) return 1;
    ::setenv("XDG_DATA_HOME", folder, 1);
    QApplication app(argc, argv);
    fs::create_directories(fs::path(folder) / "library" / "Files");
    auto database = std::make_shared<LibraryDatabase>(fs::path(folder) / "library" / "library.db", DatabaseKey(32, 7));
    auto store = std::make_shared<ImportStore>(database, fs::path(folder) / "library" / "Files", SymmetricKey{});
    AppTasks::shared().openLibrary(store);
    store->recipes().approveHosts({"harborline.bank"});
    AgentRecipe recipe{"harborline.bank", "quorrel-demo://harborline.bank/statements", {}, {"harborline.bank"}, {}};
    // nth-child counts from 1, so the steps point at the links in table rows 1, 2 and 3.
    for (int row = 1; row <= 3; ++row)
        recipe.steps.push_back({"#statements tr:nth-child(" + std::to_string(row) + ") a", "a", "Download statement"});

    auto bank = std::make_shared<AgentDemoBank>(AgentDemoBank::Options{}, false);
    // Signed in from the start, because the recipe has only download steps and none for a login.
    bank->signedIn = bank->verified = true;
    AgentSessionHooks hooks;
    hooks.bank = bank;
    // Downloads are thrown away instead of imported, which keeps import work out of the timings.
    hooks.importFiles = [](const std::vector<fs::path>& files) { discardStagedFiles(files); };
    AgentSession session("Demo Bank", std::nullopt, demoBankStart(), hooks, launch());
    SessionAgent agent(session);
    // Used as a process group id: groupCPU and groupPSS compare it with the group field of each
    // process.
    const pid_t group = session.browserProcess();
    if (!waitFor([&] { return session.address.endsWith("/statements") && !session.loading; }, 30000)) return 2;
    waitFor([&] { return agent.runner.allow().allows(std::optional<std::string>("harborline.bank")); }, 5000);

    Figure replay, plain;
    // Six rounds with the first left out give the five values behind each median.
    for (int round = 0; round < 6; ++round) {
        const bool counted = round > 0; // the first round warms the browser
        {
            const auto start = std::chrono::steady_clock::now();
            const double cpu = ownCPU() + groupCPU(group);
            // The download counter runs on across rounds, so each part measures from its own
            // starting value.
            const int before = session.downloadCount;
            agent.runner.startReplay(recipe);
            waitFor(
                [&] {
                    // Both parts are needed: the phase alone could be read before the replay is
                    // under way, and the count alone could be reached while the runner is still
                    // finishing.
                    return agent.runner.phase().kind != AgentRunner::Phase::Case::running &&
                           session.downloadCount >= before + 3;
                },
                60000);
            // Another outcome is only reported; the round's figures are still kept.
            if (agent.runner.phase().message != "Downloaded.")
                std::fprintf(stderr, "replay: %s\n", agent.runner.phase().message.c_str());
            if (counted) {
                replay.wall.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
                replay.cpu.push_back((ownCPU() + groupCPU(group) - cpu) * 1000);
            }
        }
        {
            const auto start = std::chrono::steady_clock::now();
            const double cpu = ownCPU() + groupCPU(group);
            const int before = session.downloadCount;
            // The session is on the statements page already: this load counts once the session
            // has logged its new document.
            const std::size_t steps = session.steps.size();
            session.load(QUrl("quorrel-demo://harborline.bank/statements"));
            waitFor(
                [&] {
                    // Starting at the old size ignores navigations logged earlier. Once a new one
                    // is found, the loading flag decides.
                    for (std::size_t i = steps; i < session.steps.size(); ++i)
                        if (session.steps[i].kind == TriggerStep::Kind::navigation) return !session.loading;
                    // No new navigation yet, so the wait goes on even if the session is not
                    // loading.
                    return false;
                },
                30000);
            for (int i = 0; i < 3; ++i) {
                session.load(QUrl(QString("quorrel-demo://harborline.bank/statement.pdf?month=%1")
                                      .arg(QString::fromStdString(statementMonths()[i].month))));
                // Each statement must arrive before the next load starts. If the first replay
                // brought the counter from 0 to 3, these waits end at 4, 5 and 6.
                waitFor([&] { return session.downloadCount >= before + i + 1; }, 30000);
            }
            if (counted) {
                plain.wall.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
                plain.cpu.push_back((ownCPU() + groupCPU(group) - cpu) * 1000);
            }
        }
    }
    std::printf("three-step replay: %.0f ms wall, %.0f ms CPU\n", median(replay.wall), median(replay.cpu));
    std::printf("plain loads:       %.0f ms wall, %.0f ms CPU\n", median(plain.wall), median(plain.cpu));
    // Ratios of the medians, not medians of per-round ratios: 300 ms against 200 ms prints 1.50x.
    std::printf("ratio: %.2fx wall, %.2fx CPU\n", median(replay.wall) / median(plain.wall),
                median(replay.cpu) / median(plain.cpu));

    // The last plain load was a PDF, so the statements page is opened again and given time to
    // settle before its memory is read.
    session.load(QUrl("quorrel-demo://harborline.bank/statements"));
    pause(3000);
    const double bankMB = groupPSS(group);
    AgentSessionHooks emptyHooks;
    // A second session with its own browser process, started with the same launch options so that
    // the page is what differs.
    AgentSession empty("Empty", std::nullopt, QUrl("data:text/html,"), emptyHooks, launch());
    pause(5000);
    const double emptyMB = groupPSS(empty.browserProcess());
    std::printf("one site's browser on the statements page: %.0f MB PSS; on an empty page: %.0f MB (%.2fx)\n", bankMB,
                emptyMB, bankMB / emptyMB);
    empty.close();
    session.close();
    bool closed = false;
    // Connected before closeLibrary so that the signal cannot be missed.
    QObject::connect(&AppTasks::shared(), &AppTasks::libraryClosed, [&] { closed = true; });
    AppTasks::shared().closeLibrary();
    // The folder holds the open database, so its removal waits for the close, for at most 5
    // seconds.
    waitFor([&] { return closed; }, 5000);
    fs::remove_all(folder);
    return 0;
}
