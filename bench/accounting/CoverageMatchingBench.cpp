// The one-to-one matching of statement coverage, timed on generated lines:
//   bench_coverage_matching [bank lines] [statement lines]
#include "bench/accounting/CoverageData.h"

#include <chrono>
#include <cstdlib>
#include <iostream>

int main(int argc, char** argv) {
    // Text that is not a number is read as 0, which gives an empty list for that side.
    const std::size_t bankCount = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10000;
    const std::size_t statementCount = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 5000;
    // Generated before the clock starts, from a fixed seed, so equal counts give equal lines on
    // every run.
    const auto data = qor::bench::coverageData(bankCount, statementCount);
    const auto start = std::chrono::steady_clock::now();
    const auto pairs = qor::matchBankLines(data.bank, data.statement, 3);
    // The clock is read again before anything is printed, so output is not part of the figure.
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    std::cout << bankCount << " bank lines, " << statementCount << " statement lines: " << pairs.size() << " pairs in "
              << took.count() << " ms\n";
}
