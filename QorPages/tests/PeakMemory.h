#pragma once

// A process's peak resident memory, as the kernel keeps it in /proc/<pid>/status, and its reset,
// so that one piece of work can be measured on its own in a process that lives on.

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qor::test {

// The process's resident memory at most since it started or since the last reset, in bytes;
// "self" is this process.
inline std::size_t peakResident(const std::string& process = "self") {
    std::ifstream status("/proc/" + process + "/status");
    std::string key;
    std::size_t kib = 0;
    while (status >> key && key != "VmHWM:") status.ignore(1 << 10, '\n');
    status >> kib;
    return kib << 10;
}

// The process's data (heap and private mappings), which a data limit counts, in bytes.
inline std::size_t dataBytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    std::size_t kib = 0;
    while (status >> key && key != "VmData:") status.ignore(1 << 10, '\n');
    status >> kib;
    return kib << 10;
}

// Starts the peak again from what the process holds now.
inline void resetPeak(const std::string& process = "self") { std::ofstream("/proc/" + process + "/clear_refs") << "5"; }

// The processes that a process started and that still run.
inline std::vector<std::string> childrenOf(const std::string& process) {
    std::vector<std::string> out;
    std::error_code missing;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + process + "/task", missing)) {
        std::ifstream children(task.path() / "children");
        for (std::string child; children >> child;) out.push_back(child);
    }
    return out;
}

inline constexpr std::size_t MiB = std::size_t(1) << 20;

// What one small page costs a process at most, with room for the sanitizers' own records.
inline constexpr std::size_t smallReadCost =
#if defined(__SANITIZE_ADDRESS__)
    384 * MiB;
#else
    128 * MiB;
#endif

} // namespace qor::test
