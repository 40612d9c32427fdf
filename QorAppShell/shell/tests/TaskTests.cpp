// The task layer against a real library store and real files: its library lane, compute pool and
// long jobs, the quit, and the bell that reads through it.
#include "appcore/AppTasks.h"
#include "appcore/LibraryLock.h"
#include "shell/ShellControls.h"
#include "guitesting/TestSupport.h"

#include <base/PlainError.h>
#include <intake/ImportPreparation.h>
#include <QorPages/SamplePDF.h>
#include <database/LibraryDatabase.h>
#include <store/ImportStore.h>
#include <store/records/NotificationStore.h>
#include <store/documents/DocumentStore.h>
#include <store/documents/LibraryRowStore.h>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <latch>
#include <mutex>
#include <memory>
#include <numeric>
#include <thread>

using namespace qor;
using namespace std::chrono_literals;

namespace {

// A gate a job waits at until the test opens it.
struct Gate {
    // Counted down by the job, waited for by the test: once it is down, the job is known to be
    // running and to hold its thread. Both latches start at 1 and can't be raised again, so a gate
    // serves one pass; a second pass() would count below zero, which std::latch doesn't allow.
    std::latch reached{1};
    std::latch opened{1};
    void pass() {
        // Has to come before the wait. The other way round, the job would wait for a test that is
        // itself still waiting for the job to arrive.
        reached.count_down();
        opened.wait();
    }
};

// Each test gets a fresh store, opened in the shared task layer. That layer outlives the test, so
// the library has to be closed again before the next SetUp opens another.
class TaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::app();
        store = test::makeLibraryStore();
        AppTasks::shared().openLibrary(store);
    }
    void TearDown() override {
        // A test that locked the library has none left to close, and waiting here for a second
        // libraryClosed would run out the full minute and fail.
        if (!AppTasks::shared().hasLibrary()) return;
        QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
        AppTasks::shared().closeLibrary();
        // wait() runs the event loop until a new emission arrives, which is also what lets answers
        // still under way be dealt with before the test object goes.
        ASSERT_TRUE(closed.wait(60000));
    }
    // Rethrowing is how the object inside an exception_ptr is reached. The pointer must not be
    // null, and something thrown that isn't a std::exception passes through uncaught.
    static std::string errorText(const std::exception_ptr& error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            return e.what();
        }
    }
    // The test's own share of the store, which lets it ask isClosed() after the task layer has let
    // go of the library.
    std::shared_ptr<ImportStore> store;
};

TEST_F(TaskTest, LibraryWorkRunsInOrderOffTheGuiThreadAndAnswersOnIt) {
    // Guards ran and workers. The test is there to show that one thread does the work, so it can't
    // rely on that while recording.
    std::mutex lock;
    std::vector<int> ran;
    std::vector<std::thread::id> workers;
    std::vector<int> delivered;
    // Touched on the GUI thread alone. An answer delivered inside library() would still find it
    // true.
    bool requesting = true;
    // One owner for each request, because an owner hears only its newest one: with a single owner
    // most of the 20 answers would be dropped.
    std::vector<std::unique_ptr<QObject>> owners;
    for (int i = 0; i < 20; ++i) {
        owners.push_back(std::make_unique<QObject>());
        AppTasks::shared().library(
            owners.back().get(),
            [&, i](ImportStore& s) {
                std::lock_guard guard(lock);
                ran.push_back(i);
                workers.push_back(std::this_thread::get_id());
                // The store is empty, so total() is 0 and request 7 answers 0 + 7 = 7. The
                // delivered numbers therefore show which request each answer belongs to, as well
                // as their order.
                return s.documents().counts().total() + i;
            },
            [&](const Outcome<std::int64_t>& outcome) {
                EXPECT_FALSE(requesting); // never from inside the request
                EXPECT_EQ(QThread::currentThread(), qApp->thread());
                delivered.push_back(static_cast<int>(outcome.value()));
            });
    }
    requesting = false;
    ASSERT_TRUE(test::waitFor([&] { return delivered.size() == 20u; }, 5000));
    std::vector<int> inOrder(20);
    std::iota(inOrder.begin(), inOrder.end(), 0);
    // Read without the mutex: all 20 answers have arrived, so no work is left that could still
    // write.
    EXPECT_EQ(ran, inOrder);
    EXPECT_EQ(delivered, inOrder);
    EXPECT_NE(workers.front(), std::this_thread::get_id());
    // Counts how often the first worker's id occurs; 20 of 20 means one thread did all the work.
    EXPECT_EQ(std::count(workers.begin(), workers.end(), workers.front()), 20);
}

