// Libraries opened, used from every lane and closed again, over and over, against a real encrypted
// library file: whatever is running or waiting when a library closes ends with its value or with
// "The library is locked.", what was answered as stored is in the file, and the program's end
// waits for the close.
#include "appcore/AppTasks.h"

#include <database/LibraryDatabase.h>
#include <store/ImportStore.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <optional>
#include <memory>
#include <string>

using namespace qor;

namespace {

const DatabaseKey key(32, 5);

std::shared_ptr<ImportStore> openStore(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder / "Files");
    SymmetricKey filesKey{};
    filesKey.fill(3);
    auto store = std::make_shared<ImportStore>(std::make_shared<LibraryDatabase>(folder / "library.db", key),
                                               folder / "Files", filesKey);
    store->database().withConnection(
        [](const SQLConnection& c) { c.execute("CREATE TABLE IF NOT EXISTS lane_marks (lane TEXT, round INTEGER)"); });
    return store;
}

void mark(ImportStore& store, const char* lane, int round) {
    store.database().transaction([&](const SQLConnection& c) {
        c.execute("INSERT INTO lane_marks (lane, round) VALUES (?1, ?2)", {lane, round});
    });
}

std::int64_t marks(LibraryDatabase& database) {
    return database.withConnection(
        [](const SQLConnection& c) { return *c.query("SELECT count(*) FROM lane_marks")[0][0].intValue(); });
}

std::string errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    }
}

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "LibraryLanesTests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* application = new QCoreApplication(argc, argv);
    return *application;
}

// What came back from every request of one round.
struct Answers {
    int expected = 0;
    int delivered = 0;
    int stored = 0;
    std::vector<std::string> unexpected;

    template <class T>
    void hear(const Outcome<T>& outcome, bool stores) {
        ++delivered;
        if (outcome.ok()) {
            stored += stores ? 1 : 0;
            return;
        }
        const std::string text = errorText(outcome.error());
        if (text != libraryLockedText && text != "The library is busy. Try again in a moment." &&
            text != AppTasks::busyText.toStdString())
            unexpected.push_back(text);
    }
};

