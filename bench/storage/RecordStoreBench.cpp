// Record store figures, each against a reference measured in the same run:
// - the bell's reload (the unread count and the newest 50 notifications) in a library of 100,000
//   notifications, through the store, against the same two statements run straight through the
//   sqlite3 C interface on the same open file (median and worst of 200 reloads each).

#include "bench/BenchMedian.h"
#include <store/ImportStore.h>
#include <store/records/NotificationStore.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <unistd.h>

namespace {

using namespace qor;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int notificationCount = 100000;
constexpr int bellLimit = 50;
constexpr int reloads = 200;

struct BellLibrary {
    fs::path folder = fs::temp_directory_path() / ("qor-bench-" + std::to_string(::getpid()) + "-bell");
    std::unique_ptr<ImportStore> store;
    sqlite3* handle = nullptr;

    BellLibrary() {
        fs::remove_all(folder);
        fs::create_directories(folder / "Files");
        store =
            std::make_unique<ImportStore>(std::make_shared<LibraryDatabase>(folder / "library.db", DatabaseKey(32, 7)),
                                          folder / "Files", SymmetricKey{});
        // A year of notifications, a fifth of them unread, as the bell would have collected them.
        std::mt19937 random(5);
        const char* kinds[] = {"reminder", "import_failed", "import_finished", "custody", "mail"};
        store->database().transaction([&](const SQLConnection& c) {
            for (int i = 0; i < notificationCount; ++i) {
                const double created = 1.7e9 + i * 315.0;
                c.execute("INSERT INTO notifications (kind, title, body, source, created_at, read_at)\n"
                          "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                          {kinds[random() % 5], "Reminder: Électricité " + std::to_string(i),
                           "Due on 2025-05-01, amount 88.00", "reminder:calendar.todo." + std::to_string(i) + "@2025",
                           created, random() % 5 == 0 ? SQLValue() : SQLValue(created + 60)});
            }
        });
        handle = store->database().withConnection([](const SQLConnection& c) { return c.pointer; });
    }
    ~BellLibrary() {
        store.reset();
        fs::remove_all(folder);
    }
};

// The same two statements with the columns read as the store reads them.
std::size_t rawReload(sqlite3* db) {
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM notifications WHERE read_at IS NULL", -1, &count, nullptr);
    while (sqlite3_step(count) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_int64(count, 0));
    sqlite3_finalize(count);
    sqlite3_stmt* list = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT id, kind, title, body, document_id, created_at, read_at, source FROM notifications\n"
                       "ORDER BY created_at DESC, id DESC LIMIT ?1",
                       -1, &list, nullptr);
    sqlite3_bind_int64(list, 1, bellLimit);
    std::size_t rows = 0;
    while (sqlite3_step(list) == SQLITE_ROW) {
        benchmark::DoNotOptimize(sqlite3_column_int64(list, 0));
        for (int column : {1, 2, 3, 7}) benchmark::DoNotOptimize(sqlite3_column_text(list, column));
        for (int column : {5, 6}) benchmark::DoNotOptimize(sqlite3_column_double(list, column));
        ++rows;
    }
    sqlite3_finalize(list);
    return rows;
}

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void BM_BellReload(benchmark::State& state) {
    static BellLibrary library;
    std::vector<double> viaStore, direct;
    std::size_t listed = 0;
    for (auto _ : state) {
        for (int r = 0; r < reloads; ++r) {
            auto viaStoreOnce = [&] {
                const auto start = Clock::now();
                benchmark::DoNotOptimize(library.store->bell().unreadNotificationCount());
                listed += library.store->bell().notifications(bellLimit).size();
                viaStore.push_back(milliseconds(Clock::now() - start));
            };
            auto directOnce = [&] {
                const auto start = Clock::now();
                listed += rawReload(library.handle);
                direct.push_back(milliseconds(Clock::now() - start));
            };
            // Each side goes first every other time, so neither always finds the pages the other just read.
            if (r % 2 == 0) {
                viaStoreOnce();
                directOnce();
            } else {
                directOnce();
                viaStoreOnce();
            }
        }
    }
    state.counters["store_median_ms"] = median(viaStore);
    state.counters["store_worst_ms"] = *std::max_element(viaStore.begin(), viaStore.end());
    state.counters["direct_median_ms"] = median(direct);
    state.counters["direct_worst_ms"] = *std::max_element(direct.begin(), direct.end());
    state.counters["median_ratio"] = median(viaStore) / median(direct);
    state.counters["rows_per_reload"] = static_cast<double>(listed) / (2.0 * static_cast<double>(viaStore.size()));
    state.SetLabel(std::to_string(notificationCount) + " notifications");
}

} // namespace

BENCHMARK(BM_BellReload)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