TEST_F(TaskTest, AnOwnerOnlyHearsItsNewestRequest) {
    QObject owner;
    Gate gate;
    std::vector<int> delivered;
    // Requests from the same owner, told apart by the number they answer. Only a request made with
    // wait set passes the gate, which can be passed once.
    auto ask = [&](int n, bool wait) {
        AppTasks::shared().library(
            &owner,
            [&gate, n, wait](ImportStore&) {
                if (wait) gate.pass();
                return n;
            },
            [&](const Outcome<int>& outcome) { delivered.push_back(outcome.value()); });
    };
    ask(1, true);
    // Makes sure request 1 is already running, not just queued, when 2 and 3 replace it.
    gate.reached.wait();
    ask(2, false);
    ask(3, false);
    gate.opened.count_down();
    // Compares the whole vector, so an answer from 1 or 2 would make it {1, 3} or {2, 3} and the
    // wait would time out.
    ASSERT_TRUE(test::waitFor([&] { return delivered == std::vector<int>{3}; }, 5000));
    // Dropping leaves an answer already on its way unheard.
    ask(4, false);
    // Nothing has run the event loop since the request, so even if the work is done by now its
    // answer can't have been delivered yet.
    AppTasks::shared().drop(&owner);
    // That nothing arrives can't be waited for, so the event loop gets 100 ms in which a wrong
    // delivery would show.
    QTest::qWait(100);
    EXPECT_EQ(delivered, std::vector<int>{3});
}

TEST_F(TaskTest, AnOwnerThatIsGoneHearsNothing) {
    int delivered = 0;
    Gate gate;
    // Deleted by hand at a chosen moment. The handler uses the label itself, as a page's handler
    // would, so a delivery after the delete would touch freed memory.
    auto* busy = new QLabel; // destroyed while its work runs
    AppTasks::shared().library(
        busy, [&gate](ImportStore&) { gate.pass(); },
        [&, busy](const Outcome<Done>&) {
            ++delivered;
            busy->setText(QStringLiteral("touched"));
        });
    gate.reached.wait();
    delete busy;
    // Opened after the delete, so the work ends when its owner is already gone.
    gate.opened.count_down();
    auto* answered = new QLabel; // destroyed after its answer was posted, before it arrived
    std::latch ran(1);
    AppTasks::shared().library(
        answered, [&ran](ImportStore&) { ran.count_down(); },
        [&, answered](const Outcome<Done>&) {
            ++delivered;
            answered->setText(QStringLiteral("touched"));
        });
    ran.wait();
    // A plain sleep, because QTest::qWait would run the event loop and deliver the answer while
    // the label still exists.
    QThread::msleep(50); // the answer is posted by now
    delete answered;
    QTest::qWait(100);
    EXPECT_EQ(delivered, 0);
}

TEST_F(TaskTest, RepliesFromAnyThreadArriveLaterOnTheGuiThread) {
    QObject owner;
    std::vector<QString> heard;
    // reply() gives back a function that carries an answer to the GUI thread from whichever thread
    // calls it.
    auto soon = AppTasks::shared().reply<QString>(&owner, [&](const Outcome<QString>& outcome) {
        EXPECT_EQ(QThread::currentThread(), qApp->thread());
        heard.push_back(outcome.value());
    });
    soon(QStringLiteral("at once")); // a handler that answers on the calling thread
    // Even when called on the GUI thread, the handler waits for the event loop, so the caller
    // doesn't find its state changed in the middle of its own code.
    EXPECT_TRUE(heard.empty());
    ASSERT_TRUE(test::waitFor([&] { return heard.size() == 1u; }, 5000));
    auto later = AppTasks::shared().reply<QString>(&owner, [&](const Outcome<QString>& outcome) {
        EXPECT_EQ(QThread::currentThread(), qApp->thread());
        heard.push_back(outcome.value());
    });
    // The thread has ended before the event loop runs again, so the answer must not depend on the
    // thread that gave it.
    std::thread([later] { later(QStringLiteral("from a service thread")); }).join();
    ASSERT_TRUE(test::waitFor([&] { return heard.size() == 2u; }, 5000));
    EXPECT_EQ(heard.back(), QStringLiteral("from a service thread"));
}

