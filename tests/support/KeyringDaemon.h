#pragma once

// A real gnome-keyring-daemon for tests, with its keyring in a temporary home of its own, on the
// private session bus the test binary runs in (see session-bus.conf). The login keyring is made
// and unlocked with a test password; stopping the daemon leaves the bus without a Secret Service.

#include <platform/SecretService.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace qor::testing {

class KeyringDaemon {
public:
    KeyringDaemon() = default;
    KeyringDaemon(const KeyringDaemon&) = delete;
    KeyringDaemon& operator=(const KeyringDaemon&) = delete;
    ~KeyringDaemon() { remove(); }

    // Starts the daemon and waits until it answers on the bus. A daemon started again finds the
    // keyring the earlier one kept.
    void start() {
        if (home_.empty()) {
            std::string pattern = (std::filesystem::temp_directory_path() / "qor-keyring-XXXXXX").string();
            ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
            home_ = pattern;
        }
        int input[2];
        ASSERT_EQ(::pipe(input), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, input[1]);
        const std::string log = (home_ / "daemon.log").string();
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        std::vector<std::string> variables = environment();
        std::vector<char*> envp;
        for (auto& variable : variables) envp.push_back(variable.data());
        envp.push_back(nullptr);
        char* argv[] = {const_cast<char*>("gnome-keyring-daemon"), const_cast<char*>("--foreground"),
                        const_cast<char*>("--unlock"), const_cast<char*>("--components=secrets"), nullptr};
        const int spawned = posix_spawnp(&pid_, "gnome-keyring-daemon", &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        const char password[] = "keyring password of the tests";
        const bool written = ::write(input[1], password, sizeof password - 1) == ssize_t(sizeof password - 1);
        ::close(input[1]);
        ASSERT_EQ(spawned, 0) << "gnome-keyring-daemon did not start";
        ASSERT_TRUE(written);
        waitUntilAnswering();
    }

    // Leaves the bus without a Secret Service; the keyring stays for the next start.
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = 0;
    }

    // Stops the daemon and removes its keyring.
    void remove() {
        stop();
        std::error_code ignored;
        if (!home_.empty()) std::filesystem::remove_all(home_, ignored);
        home_.clear();
    }

    // A keyring that refuses writes: without a default collection it takes no new item, while
    // it still finds and removes the ones it holds. False gives the login keyring back.
    bool refuseNewItems(bool refuse) const {
        const std::string collection = refuse ? "/" : "/org/freedesktop/secrets/collection/login";
        return std::system(("gdbus call --session --dest org.freedesktop.secrets --object-path "
                            "/org/freedesktop/secrets --method org.freedesktop.Secret.Service.SetAlias default " +
                            collection + " >/dev/null")
                               .c_str()) == 0;
    }

    // Locks the login keyring, as the desktop does when the screen locks; a start with --unlock
    // opens it again.
    bool lockKeyring() const {
        return std::system("gdbus call --session --dest org.freedesktop.secrets --object-path "
                           "/org/freedesktop/secrets --method org.freedesktop.Secret.Service.Lock "
                           "\"['/org/freedesktop/secrets/collection/login']\" >/dev/null") == 0;
    }

    // Where the daemon keeps its keyring files.
    std::filesystem::path keyrings() const { return home_ / "data" / "keyrings"; }

private:
    std::vector<std::string> environment() const {
        std::vector<std::string> variables;
        for (char** entry = environ; *entry; ++entry) {
            const std::string variable = *entry;
            if (variable.rfind("HOME=", 0) == 0 || variable.rfind("XDG_", 0) == 0) continue;
            variables.push_back(variable);
        }
        variables.push_back("HOME=" + home_.string());
        for (const auto& [name, folderName] :
             {std::pair{"XDG_DATA_HOME", "data"}, std::pair{"XDG_CONFIG_HOME", "config"},
              std::pair{"XDG_CACHE_HOME", "cache"}, std::pair{"XDG_RUNTIME_DIR", "run"}}) {
            const auto folder = home_ / folderName;
            std::filesystem::create_directories(folder);
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
            variables.push_back(std::string(name) + "=" + folder.string());
        }
        return variables;
    }

    void waitUntilAnswering() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            try {
                SecretService::lookup("qor.test.probe", "probe");
                return;
            } catch (const SecretServiceError& error) {
                if (error.kind != SecretServiceError::Kind::unavailable) return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        FAIL() << "gnome-keyring-daemon did not answer on the session bus";
    }

    std::filesystem::path home_;
    pid_t pid_ = 0;
};

} // namespace qor::testing
