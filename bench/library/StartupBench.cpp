// A fresh start: bench_startup starts the application with no library and no model files, on a
// computer counted as able to run the models (so it opens on the set-up screen), and an empty Qt
// window of the main window's size the same way, in turns, each on a home and XDG folders of its own
// that start empty, and reports for each the milliseconds from the fork to the first painted frame
// and the resident memory and threads 6 s after the fork, with each start's ratio to the empty window
// started right after it. One start of each warms the file cache first. Run it on an X display with
// a window manager, inside dbus-run-session, pinned with taskset: the programs it starts keep its
// cores. Arguments: the number of starts of each (3), and another build of the application to start
// in place of this one.
#include "bench/BenchMedian.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto heldAt = std::chrono::seconds(6);
constexpr const char* width = "1280";
constexpr const char* height = "860";

struct Folder {
    fs::path path;
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "qor-startup-XXXXXX").string();
        path = ::mkdtemp(pattern.data()); // mode 0700, as a runtime folder must be
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

struct Start {
    double firstFrame = -1; // milliseconds from the fork; -1 when none came
    double residentMiB = 0;
    int threads = 0;
    int others = 0; // processes it started that still run
};

// A field of /proc/<pid>/status, as its first number.
long statusField(pid_t pid, const std::string& name) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(name + ":", 0) == 0) return std::atol(line.c_str() + name.size() + 1);
    return 0;
}

int processesInGroup(pid_t group) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        // A process may end between the listing and the read.
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) continue;
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string state;
        pid_t parent = 0, pgrp = 0;
        fields >> state >> parent >> pgrp;
        if (pgrp == group) ++count;
    }
    return count;
}

void child(const std::vector<std::string>& command, const Folder& home, int errors) {
    ::setpgid(0, 0);
    ::dup2(errors, STDERR_FILENO);
    ::close(errors);
    const std::string root = home.path.string();
    ::setenv("HOME", root.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
    ::setenv("QOR_REPORT_STARTUP", "1", 1);
    // An empty models folder: a computer with the memory the models need, before they are fetched.
    ::setenv("QOR_TEST_MODELS", (root + "/models").c_str(), 1);
    ::unsetenv("QT_QPA_PLATFORM");
    std::vector<char*> argv;
    for (const auto& part : command) argv.push_back(const_cast<char*>(part.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

Start start(const std::vector<std::string>& command) {
    Folder home;
    fs::create_directories(home.path / "runtime");
    fs::create_directories(home.path / "models");
    fs::permissions(home.path / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    int errors[2];
    if (::pipe(errors) != 0) return {};
    const auto forked = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(errors[0]);
        child(command, home, errors[1]);
    }
    ::setpgid(pid, pid);
    ::close(errors[1]);
    Start seen;
    std::string buffer, said;
    bool open = true;
    for (auto now = Clock::now(); now < forked + heldAt; now = Clock::now()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(forked + heldAt - now).count();
        pollfd ready{errors[0], POLLIN, 0};
        if (!open || ::poll(&ready, 1, static_cast<int>(left) + 1) <= 0) {
            if (!open) ::usleep(static_cast<useconds_t>(left * 1000));
            continue;
        }
        char chunk[4096];
        const ssize_t got = ::read(errors[0], chunk, sizeof chunk);
        if (got <= 0) {
            open = false;
            continue;
        }
        const auto arrived = Clock::now();
        buffer.append(chunk, static_cast<std::size_t>(got));
        for (std::size_t end; (end = buffer.find('\n')) != std::string::npos; buffer.erase(0, end + 1)) {
            const std::string line = buffer.substr(0, end);
            if (seen.firstFrame < 0 && line.rfind("first-frame-ms", 0) == 0)
                seen.firstFrame = std::chrono::duration<double, std::milli>(arrived - forked).count();
            else if (said.size() < 2000)
                said += "  " + line + "\n";
        }
    }
    seen.residentMiB = static_cast<double>(statusField(pid, "VmRSS")) / 1024.0;
    seen.threads = static_cast<int>(statusField(pid, "Threads"));
    seen.others = processesInGroup(pid) - 1;
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(errors[0]);
    if (seen.firstFrame < 0) std::cout << "  no first frame within 6 s; it said:\n" << said;
    return seen;
}

struct Figures {
    std::vector<double> frames, resident;
};

void print(const char* name, const Start& s) {
    std::printf("  %-12s first frame %7.1f ms, %6.1f MiB resident at 6 s, %d threads, %d other processes\n", name,
                s.firstFrame, s.residentMiB, s.threads, s.others);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[]) {
    if (!std::getenv("DISPLAY") || !std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
        std::cerr << "bench_startup needs an X display and a session bus: run it inside dbus-run-session on one\n";
        return 1;
    }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::vector<std::string> application{argc > 2 ? argv[2] : QOR_APPLICATION};
    const std::vector<std::string> empty{QOR_EMPTY_WINDOW, width, height};
    start(application);
    start(empty);
    Figures app, reference;
    for (int r = 0; r < runs; ++r) {
        const Start a = start(application);
        print("application", a);
        const Start e = start(empty);
        print("empty window", e);
        if (a.firstFrame > 0 && e.firstFrame > 0)
            std::printf("  this start's ratio %.2f\n", a.firstFrame / e.firstFrame);
        app.frames.push_back(a.firstFrame);
        app.resident.push_back(a.residentMiB);
        reference.frames.push_back(e.firstFrame);
        reference.resident.push_back(e.residentMiB);
    }
    const double frame = median(app.frames), frameRef = median(reference.frames);
    // The bound holds for every start, each beside the empty window started right after it.
    int over = 0;
    double worst = 0;
    for (std::size_t i = 0; i < app.frames.size(); ++i) {
        // A start without a frame is over any bound.
        if (app.frames[i] <= 0) ++over;
        if (app.frames[i] <= 0 || reference.frames[i] <= 0) continue;
        const double ratio = app.frames[i] / reference.frames[i];
        worst = std::max(worst, ratio);
        over += ratio > 2.0;
    }
    const double held = median(app.resident), heldRef = median(reference.resident);
    std::printf("first frame: application %.1f ms, empty %sx%s window %.1f ms, ratio %.2f (medians of %d)\n", frame,
                width, height, frameRef, frame / frameRef, runs);
    std::printf("first frame per start: worst ratio %.2f, %d of %d starts over 2x\n", worst, over, runs);
    std::printf("resident at 6 s: application %.1f MiB, empty window %.1f MiB, ratio %.2f\n", held, heldRef,
                held / heldRef);
    return 0;
}