TEST_F(TaskTest, LockingLetsTheRunningWorkEndFailsTheQueuedAndThenClosesTheStore) {
    Gate gate;
    // Four owners, so that each request gets its own answer and none replaces another.
    QObject running, queued1, queued2, later;
    std::optional<std::int64_t> runningAnswer;
    std::vector<std::string> failures;
    bool queuedWorkRan = false;
    auto failed = [&](const Outcome<Done>& outcome) {
        ASSERT_FALSE(outcome.ok());
        failures.push_back(errorText(outcome.error()));
    };
    AppTasks::shared().library(
        &running,
        [&gate](ImportStore& s) {
            gate.pass();
            // Uses the store after the lock was asked for; had the close not waited, this read
            // would fail and the answer would be -1 instead of 0.
            return s.documents().counts().total(); // still open: the close waits for this
        },
        [&](const Outcome<std::int64_t>& outcome) { runningAnswer = outcome.ok() ? outcome.value() : -1; });
    gate.reached.wait();
    for (QObject* owner : {&queued1, &queued2})
        AppTasks::shared().library(
            owner, [&](ImportStore&) { queuedWorkRan = true; }, failed);
    QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
    LibraryLock::shared().setState(LibraryLock::State::unlocked);
    LibraryLock::shared().lock(QStringLiteral("command"));
    // False as soon as the lock is asked for, well before the store is closed: new requests are
    // turned away while the running one finishes.
    EXPECT_FALSE(AppTasks::shared().hasLibrary());
    AppTasks::shared().library(
        &later, [&](ImportStore&) { queuedWorkRan = true; }, failed);
    QTest::qWait(50);
    // The gate is still shut here, so the one failure heard so far is that of the request made
    // after the lock. The two queued ones follow once the running work has ended, which makes
    // three.
    EXPECT_FALSE(store->isClosed());                                         // the running work still has it
    EXPECT_EQ(failures, std::vector<std::string>{"The library is locked."}); // new work fails at once
    gate.opened.count_down();
    ASSERT_TRUE(closed.wait(60000));
    EXPECT_TRUE(store->isClosed());
    EXPECT_EQ(runningAnswer, 0);
    // The failures travel through the event loop separately from libraryClosed, so they may still
    // be on their way when the signal arrives.
    ASSERT_TRUE(test::waitFor([&] { return failures.size() == 3u; }, 5000));
    EXPECT_EQ(failures, std::vector<std::string>(3, "The library is locked."));
    EXPECT_FALSE(queuedWorkRan);
}

TEST_F(TaskTest, AFullLibraryQueueAnswersBusyAtOnce) {
    Gate gate;
    QObject first;
    AppTasks::shared().library(
        &first, [&gate](ImportStore&) { gate.pass(); }, [](const Outcome<Done>&) {});
    // Waits until the first job has left the queue and occupies the lane. Otherwise it might still
    // take up a place and the count below would be off by one.
    gate.reached.wait();
    std::vector<std::unique_ptr<QObject>> owners;
    int answered = 0;
    std::vector<std::string> refusals;
    // With the lane held, none of these can start: 64 find a place in the queue and the 65th is
    // refused. A change to the queue's bound has to change this number too.
    for (int i = 0; i < 65; ++i) {
        owners.push_back(std::make_unique<QObject>());
        AppTasks::shared().library(
            owners.back().get(), [](ImportStore&) {},
            [&](const Outcome<Done>& outcome) {
                ++answered;
                if (!outcome.ok()) refusals.push_back(errorText(outcome.error()));
            });
    }
    // Checked before the gate opens, so the refusal can't be an answer that waited for the lane to
    // clear.
    ASSERT_TRUE(test::waitFor(
        [&] { return refusals == std::vector<std::string>{"The library is busy. Try again in a moment."}; }, 5000));
    gate.opened.count_down();
    // The 64 queued answers and the one refusal: a full queue turns away the newcomer and loses
    // nothing it had accepted.
    ASSERT_TRUE(test::waitFor([&] { return answered == 65; }, 5000));
}

