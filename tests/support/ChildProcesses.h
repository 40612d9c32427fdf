#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qor::test {

struct ChildProcess {
    pid_t pid = 0;
    std::string name;   // the program's first 15 characters, as /proc shows them
    bool ended = false; // ended and waiting to be reaped
};

// This process's children as /proc shows them now.
inline std::vector<ChildProcess> childProcesses() {
    std::vector<ChildProcess> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::ifstream stat(entry.path() / "stat");
        std::string pid, name, state;
        pid_t parent = 0;
        if (!(stat >> pid >> name >> state >> parent) || parent != ::getpid() || name.size() < 2) continue;
        found.push_back({std::stoi(pid), name.substr(1, name.size() - 2), state == "Z"});
    }
    return found;
}

} // namespace qor::test
