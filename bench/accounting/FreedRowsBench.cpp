// How long a thread waits on the heap while a million rows' memory is handed back to the system.
// A maker thread makes the rows (a bank line's fields each, their texts in its heap arena) and,
// every 32nd row, a small block that a window thread frees meanwhile, one each 200 us, timing
// each free: a free waits while another thread holds that arena's lock, as the heap does while it
// hands back free pages (malloc_trim). The rows then go, in turns:
//   - whole: freed at once on another thread, as the compute pool frees them, then every free page
//     handed back in one go (the reference);
//   - in portions: freed on another thread 8,192 rows at a time, the free pages handed back after
//     each portion;
//   - in portions by their maker: the same on the thread that made them, which asks its own heap
//     for a few blocks after each portion, so that the heap files the blocks freed there in its
//     size lists before the hand-back walks them.
// Prints, for each turn, the window's longest free, the longest hand-back and all of them together,
// the release's own time and the resident memory once it is done, then the medians with the
// ratios of the longest free and of the release to the whole one's, and the load average:
//   bench_freed_rows [rows] [turns] [--busy]
// --busy starts a process spinning on each core the program may run on, as the other work of a
// person's computer takes those cores in turns with it.
#include "bench/BenchCores.h"
#include "bench/BenchMedian.h"
#include "bench/BenchResident.h"

#include <ledger/LedgerTransaction.h>
#include <platform/ProcessHeap.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace qor;
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

enum class Release { whole, portions, portionsByMaker };
constexpr const char* releaseNames[] = {"whole", "in portions", "in portions by their maker"};
constexpr std::size_t portion = 8192;

struct HandBacks {
    double longest = 0; // ms
    double all = 0;     // ms
    void run() {
        const auto start = Clock::now();
        malloc_trim(0);
        const double took = millisecondsSince(start);
        longest = std::max(longest, took);
        all += took;
    }
};

void releaseInPortions(std::vector<LedgerTransaction>& rows, HandBacks& handBacks, bool fileFirst) {
    while (!rows.empty()) {
        rows.erase(rows.end() - static_cast<std::ptrdiff_t>(std::min(rows.size(), portion)), rows.end());
        // A request no small list answers makes the heap file what was freed into it.
        if (fileFirst)
            for (int n = 0; n < 8; ++n) std::free(std::malloc(3000 + n * 8));
        handBacks.run();
    }
    std::vector<LedgerTransaction>().swap(rows);
}

LedgerTransaction bankRow(std::size_t n) {
    LedgerTransaction row;
    char day[11];
    std::snprintf(day, sizeof day, "2026-%02zu-%02zu", 1 + n % 12, 1 + n % 28);
    row.date = day;
    row.cents = static_cast<std::int64_t>(n % 100000);
    row.bank = true;
    row.merchant = "CARD PURCHASE HARBOUR MARKET " + std::to_string(n % 5000) + " STORE " + std::to_string(n);
    row.id = "import-" + std::to_string(n) + "-line-of-statement";
    row.documentName = "Harbour Bank statement " + std::to_string(n / 1000);
    row.account = "Harbour Bank checking account";
    return row;
}

struct Turn {
    double longestFree = 0; // ms
    double release = 0;     // ms
    HandBacks handBacks;
    std::size_t resident = 0;
};

Turn runTurn(std::size_t count, Release how) {
    std::vector<LedgerTransaction> rows;
    std::vector<void*> blocks;
    std::mutex guard;
    std::condition_variable told;
    bool made = false, releaseNow = false, releasedRows = false;
    Turn turn;
    const auto release = [&](bool fileFirst) {
        const auto start = Clock::now();
        if (how == Release::whole) {
            std::vector<LedgerTransaction>().swap(rows);
            turn.handBacks.run();
        } else {
            releaseInPortions(rows, turn.handBacks, fileFirst);
        }
        turn.release = millisecondsSince(start);
    };
    std::thread maker([&] {
        rows.reserve(count);
        blocks.reserve(count / 32 + 1);
        for (std::size_t n = 0; n < count; ++n) {
            rows.push_back(bankRow(n));
            if (n % 32 == 0) blocks.push_back(std::malloc(48 + n % 64));
        }
        std::unique_lock lock(guard);
        made = true;
        told.notify_all();
        if (how != Release::portionsByMaker) return;
        told.wait(lock, [&] { return releaseNow; });
        lock.unlock();
        release(true);
        lock.lock();
        releasedRows = true;
        told.notify_all();
    });
    {
        std::unique_lock lock(guard);
        told.wait(lock, [&] { return made; });
    }
    std::atomic<bool> releasing{false}, released{false};
    std::thread window([&] {
        std::size_t next = 0;
        while (!released.load()) {
            if (next < blocks.size()) {
                const auto start = Clock::now();
                std::free(blocks[next++]);
                const double took = millisecondsSince(start);
                if (releasing.load()) turn.longestFree = std::max(turn.longestFree, took);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        for (; next < blocks.size(); ++next) std::free(blocks[next]);
    });
    // The window's frees run a moment before the rows go.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    releasing = true;
    if (how == Release::portionsByMaker) {
        std::unique_lock lock(guard);
        releaseNow = true;
        told.notify_all();
        told.wait(lock, [&] { return releasedRows; });
    } else {
        std::thread(release, false).join();
    }
    turn.resident = ::bench::residentNow();
    released = true;
    window.join();
    maker.join();
    // The window's blocks go too, for the next turn to start from a heap as empty.
    malloc_trim(0);
    return turn;
}

} // namespace

int main(int argc, char** argv) {
    ProcessHeap::mergeFreedBlocksAtOnce();
    std::size_t rows = 1000000;
    int turns = 4;
    bool busy = false;
    int plain = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--busy") == 0) {
            busy = true;
            continue;
        }
        if (plain++ == 0)
            rows = std::strtoull(argv[i], nullptr, 10);
        else
            turns = std::atoi(argv[i]);
    }
    // Before any thread of the program's own: the spinning children are plain copies of it.
    const auto loops = busy ? std::make_unique<qor::bench::BusyLoops>(allowedCores(), true) : nullptr;
    std::printf("%zu rows, %d turns of each, %s; load average %s\n", rows, turns,
                busy ? "a busy loop on each core" : "no busy loops", loadAverage().c_str());
    std::vector<double> waits[3], times[3], holds[3];
    for (int t = 0; t < turns; ++t) {
        for (const Release how : {Release::whole, Release::portions, Release::portionsByMaker}) {
            const Turn turn = runTurn(rows, how);
            const auto i = static_cast<std::size_t>(how);
            std::printf("%-27s longest free %7.2f ms; hand-backs: longest %7.2f ms, all %7.1f ms; release %7.1f "
                        "ms; resident after %7.1f MiB\n",
                        releaseNames[i], turn.longestFree, turn.handBacks.longest, turn.handBacks.all, turn.release,
                        ::bench::mebibytes(turn.resident));
            waits[i].push_back(turn.longestFree);
            holds[i].push_back(turn.handBacks.longest);
            times[i].push_back(turn.release);
        }
    }
    for (std::size_t i = 0; i < 3; ++i)
        std::printf("median %-27s longest free %7.2f ms (ratio %.3f to whole), longest hand-back %7.2f ms, release "
                    "%7.1f ms (ratio %.2f)\n",
                    releaseNames[i], median(waits[i]), median(waits[i]) / median(waits[0]), median(holds[i]),
                    median(times[i]), median(times[i]) / median(times[0]));
    std::printf("load average %s\n", loadAverage().c_str());
    return 0;
}