TEST_F(TaskTest, ComputeWorkAndLongJobsAnswerOnlyTheNewestRequest) {
    QObject owner;
    Gate first;
    std::atomic<bool> firstEnded{false};
    std::vector<int> computed;
    AppTasks::shared().compute(
        &owner,
        [&] {
            first.pass();
            firstEnded = true;
            return 1;
        },
        [&](const Outcome<int>& outcome) { computed.push_back(outcome.value()); });
    // The first job now holds a pool thread, so the second can answer only from another one.
    first.reached.wait();
    AppTasks::shared().compute(
        &owner,
        [] {
            EXPECT_NE(QThread::currentThread(), qApp->thread());
            return 2;
        },
        [&](const Outcome<int>& outcome) {
            EXPECT_EQ(QThread::currentThread(), qApp->thread());
            computed.push_back(outcome.value());
        });
    ASSERT_TRUE(test::waitFor([&] { return computed == std::vector<int>{2}; }, 5000));
    first.opened.count_down();
    // The job uses this test's locals by reference, so it must be done with them before the test
    // returns. The flag is set just before the job's answer, which is why a further wait follows.
    ASSERT_TRUE(test::waitFor([&] { return firstEnded.load(); }, 5000));
    QTest::qWait(100);
    EXPECT_EQ(computed, std::vector<int>{2});

    // A long job's progress lines are heard while its answer is wanted, then no more.
    Gate held;
    // Set after the late progress line, so once it is true that line has been sent and had its
    // chance to be heard.
    std::atomic<bool> heldEnded{false};
    std::vector<int> answered;
    QStringList lines;
    const auto hear = [&](const QString& line) { lines.append(line); };
    AppTasks::shared().longJob(
        &owner,
        [&](const LongJob& job) {
            job.progress(QStringLiteral("early"));
            held.pass();
            job.progress(QStringLiteral("late"));
            heldEnded = true;
            return 1;
        },
        [&](const Outcome<int>& outcome) { answered.push_back(outcome.value()); }, hear);
    held.reached.wait();
    // The early line has to be heard before the second request is made, since that request ends
    // the owner's interest in the first job's lines.
    ASSERT_TRUE(test::waitFor([&] { return lines == QStringList{QStringLiteral("early")}; }, 5000));
    AppTasks::shared().longJob(
        &owner, [](const LongJob&) { return 2; },
        [&](const Outcome<int>& outcome) { answered.push_back(outcome.value()); }, hear);
    // Arrives while the first job is still held: long jobs don't wait for one another.
    ASSERT_TRUE(test::waitFor([&] { return answered == std::vector<int>{2}; }, 5000));
    held.opened.count_down();
    ASSERT_TRUE(test::waitFor([&] { return heldEnded.load(); }, 5000));
    QTest::qWait(100);
    EXPECT_EQ(answered, std::vector<int>{2});
    EXPECT_EQ(lines, QStringList{QStringLiteral("early")});
}

TEST_F(TaskTest, AFullComputePoolAnswersBusyAtOnce) {
    std::atomic<int> started{0};
    std::latch release(1);
    // A task layer of its own, so that the shared one isn't blocked. It is declared before the
    // releasing guard and so destroyed after it: the latch opens first, and the threads can be
    // joined.
    AppTasks tasks;
    // Released however the test ends: the pool's threads are joined with the tasks.
    const std::unique_ptr<std::latch, void (*)(std::latch*)> releasing(&release,
                                                                       [](std::latch* l) { l->count_down(); });
    const auto block = [&] {
        ++started;
        release.wait();
    };
    // Workers take jobs off the queue as they start, which makes room again: fill until none starts.
    for (int seen = -1; seen != started.load();) {
        // Starts at -1 so that the loop runs at least once. With 4 workers, the first round sees
        // 0, fills the queue, and 4 jobs start; the second sees 4, fills the places they left, and
        // none starts, so 4 equals 4 and the pool is full.
        seen = started.load();
        // Returns false once the queue has no room, which ends the round.
        while (tasks.tryCompute(block)) {}
        std::this_thread::sleep_for(100ms);
    }
    QObject owner;
    std::vector<std::string> refusals;
    tasks.compute(
        &owner, [] { return 1; }, [&](const Outcome<int>& outcome) { refusals.push_back(errorText(outcome.error())); });
    ASSERT_TRUE(test::waitFor([&] { return refusals == std::vector<std::string>{AppTasks::busyText.toStdString()}; }));
}

