#pragma once

// Bank lines and statement lines for the matching figures: amounts spread over a year, with one
// run of 1,000 lines of the same amount within a few days, and the edges both matchers use.

#include "bank/StatementCoverage.h"

#include <cstdio>
#include <random>
#include <vector>

namespace qor::bench {

inline std::string day(int n) {
    char out[16];
    std::snprintf(out, sizeof out, "2025-%02d-%02d", 1 + (n / 28) % 12, 1 + n % 28);
    return out;
}

struct CoverageData {
    std::vector<BankLine> bank;
    std::vector<BankLine> statement;
};

inline CoverageData coverageData(std::size_t bankCount, std::size_t statementCount) {
    std::mt19937_64 random(42);
    CoverageData data;
    auto lineOn = [&](int n, std::int64_t cents) { return BankLine{day(n), "", cents, std::nullopt}; };
    for (std::size_t i = 0; i < bankCount; ++i) {
        const bool run = i < 1000;
        data.bank.push_back(
            lineOn(run ? int(random() % 5) : int(random() % 336), run ? -4500 : -std::int64_t(100 + random() % 20000)));
    }
    for (std::size_t i = 0; i < statementCount; ++i) {
        const bool run = i < 1000;
        data.statement.push_back(
            lineOn(run ? int(random() % 5) : int(random() % 336), run ? -4500 : -std::int64_t(100 + random() % 20000)));
    }
    return data;
}

} // namespace qor::bench
