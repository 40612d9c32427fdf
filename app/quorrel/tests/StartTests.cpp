// The application itself, started the way the development guide starts it on test models: offscreen,
// with QOR_TEST_MODELS naming a folder of test models, on a home folder of its own.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Folder {
    fs::path path;
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "qor-start-XXXXXX").string();
        path = ::mkdtemp(pattern.data()); // mode 0700, as a runtime folder must be
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

struct Seen {
    std::string found;               // the first line that begins with the prefix, or empty
    std::vector<std::string> before; // the lines of its error output up to that one
    pid_t pid = 0;
};

// What a running application is asked once the line was seen: its process and its home folder.
using WhileRunning = std::function<void(pid_t, const fs::path&)>;

// Starts the application with further variables and reads its error output until a line that
// begins with prefix, or until the bound has passed; the application is ended either way.
Seen startUntil(const fs::path& models, const std::string& prefix,
                const std::vector<std::pair<std::string, std::string>>& variables = {},
                const WhileRunning& whileRunning = {}) {
    Folder home;
    fs::create_directories(home.path / "runtime");
    fs::permissions(home.path / "runtime", fs::perms::owner_all);
    // What it makes in its temporary folder goes with the home: it is killed at the end.
    fs::create_directories(home.path / "tmp");
    int out[2];
    if (::pipe(out) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDERR_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::setenv("HOME", home.path.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home.path / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home.path / "config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home.path / "cache").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (home.path / "runtime").c_str(), 1);
        ::setenv("TMPDIR", (home.path / "tmp").c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("QOR_TEST_MODELS", models.c_str(), 1);
        ::unsetenv("GLIBC_TUNABLES");
        for (const auto& [name, value] : variables) ::setenv(name.c_str(), value.c_str(), 1);
        ::execl(QOR_APPLICATION, QOR_APPLICATION, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    Seen seen;
    seen.pid = pid;
    std::string buffer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (seen.found.empty() && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{out[0], POLLIN, 0};
        if (::poll(&ready, 1, 200) <= 0) continue;
        char chunk[4096];
        const ssize_t got = ::read(out[0], chunk, sizeof chunk);
        if (got <= 0) break;
        buffer.append(chunk, static_cast<std::size_t>(got));
        for (std::size_t end; seen.found.empty() && (end = buffer.find('\n')) != std::string::npos;) {
            const std::string line = buffer.substr(0, end);
            buffer.erase(0, end + 1);
            if (line.rfind(prefix, 0) == 0)
                seen.found = line;
            else
                seen.before.push_back(line);
        }
    }
    if (!seen.found.empty() && whileRunning) whileRunning(pid, home.path);
    // Unless whileRunning saw it end.
    if (::waitpid(pid, nullptr, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    ::close(out[0]);
    return seen;
}

std::string firstLine(const fs::path& models, const std::string& prefix) { return startUntil(models, prefix).found; }

TEST(ApplicationStart, FindsItsModelFilesInTheBuildsTestModelsFolderAndNamesThoseMissingElsewhere) {
    Folder empty;
    const struct {
        fs::path models;
        std::string says;
    } cases[] = {
        {QOR_BUILD_TEST_MODELS, "AI model files: all here in " QOR_BUILD_TEST_MODELS},
        // The fast mode is in force on a new home: the Pro set's files.
        {empty.path, "AI model files missing from " + empty.path.string() +
                         ": gemma-4-26B-A4B-it-Q8_0.gguf, mmproj-gemma-4-26B-A4B-it-BF16.gguf, "
                         "embeddinggemma-2-BF16.gguf, Qwen3-Reranker-0.6B-Q8_0.gguf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.models);
        EXPECT_EQ(firstLine(c.models, "AI model files"), c.says);
    }
}

// A logout's TERM once the first screen is up: the application quits as its Quit command does,
// with exit code 0, and leaves nothing in the runtime folder (no socket, lock or closing mark).
TEST(ApplicationStart, ATermQuitsInOrderWithCodeZeroAndLeavesNothingInTheRuntimeFolder) {
    int status = -1;
    std::vector<std::string> left;
    const Seen seen = startUntil(QOR_BUILD_TEST_MODELS, "first-frame-ms", {{"QOR_REPORT_STARTUP", "1"}},
                                 [&](pid_t pid, const fs::path& home) {
                                     ::kill(pid, SIGTERM);
                                     const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
                                     while (::waitpid(pid, &status, WNOHANG) == 0) {
                                         if (std::chrono::steady_clock::now() > deadline) return;
                                         ::poll(nullptr, 0, 50);
                                     }
                                     for (const auto& entry : fs::directory_iterator(home / "runtime"))
                                         left.push_back(entry.path().filename());
                                 });
    ASSERT_FALSE(seen.found.empty()) << "no first frame within a minute";
    ASSERT_NE(status, -1) << "still running a minute after the TERM";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(left, std::vector<std::string>{});
}

// The names of a process's threads.
std::vector<std::string> threadNames(pid_t pid) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ignored)) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        names.push_back(name);
    }
    return names;
}

// Before any library exists, the first screen is all there is: no mail printer runs its thread or
// has its browser's profile folder, and the process loads its libraries once, without the network,
// keyring, archive and chart libraries, which come with the first request, the first secret, the
// first backup or restore and the first forecast drawn, without the screen saver extension, the QR
// encoder and the DNS-SD client, which come with the first idle check, the first pairing code and
// the phone link's first advertisement, without OpenSSL's TLS library, which the first mailbox
// reached or phone link served loads, without Qt's print support, which the first print loads,
// without Qt's networking library, which nothing of the application uses, and without Qt's picture
// format plugins, which the first picture read from a file loads.
TEST(ApplicationStart, BeforeAnyLibraryExistsStartsNoMailPrinterAndLoadsItsLibrariesOnceAndNoPDFEngineOrCurl) {
    std::vector<std::string> threads, folders;
    const Seen seen =
        startUntil(QOR_BUILD_TEST_MODELS, "first-frame-ms", {{"QOR_REPORT_STARTUP", "1"}, {"LD_DEBUG", "files"}},
                   [&](pid_t pid, const fs::path& home) {
                       threads = threadNames(pid);
                       for (const auto& entry : fs::recursive_directory_iterator(home))
                           if (entry.is_directory()) folders.push_back(entry.path().filename());
                   });
    ASSERT_FALSE(seen.found.empty()) << "no first frame within a minute";
    EXPECT_FALSE(threads.empty());
    for (const std::string& thread : threads) EXPECT_NE(thread, "mail printer");
    for (const std::string& folder : folders) EXPECT_NE(folder, "Mail Printer");
    const std::string own = std::to_string(seen.pid) + ":";
    int loads = 0;
    for (const std::string& line : seen.before)
        if (line.find_first_not_of(' ') == line.find(own) && line.find(own) != std::string::npos &&
            line.find("file=libQt6Core.so.6 [0];  generating link map") != std::string::npos)
            ++loads;
    EXPECT_EQ(loads, 1) << "times the program loaded libQt6Core";
    // Documents are read and drawn by the page service, samples written by it: no PDF engine is
    // loaded into the application's process.
    for (const char* engine : {"file=libqpdf", "file=libpoppler", "file=libQt6Pdf", "file=libcurl", "file=libsecret",
                               "file=libarchive", "file=libXss", "file=libqrencode", "file=libavahi", "file=libssl",
                               "file=libQt6PrintSupport", "file=libQt6Network", "/imageformats/"})
        for (const std::string& line : seen.before)
            EXPECT_EQ(line.find(own) == std::string::npos ? std::string::npos : line.find(engine), std::string::npos)
                << line;
}

} // namespace
