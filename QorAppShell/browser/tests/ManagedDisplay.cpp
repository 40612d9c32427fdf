/*
 * Brings up an X server and a window manager for a test program and points the process's
 * environment at them. The constructor runs in a fixed order: start the server, read its number
 * from a pipe, set DISPLAY, start the manager, then poll the root window until the manager has
 * announced itself. One deadline covers all these waits, and a step that fails throws. The
 * destructor stops both processes.
 */
#include "browser/tests/ManagedDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace qor::test {

namespace {

using Clock = std::chrono::steady_clock;
// A display and a window manager come up in moments; on a loaded machine in some seconds.
constexpr auto deadline = std::chrono::seconds(60);

// Takes the arguments by value because argv needs writable pointers into strings that outlive the
// call. The program is looked up on PATH and inherits this process's environment and open
// descriptors; its output is discarded.
pid_t spawn(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawnp returns the error number itself, so strerror gets that and not errno.
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) throw std::runtime_error(arguments[0] + " couldn't be started: " + std::strerror(failed));
    return pid;
}

void end(pid_t pid) {
    // The fields start at -1, and kill with -1 or 0 would signal whole groups of processes instead
    // of one.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
}

std::string property(Display* display, Window window, const char* name, Atom type) {
    const Atom atom = XInternAtom(display, name, False);
    Atom actual = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string value;
    // The length counts 32-bit units, so at most 4096 bytes are read.
    if (XGetWindowProperty(display, window, atom, 0, 1024, False, type, &actual, &format, &items, &after, &data) ==
            Success &&
        data) {
        if (format == 8) value.assign(reinterpret_cast<char*>(data), items);
        // Xlib hands out format 32 items as unsigned longs, whatever their size. A window 0x400003
        // comes back as the text "4194307".
        if (format == 32 && items == 1) value = std::to_string(*reinterpret_cast<unsigned long*>(data));
    }
    if (data) XFree(data);
    return value;
}

// The name the window manager gives itself: _NET_WM_NAME of the window the root points to.
std::string announcedManager(Display* display) {
    const std::string check = property(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    // Empty until a manager has set the property, which is what the constructor polls on.
    if (check.empty()) return {};
    const Window manager = std::stoul(check);
    return property(display, manager, "_NET_WM_NAME", XInternAtom(display, "UTF8_STRING", False));
}

} // namespace

ManagedDisplay& ManagedDisplay::start() {
    static ManagedDisplay display;
    return display;
}

ManagedDisplay::ManagedDisplay() {
    int told[2];
    if (::pipe(told) != 0) throw std::runtime_error("no pipe for the display's number");
    // Xvfb takes the first free number, or the one QOR_TEST_DISPLAY names on a machine whose displays are shared out.
    std::vector<std::string> server{"Xvfb"};
    if (const char* chosen = std::getenv("QOR_TEST_DISPLAY"); chosen && *chosen) server.emplace_back(chosen);
    server.insert(server.end(),
                  {"-displayfd", std::to_string(told[1]), "-screen", "0", "1280x900x24", "-nolisten", "tcp"});
    server_ = spawn(std::move(server));
    ::close(told[1]);
    std::string number;
    const auto until = Clock::now() + deadline;
    // The number may arrive in pieces, so only the newline ends it: "99\n" gives ":99". The
    // one-second poll lets the deadline be checked while nothing comes.
    while (number.find('\n') == std::string::npos && Clock::now() < until) {
        pollfd readable{told[0], POLLIN, 0};
        if (::poll(&readable, 1, 1000) <= 0) continue;
        char buffer[16];
        const ssize_t got = ::read(told[0], buffer, sizeof buffer);
        // With the parent's write end closed, a server that exits early gives end of file here
        // instead of a wait until the deadline.
        if (got <= 0) break;
        number.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(told[0]);
    if (number.find('\n') == std::string::npos) throw std::runtime_error("Xvfb told no display number: " + number);
    // DISPLAY has to be set before openbox is spawned, since spawn passes on the current
    // environment.
    name_ = ":" + number.substr(0, number.find('\n'));
    ::setenv("DISPLAY", name_.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);

    manager_ = spawn({"openbox", "--sm-disable"});
    Display* display = nullptr;
    while (!display && Clock::now() < until) {
        display = XOpenDisplay(name_.c_str());
        if (!display) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!display) throw std::runtime_error("the display " + name_ + " doesn't answer");
    std::string manager;
    while ((manager = announcedManager(display)).empty() && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    XCloseDisplay(display);
    if (manager.empty()) throw std::runtime_error("no window manager came up on " + name_);
}

ManagedDisplay::~ManagedDisplay() {
    // The manager is a client of the server, so it goes first.
    end(manager_);
    end(server_);
}

std::string ManagedDisplay::managerName() const {
    Display* display = XOpenDisplay(name_.c_str());
    if (!display) return {};
    const std::string manager = announcedManager(display);
    XCloseDisplay(display);
    return manager;
}

} // namespace qor::test