bool waitUntil(const std::function<bool()>& condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 30000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

TEST(LibraryLanesTest, LibrariesOpenedUsedFromEveryLaneAndClosedInALoopEndCleanly) {
    app();
    QTemporaryDir folder;
    const std::filesystem::path root = folder.path().toStdString();
    int answeredStored = 0;
    for (int round = 0; round < 24; ++round) {
        auto tasks = std::make_unique<AppTasks>();
        QObject owner;
        Answers answers;
        std::weak_ptr<ImportStore> opened;
        {
            auto store = openStore(root);
            opened = store;
            // The lane holds the only reference from here: the store closes and goes on the worker.
            tasks->openLibrary(std::move(store));
        }
        for (int i = 0; i < 12; ++i) {
            // Each request has an owner of its own, so that every answer is heard.
            answers.expected += 4;
            tasks->library(
                new QObject(&owner), [round](ImportStore& s) { mark(s, "library", round); },
                [&answers](const Outcome<Done>& outcome) { answers.hear(outcome, true); });
            tasks->computeThenLibrary(
                new QObject(&owner), [i](const ImportStore&) { return i * i; },
                [round](ImportStore& s, const int&) { mark(s, "compute", round); },
                [&answers](const Outcome<Done>& outcome) { answers.hear(outcome, true); });
            tasks->library(
                new QObject(&owner), [](ImportStore& s) { return marks(s.database()); },
                [&answers](const Outcome<std::int64_t>& outcome) { answers.hear(outcome, false); });
            tasks->libraryRead(
                new QObject(&owner), [](ImportStore& s) { return marks(s.database()); },
                [&answers](const Outcome<std::int64_t>& outcome) { answers.hear(outcome, false); });
        }
        answers.expected += 1;
        std::stop_source jobStop = tasks->longJob(
            &owner,
            [round](const LongJob& job) {
                int steps = 0;
                while (!job.stop().stop_requested()) {
                    try {
                        job.lane()([round](ImportStore& s) { mark(s, "job", round); });
                    } catch (const SQLError&) {
                        break; // the library closed under the job
                    }
                    ++steps;
                }
                return steps;
            },
            [&answers](const Outcome<int>& outcome) { answers.hear(outcome, false); });
        // Closing at once, after a few answers or with everything heard: each moment a close may come.
        const int waitFor = (round % 3) * 8;
        ASSERT_TRUE(waitUntil([&] { return answers.delivered >= std::min(waitFor, answers.expected - 1); }));
        if (round % 2 == 0) {
            jobStop.request_stop();
            bool closed = false;
            QObject::connect(tasks.get(), &AppTasks::libraryClosed, &owner, [&closed] { closed = true; });
            tasks->closeLibrary();
            ASSERT_TRUE(waitUntil([&] { return closed; }));
        }
        // The other rounds end with the task layer itself: its end finishes the library's work.
        tasks.reset();
        ASSERT_TRUE(opened.expired()) << "round " << round;
        QCoreApplication::processEvents();
        EXPECT_TRUE(answers.unexpected.empty()) << answers.unexpected.front();
        answeredStored += answers.stored;
    }
    // Every write answered as stored is in the file (some stored ones were not heard: their task
    // layer had gone), and none was stored twice.
    LibraryDatabase database(root / "library.db", key);
    const std::int64_t requested = database.withConnection([](const SQLConnection& c) {
        return *c.query("SELECT count(*) FROM lane_marks WHERE lane <> 'job'")[0][0].intValue();
    });
    EXPECT_GE(requested, answeredStored);
    EXPECT_LE(requested, 24 * 12 * 2);
}

// A load on the read lane is answered while the library lane is in the middle of a long write,
// with the library as it was before that write; a write handed to the read lane fails and
// stores nothing.
TEST(LibraryLanesTest, AReadIsAnsweredBesideALongWriteAndWritesNothing) {
    app();
    QTemporaryDir folder;
    const std::filesystem::path root = folder.path().toStdString();
    auto tasks = std::make_unique<AppTasks>();
    tasks->openLibrary(openStore(root));
    QObject owner;
    std::promise<void> inside, release;
    std::shared_future<void> released = release.get_future().share();
    bool written = false;
    tasks->library(
        new QObject(&owner),
        [&inside, released](ImportStore& s) {
            s.database().transaction([&](const SQLConnection& c) {
                c.execute("INSERT INTO lane_marks (lane, round) VALUES ('long', 0)");
                inside.set_value();
                released.wait_for(std::chrono::seconds(10));
            });
        },
        [&written](const Outcome<Done>& outcome) { written = outcome.ok(); });
    inside.get_future().wait();
    std::optional<Outcome<std::int64_t>> read;
    tasks->libraryRead(
        new QObject(&owner), [](ImportStore& s) { return marks(s.database()); },
        [&read](const Outcome<std::int64_t>& outcome) { read = outcome; });
    std::optional<Outcome<Done>> wrote;
    tasks->libraryRead(
        new QObject(&owner), [](ImportStore& s) { mark(s, "read lane", 0); },
        [&wrote](const Outcome<Done>& outcome) { wrote = outcome; });
    const bool readBeside = waitUntil([&] { return read && wrote; });
    release.set_value();
    ASSERT_TRUE(readBeside) << "the read waited for the write";
    ASSERT_TRUE(read->ok()) << errorText(read->error());
    EXPECT_EQ(read->value(), 0);
    EXPECT_FALSE(wrote->ok());
    ASSERT_TRUE(waitUntil([&] { return written; }));
    tasks.reset();
    LibraryDatabase database(root / "library.db", key);
    EXPECT_EQ(marks(database), 1);
}

// A long job that reaches the store through the library lane, as reading does, and a closing step
// that waits for that job to end: the job's last writes, asked for while the library closes, are
// stored, the close ends, and the lane then fails with "The library is locked.".
TEST(LibraryLanesTest, AClosingStepThatWaitsForAJobStillUsingTheLaneEnds) {
    app();
    QTemporaryDir folder;
    const std::filesystem::path root = folder.path().toStdString();
    auto tasks = std::make_unique<AppTasks>();
    tasks->openLibrary(openStore(root));
    std::atomic<bool> stopping = false;
    std::atomic<int> steps = 0;
    StoreLane lane;
    std::promise<void> ended;
    const std::shared_future<void> end = ended.get_future().share();
    QObject jobOwner;
    tasks->longJob(
        &jobOwner,
        [&](const LongJob& job) {
            while (!stopping) {
                job.lane()([](ImportStore& s) { mark(s, "reader", 0); });
                ++steps;
            }
            job.lane()([](ImportStore& s) { mark(s, "release", 0); });
            lane = job.lane();
            ended.set_value();
        },
        [](const Outcome<Done>&) {});
    ASSERT_TRUE(waitUntil([&] { return steps > 5; }));
    std::atomic<bool> endedInTime = false;
    tasks->whenClosing([&] {
        stopping = true;
        endedInTime = end.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    });
    bool closed = false;
    QObject owner;
    QObject::connect(tasks.get(), &AppTasks::libraryClosed, &owner, [&closed] { closed = true; });
    QElapsedTimer closing;
    closing.start();
    tasks->closeLibrary();
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    EXPECT_LT(closing.elapsed(), 10000);
    ASSERT_TRUE(endedInTime) << "the job's last write waited behind the close";
    try {
        lane([](ImportStore& s) { mark(s, "late", 0); });
        ADD_FAILURE() << "a step ran on a closed library";
    } catch (const SQLError& error) {
        EXPECT_EQ(error.what(), std::string(libraryLockedText));
    }
    tasks.reset();

    LibraryDatabase database(root / "library.db", key);
    const auto count = [&](const char* name) {
        return database.withConnection([name](const SQLConnection& c) {
            return *c.query("SELECT count(*) FROM lane_marks WHERE lane = ?1", {name})[0][0].intValue();
        });
    };
    EXPECT_EQ(count("release"), 1);
    EXPECT_EQ(count("late"), 0);
    EXPECT_GE(count("reader"), 6);
}

// An opening closes the library before it, and a close asked then waits behind that one: the
// close is heard once, after the last store has closed, not when the first has, so that whoever
// hears it (a test that removes the folders, an erase) finds no library file still being written.
TEST(LibraryLanesTest, ClosesBackToBackAreHeardOnceAfterTheLastStoreHasClosed) {
    app();
    QTemporaryDir folder;
    const std::filesystem::path root = folder.path().toStdString();
    auto tasks = std::make_unique<AppTasks>();
    auto second = openStore(root / "second");
    mark(*second, "second", 0); // its write-ahead log goes when it closes
    const auto log = root / "second" / "library.db-wal";
    ASSERT_TRUE(std::filesystem::exists(log));
    tasks->openLibrary(openStore(root / "first"));
    tasks->openLibrary(second);
    int heard = 0;
    bool logLeft = false;
    QObject owner;
    QObject::connect(tasks.get(), &AppTasks::libraryClosed, &owner, [&] {
        ++heard;
        logLeft = std::filesystem::exists(log);
    });
    std::promise<void> reached, release;
    auto released = release.get_future();
    tasks->closeLibrary([&](ImportStore&) {
        reached.set_value();
        released.wait();
    });
    // The first close had told the GUI thread before the second one's last step began.
    ASSERT_EQ(reached.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    QCoreApplication::processEvents();
    EXPECT_EQ(heard, 0) << "heard while the second library was still closing";
    release.set_value();
    ASSERT_TRUE(waitUntil([&] { return heard > 0; })) << "no close heard in 30 s";
    EXPECT_FALSE(logLeft) << "heard before the second store had closed";
    QCoreApplication::processEvents();
    EXPECT_EQ(heard, 1);
    tasks.reset();
}

// A program that closes its library and ends without waiting, as a tool or a benchmark may: the
// application object's end waits for the close on the lane, so nothing of the library is left
// running while the process exits. Ends the process: with 0 once the store was gone in time.
[[noreturn]] void closeAndEnd(const std::filesystem::path& root) {
    std::weak_ptr<ImportStore> opened;
    {
        int argc = 1;
        char name[] = "LibraryLanesTests";
        char* argv[] = {name, nullptr};
        QCoreApplication application(argc, argv);
        QObject owner;
        auto store = openStore(root);
        opened = store;
        AppTasks::shared().openLibrary(std::move(store));
        for (int i = 0; i < 20; ++i)
            AppTasks::shared().library(
                &owner, [i](ImportStore& s) { mark(s, "library", i); }, [](const Outcome<Done>&) {});
        AppTasks::shared().closeLibrary();
    }
    const bool closed = opened.expired();
    std::filesystem::remove_all(root);
    std::exit(closed ? 0 : 1);
}

TEST(LibraryLanesTest, AProgramThatEndsRightAfterClosingItsLibraryWaitsForTheClose) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QTemporaryDir folder;
    EXPECT_EXIT(closeAndEnd(folder.path().toStdString()), ::testing::ExitedWithCode(0), "");
}

} // namespace