TEST_F(TaskTest, ALongJobStopsWhenAskedAndWhatItThrowsReachesItsOwner) {
    QObject owner;
    std::optional<bool> stopped;
    // The stop source is the caller's handle on the job; asking it to stop doesn't drop the
    // owner's interest, so the answer is still delivered.
    std::stop_source stop = AppTasks::shared().longJob(
        &owner,
        [](const LongJob& job) {
            std::mutex lock;
            std::condition_variable_any never;
            std::unique_lock guard(lock);
            // The predicate stays false, so a stop request is the one thing that ends this wait.
            // It needs condition_variable_any, as std::condition_variable takes no stop token. A
            // stop asked for before the job gets here ends the wait at once.
            never.wait(guard, job.stop(), [] { return false; });
            return job.stop().stop_requested();
        },
        [&](const Outcome<bool>& outcome) { stopped = outcome.value(); });
    stop.request_stop();
    ASSERT_TRUE(test::waitFor([&] { return stopped.has_value(); }, 10000));
    EXPECT_TRUE(*stopped);

    // The job ends with the error as its owner's answer; the process and the task layer run on.
    struct Case {
        std::function<void()> fail;
        std::string heard;
    };
    // A PlainError's text is meant for the user and comes through as it is. The text of another
    // exception is replaced by the fallback, and so is a thrown value that isn't an exception at
    // all.
    const std::vector<Case> cases{
        {[] { throw PlainError("The backup couldn't be written."); }, "The backup couldn't be written."},
        {[] { throw std::runtime_error("bad_weak_ptr in the engine"); }, "Something went wrong."},
        {[] { throw 42; }, "Something went wrong."},
    };
    for (const Case& test : cases) {
        std::optional<std::string> heard;
        AppTasks::shared().longJob(
            &owner, [&test](const LongJob&) { test.fail(); },
            [&](const Outcome<Done>& outcome) {
                ASSERT_FALSE(outcome.ok());
                heard = PlainError::report(outcome.error(), "Something went wrong.");
            });
        // Waiting inside the loop matters twice: the job and its handler refer to this round's
        // variables, and the next request from the same owner would replace this one.
        ASSERT_TRUE(test::waitFor([&] { return heard.has_value(); }, 10000));
        EXPECT_EQ(*heard, test.heard);
    }
}

TEST_F(TaskTest, TheLibraryLaneAnswersReadsWhileFilesAreHashedAndSealed) {
    QTemporaryDir inbox;
    std::vector<std::filesystem::path> files;
    for (int i = 0; i < 20; ++i) {
        files.push_back(inbox.filePath(QStringLiteral("bill-%1.pdf").arg(i)).toStdString());
        SamplePDF::write({"Corner Market", "Bill " + std::to_string(i), "Total 12.50"}, files.back());
    }
    // Two owners, since a count asked for by the intake's own owner would replace the intake and
    // its summary would not be heard.
    QObject intake, page;
    Gate sealed;
    std::optional<IntakeSummary> summary;
    // The first function runs in the compute pool, the second on the library lane with what the
    // first returned. The gate at the end of the first stops the intake between the two.
    AppTasks::shared().computeThenLibrary(
        &intake,
        [&](const ImportStore& library) {
            auto made = ImportPreparation::prepareAndSeal(files, library);
            sealed.pass();
            return made;
        },
        [](ImportStore& s, const ImportPreparation::Sealed& made) {
            return ImportPreparation::addSealed(made, s, "drop");
        },
        [&](const Outcome<IntakeSummary>& outcome) { summary = outcome.value(); });
    sealed.reached.wait(); // every file hashed and sealed, no row added yet
    std::optional<std::int64_t> counted;
    AppTasks::shared().library(
        &page, [](ImportStore& s) { return s.documents().counts().total(); },
        [&](const Outcome<std::int64_t>& outcome) { counted = outcome.value(); });
    // Answers while the intake is still held, which shows that hashing and sealing don't occupy
    // the lane.
    ASSERT_TRUE(test::waitFor([&] { return counted.has_value(); }, 5000));
    EXPECT_EQ(*counted, 0);
    sealed.opened.count_down();
    ASSERT_TRUE(test::waitFor([&] { return summary.has_value(); }, 10000));
    EXPECT_EQ(*summary, (IntakeSummary{20, 0, 0, 0, 0, {}}));
}

