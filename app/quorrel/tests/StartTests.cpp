// The application itself, started the way the README's development route starts it: offscreen,
// with QOR_TEST_MODELS naming a folder of test models, on a home folder of its own.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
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

// Starts the application and returns the first line of its error output that begins with prefix,
// or nothing once the bound has passed; the application is ended either way.
std::string firstLine(const fs::path& models, const std::string& prefix) {
    Folder home;
    fs::create_directories(home.path / "runtime");
    fs::permissions(home.path / "runtime", fs::perms::owner_all);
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
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("QOR_TEST_MODELS", models.c_str(), 1);
        ::execl(QOR_APPLICATION, QOR_APPLICATION, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string buffer, found;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (found.empty() && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{out[0], POLLIN, 0};
        if (::poll(&ready, 1, 200) <= 0) continue;
        char chunk[4096];
        const ssize_t got = ::read(out[0], chunk, sizeof chunk);
        if (got <= 0) break;
        buffer.append(chunk, static_cast<std::size_t>(got));
        for (std::size_t end; found.empty() && (end = buffer.find('\n')) != std::string::npos;) {
            const std::string line = buffer.substr(0, end);
            buffer.erase(0, end + 1);
            if (line.rfind(prefix, 0) == 0) found = line;
        }
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(out[0]);
    return found;
}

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

} // namespace
