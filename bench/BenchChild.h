#pragma once

// This program started again in a process of its own with other arguments and environment entries,
// asked over a pipe: a line in, a number out.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace qor::bench {

class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {}) {
        int ask[2], answer[2];
        if (::pipe2(ask, O_CLOEXEC) != 0 || ::pipe2(answer, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(ask[0], STDIN_FILENO);
            ::dup2(answer[1], STDOUT_FILENO);
            for (const std::string& entry : environment) ::putenv(const_cast<char*>(entry.c_str()));
            std::vector<char*> argv;
            for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            ::execv("/proc/self/exe", argv.data());
            ::_exit(127);
        }
        ::close(ask[0]);
        ::close(answer[1]);
        to_ = ::fdopen(ask[1], "w");
        from_ = ::fdopen(answer[0], "r");
    }
    ~ChildProcess() {
        if (to_ != nullptr) std::fclose(to_);
        if (from_ != nullptr) std::fclose(from_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The number the child answered the line with; fallback when it gave none.
    double ask(const std::string& line, double fallback) {
        if (to_ == nullptr || from_ == nullptr) return fallback;
        std::fprintf(to_, "%s\n", line.c_str());
        std::fflush(to_);
        double answer = fallback;
        return std::fscanf(from_, "%lf", &answer) == 1 ? answer : fallback;
    }

private:
    pid_t pid_ = -1;
    FILE* to_ = nullptr;
    FILE* from_ = nullptr;
};

} // namespace qor::bench