// A library in a folder of its own, opened again as often as a test likes.
std::shared_ptr<ImportStore> libraryIn(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder / "Files");
    // The same fixed keys on each call: a library written through one store can be read through
    // the next one opened on its folder.
    SymmetricKey filesKey{};
    filesKey.fill(7);
    return std::make_shared<ImportStore>(std::make_shared<LibraryDatabase>(folder / "library.db", DatabaseKey(32, 9)),
                                         folder / "Files", filesKey);
}

// Quit while files are on their way in: mail attachments waiting in the staging folder and dropped
// files, one of them still being sealed when the quit begins. Each is stored, the long job is
// joined, and only then does the staging folder go.
TEST_F(TaskTest, FilesQueuedAtQuitAreStoredBeforeTheStagingGoes) {
    QTemporaryDir root;
    const std::filesystem::path folder = root.filePath(QStringLiteral("Library")).toStdString();
    auto library = libraryIn(folder);
    const std::filesystem::path staging = ImportPreparation::stagingFolder(*library);
    std::vector<std::filesystem::path> files;
    for (int i = 0; i < 6; ++i) {
        // Files 0 to 2 each get a folder inside the staging folder, as mail attachments; 3 to 5
        // lie beside the library, where removing the staging folder doesn't reach them.
        const std::filesystem::path place = i < 3 ? staging / ("mail-" + std::to_string(i)) : folder.parent_path();
        std::filesystem::create_directories(place);
        files.push_back(place / ("bill-" + std::to_string(i) + ".pdf"));
        SamplePDF::write({"Corner Market", "Bill " + std::to_string(i), "Total 12.50"}, files.back());
    }
    QObject owner;
    auto tasks = std::make_unique<AppTasks>();
    tasks->openLibrary(library);
    // Takes the path by value and must run last: removed any earlier, the staging folder would
    // take files with it that are still to be sealed.
    tasks->whenFinished(&owner, [staging] { std::filesystem::remove_all(staging); });
    Gate held;
    std::atomic<bool> jobEnded{false};
    // Lets the held intake go only once the quit has asked it to stop.
    tasks->longJob(
        &owner,
        [&](const LongJob& job) {
            std::mutex lock;
            std::condition_variable_any never;
            std::unique_lock guard(lock);
            never.wait(guard, job.stop(), [] { return false; });
            // The quit must ask long jobs to stop before it waits for the intakes. In the other
            // order it would wait for file 0, which waits for this job, which waits to be asked.
            held.opened.count_down();
            jobEnded = true;
        },
        [](const Outcome<Done>&) {});
    const auto takeIn = [&](const std::filesystem::path& file, bool hold) {
        // All six intakes share one owner, so later ones replace the earlier answers. The work
        // itself is still done, as the six rows counted below show.
        tasks->computeThenLibrary(
            &owner,
            [&held, file, hold](const ImportStore& opened) {
                auto made = ImportPreparation::prepareAndSeal({file}, opened);
                if (hold) held.pass();
                return made;
            },
            [](ImportStore& s, const ImportPreparation::Sealed& made) {
                return ImportPreparation::addSealed(made, s, "email");
            },
            [](const Outcome<IntakeSummary>&) {});
    };
    takeIn(files[0], true);
    // File 0 is now held in the pool, and the quit begins with it unfinished and the other five
    // handed in behind it.
    held.reached.wait();
    for (std::size_t i = 1; i < files.size(); ++i) takeIn(files[i], false);
    // Blocks until the work is done and the library closed, so the checks after it need no
    // waiting.
    tasks->finishLibraryWork();

    EXPECT_TRUE(jobEnded);
    EXPECT_TRUE(library->isClosed());
    EXPECT_FALSE(std::filesystem::exists(staging));
    // Reads back through a new store, so the rows and files are known to be on disk and not just
    // in the memory of the closed one.
    const auto reopened = libraryIn(folder);
    const auto rows = reopened->rows().libraryRows();
    ASSERT_EQ(rows.size(), files.size());
    for (const LibraryRow& row : rows) EXPECT_FALSE(reopened->fileData(row.sha256).empty());
    // Once finished, the task layer takes nothing more.
    std::optional<std::string> refused;
    tasks->longJob(
        &owner, [](const LongJob&) {}, [&](const Outcome<Done>& outcome) { refused = errorText(outcome.error()); });
    // The refusal, too, comes through the event loop and not from inside longJob().
    ASSERT_TRUE(test::waitFor([&] { return refused.has_value(); }));
    EXPECT_EQ(*refused, "The library is locked.");
}

