#pragma once

// What the benchmarks on the small real models of scripts/models share.
#include "testing/ReadingTestSupport.h"

#include <cstdio>
#include <fstream>

// The folder QOR_SMALL_MODEL_FILES names, or none after saying so.
inline std::optional<std::filesystem::path> smallModelFolderOrSay() {
    auto folder = qor::testing::smallModelFolder();
    if (!folder)
        std::fprintf(stderr, "QOR_SMALL_MODEL_FILES names no folder: run scripts/models and name its folder\n");
    return folder;
}

// The machine's load average over the last minute.
inline double loadAverageNow() {
    std::ifstream in("/proc/loadavg");
    double one = 0;
    in >> one;
    return one;
}
