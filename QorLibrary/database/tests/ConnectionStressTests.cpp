// The library connection's ownership under stress, on a real encrypted file: who may close it and
// when, and the process's exit while a worker still holds it. Small enough to run under the
// address and thread sanitizers.
#include "base/SerialExecutor.h"
#include "base/WorkerPool.h"
#include "database/LibraryDatabase.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <latch>
#include <random>
#include <thread>

namespace qor {
namespace {

const DatabaseKey key(32, 3);

class ConnectionStressTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        folder = std::filesystem::temp_directory_path() /
                 ("qor-connections-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::filesystem::path database() const { return folder / "library.db"; }

    std::filesystem::path folder;
};

// What came of the calls of one round: done (and how many of them wrote a row), refused as
// locked, or anything else.
struct Calls {
    std::atomic<int> done{0};
    std::atomic<int> written{0};
    std::atomic<int> refused{0};
    std::atomic<int> unexpected{0};

    void attempt(const std::function<void()>& call, bool writes) {
        try {
            call();
            ++done;
            written += writes ? 1 : 0;
        } catch (const SQLError& error) {
            ++(error.errorDescription() == libraryLockedText ? refused : unexpected);
        }
    }
};

// Libraries opened, used from a serial lane, a reading lane and a pool of workers beside them, and
// closed by the lane behind the work queued before: the work after the close is refused, and the
// last reference goes on whichever thread lets go of it last.
TEST_F(ConnectionStressTest, LibrariesUsedFromLanesAndClosedInALoopRefuseWhatComesAfterTheClose) {
    int written = 0;
    for (int round = 0; round < 30; ++round) {
        auto db = std::make_shared<LibraryDatabase>(database(), key);
        db->withConnection([](const SQLConnection& c) { c.execute("CREATE TABLE IF NOT EXISTS marks (round)"); });
        Calls calls;
        {
            SerialExecutor lane(64);
            SerialExecutor reads(64);
            WorkerPool pool(4, 64);
            for (int i = 0; i < 16; ++i) {
                pool.trySubmit([db, &calls, round] {
                    calls.attempt(
                        [&] {
                            db->transaction(
                                [&](const SQLConnection& c) { c.execute("INSERT INTO marks VALUES (?1)", {round}); });
                        },
                        true);
                });
                lane.trySubmit([db, &calls] {
                    calls.attempt(
                        [&] {
                            db->withConnection([](const SQLConnection& c) { c.query("SELECT count(*) FROM marks"); });
                        },
                        false);
                });
                // Reads on the read connection, which the close on the lane ends under them.
                reads.trySubmit([db, &calls] {
                    calls.attempt(
                        [&] {
                            LibraryDatabase::ReadingThread reading(*db);
                            db->withConnection([](const SQLConnection& c) { c.query("SELECT count(*) FROM marks"); });
                        },
                        false);
                });
            }
            // The first round's writes all come before its close, so the count below checks some
            // writes however the rounds after it are scheduled.
            if (round == 0) pool.waitUntilIdle();
            lane.submit([db = std::exchange(db, nullptr)] { db->close(); });
            pool.waitUntilIdle();
        }
        EXPECT_EQ(calls.unexpected, 0) << "round " << round;
        EXPECT_EQ(calls.done + calls.refused, 48) << "round " << round;
        written += calls.written;
    }
    // Every write that was answered as done is in the file, and no refused one.
    LibraryDatabase reopened(database(), key);
    const auto rows =
        *reopened.withConnection([](const SQLConnection& c) { return c.query("SELECT count(*) FROM marks"); })[0][0]
             .intValue();
    EXPECT_EQ(rows, written);
    EXPECT_GT(rows, 0);
}

// What a worker does with its library once the process has begun to exit.
enum class AtExit { operationRuns, lastReferenceGoes };

// A worker that still uses its library while the process exits, and whose end some later exit step
// waits for (a task layer's thread, say): once an exit handler tells it the exit has begun, it runs
// the rest of an operation it is inside, or lets go of the library's last reference. Its close and
// the end of its thread's OpenSSL state run beside the exit handlers, and crash the exit when they
// find SQLCipher's or OpenSSL's state freed under them. Ends the process.
[[noreturn]] void exitWhileAWorkerUsesItsLibrary(const std::filesystem::path& folder, AtExit step) {
    static std::thread* worker = nullptr;
    static auto* exitBegun = new std::latch(1);
    // Registered before the first connection starts SQLite, so it runs after SQLCipher's own exit handler.
    std::atexit([] { worker->join(); });
    auto db = std::make_shared<LibraryDatabase>(folder / "library.db", key);
    // Registered after it, so it runs before the library's own exit handler.
    std::atexit([] { exitBegun->count_down(); });
    db->withConnection([](const SQLConnection& c) { c.execute("CREATE TABLE t (x)"); });
    std::latch started(1);
    worker = new std::thread([&started, db = std::move(db), step]() mutable {
        if (step == AtExit::operationRuns) {
            db->withConnection([&](const SQLConnection& c) {
                started.count_down();
                exitBegun->wait();
                c.execute("INSERT INTO t VALUES (1)");
            });
        } else {
            db->withConnection([](const SQLConnection& c) { c.execute("INSERT INTO t VALUES (1)"); });
            started.count_down();
            exitBegun->wait();
        }
        db.reset();
    });
    started.wait();
    std::filesystem::remove_all(folder);
    std::exit(0);
}

TEST_F(ConnectionStressTest, AWorkerStillUsingItsLibraryWhileTheProcessExitsEndsCleanly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const AtExit step : {AtExit::operationRuns, AtExit::lastReferenceGoes}) {
        EXPECT_EXIT(exitWhileAWorkerUsesItsLibrary(folder, step), ::testing::ExitedWithCode(0), "")
            << (step == AtExit::operationRuns ? "an operation runs on" : "the last reference goes");
    }
}

} // namespace
} // namespace qor