// The bell on a real store: badge, list, marking, and the failure panel of a locked library.
TEST_F(TaskTest, BellReadsTheLibraryAndShowsFailureWhenLocked) {
    // Fixed so that the English texts compared below don't depend on the machine's language.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ASSERT_TRUE(store->bell().notify(BellNotification::Kind::importFinished, "3 documents imported", "", std::nullopt,
                                     "done:1"));
    ASSERT_TRUE(store->bell().notify(BellNotification::Kind::reminder, "Electricity bill due", "Acme Power, $84.20",
                                     std::nullopt, "reminder:calendar.event.7@2025-03-04"));
    // The list runs newest first, so back() is the import notice. It is marked read, which leaves
    // the reminder as the one unread.
    store->bell().markNotificationsRead(store->bell().notifications(50).back().id);
    ShellPage opened = ShellPage::home;
    NotificationBell bell(NotificationBell::Source::library(),
                          [&](const NotificationBell::Item& n) { opened = n.page(); });
    // Each wait on this spy needs a new emission, so every step below that starts a read is
    // followed by a wait of its own.
    QSignalSpy loaded(&bell, &NotificationBell::loaded);
    bell.show(); // the first read starts as soon as the bell shows
    ASSERT_TRUE(loaded.wait(60000));
    EXPECT_EQ(bell.unread(), 1);
    EXPECT_EQ(bell.accessibleName(), QStringLiteral("Notifications, 1 unread"));
    EXPECT_EQ(bell.findChild<QLabel*>(QStringLiteral("bellBadge"))->text(), QStringLiteral("1"));

    bell.click();
    ASSERT_TRUE(bell.listPopup());
    // Opening the list reads the library again, and the rows exist once that read has answered.
    ASSERT_TRUE(loaded.wait(60000));
    auto rows = bell.listPopup()->findChildren<QPushButton*>(QStringLiteral("notificationRow"));
    ASSERT_EQ(rows.size(), 2);
    // Takes the first three parts between commas, "Unread: Electricity bill due", "Acme Power" and
    // "$84.20", and leaves out whatever follows them.
    EXPECT_EQ(rows.first()->accessibleName().section(QStringLiteral(", "), 0, 2),
              QStringLiteral("Unread: Electricity bill due, Acme Power, $84.20"));
    // While the list is open it follows each newer answer.
    ASSERT_TRUE(store->bell().notify(BellNotification::Kind::mail, "Mailbox unreachable", "", std::nullopt, "mail:x"));
    bell.reload();
    ASSERT_TRUE(loaded.wait(60000));
    // Looked up again, as the rows found earlier belong to the list before this answer. Newest
    // first, they are now the mail notice, the reminder and the import.
    rows = bell.listPopup()->findChildren<QPushButton*>(QStringLiteral("notificationRow"));
    ASSERT_EQ(rows.size(), 3);
    rows[1]->click(); // the reminder: marked read, the list closes and its page opens
    EXPECT_EQ(opened, ShellPage::calendar);
    ASSERT_TRUE(loaded.wait(60000));
    // The mail notice made it 2 unread, and reading the reminder brings it back to 1. The next
    // line asks the store itself, so the mark is known to be saved and not just shown.
    EXPECT_EQ(bell.unread(), 1);
    EXPECT_EQ(store->bell().unreadNotificationCount(), 1);

    LibraryLock::shared().setState(LibraryLock::State::unlocked);
    LibraryLock::shared().setState(LibraryLock::State::locked);
    bell.click();
    // loaded is emitted for a read that failed as well; loadFailed() tells the two apart.
    ASSERT_TRUE(loaded.wait(60000));
    EXPECT_TRUE(bell.loadFailed());
    EXPECT_EQ(bell.unread(), 1); // the last known count stays
    QStringList texts;
    for (auto* label : bell.listPopup()->findChildren<QLabel*>()) texts.append(label->text());
    EXPECT_TRUE(texts.contains(QStringLiteral("Couldn't load notifications")));
    // The rows of the last good read must not stay on show beside the failure text once the
    // library is locked.
    EXPECT_TRUE(bell.listPopup()->findChildren<QPushButton*>(QStringLiteral("notificationRow")).isEmpty());
    bell.listPopup()->close();
}

} // namespace
