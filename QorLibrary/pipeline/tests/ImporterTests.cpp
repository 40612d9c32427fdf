// The run loop and its stages over a real encrypted library, with stage closures that read a
// script from each document's own file: "pages N", then optional words such as "error 3" (page 3,
// counted from 0, replies with an error), "broken" (the file is no PDF), "code notPDF" (the code
// the error replies carry, none without), "pending" (pages need the model).
#include "tests/support/FakeLogind.h"
#include "base/SerialExecutor.h"
#include "pipeline/Importer.h"
#include "pipeline/SecondLookStage.h"
#include "pipeline/PictureStage.h"
#include "reading/PageReadError.h"
#include "reading/ReadingLog.h"
#include "database/SealedFile.h"
#include "testing/StorageTestSupport.h"
#include "store/cards/CardStore.h"
#include "store/cards/FigureRecheckStore.h"
#include "store/records/NotificationStore.h"
#include "store/documents/DocumentStore.h"
#include "store/chunks/ChunkStore.h"
#include "store/documents/DocumentEditStore.h"
#include "store/documents/DuplicateStore.h"
#include "store/documents/FlaggedDocumentStore.h"
#include "store/documents/PageStore.h"

#include <QorInference/UserDefaults.h>
#include <services/MessageCoding.h>

#include <gmock/gmock.h>
#include <sqlite3.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

namespace qor::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// What one document's bytes ask of the page reader. The defaults describe a document that reads
// well: one page with a text layer, no errors and no code.
struct Script {
    std::int64_t pages = 1;
    std::set<std::int64_t> errors;
    std::set<std::int64_t> skipped; // passed over as no document
    bool broken = false;
    bool pending = false;
    bool dropped = false; // the page service goes away under every read
    // Put on error replies alone; a page that reads well has its code cleared again in
    // scriptedPage.
    std::optional<ErrorCode> code;
};

// Reads the content word by word, and a word that takes a value consumes the next one too. Words
// it doesn't know are passed over, so a test can append "#2" to give documents of the same script
// different bytes and so different hashes. "pages 2 skip 0 skip 1" gives pages 2 and skipped {0,
// 1}; "pages 3 #2" gives pages 3 and nothing else.
Script script(const SharedBytes& pdf) {
    Script s;
    std::istringstream in{std::string(pdf.view())};
    for (std::string word; in >> word;) {
        if (word == "pages") in >> s.pages;
        if (word == "error") {
            std::int64_t page = 0;
            in >> page;
            s.errors.insert(page);
        }
        if (word == "skip") {
            std::int64_t page = 0;
            in >> page;
            s.skipped.insert(page);
        }
        if (word == "broken") s.broken = true;
        if (word == "pending") s.pending = true;
        if (word == "dropped") s.dropped = true;
        if (word == "code") {
            std::string raw;
            in >> raw;
            s.code = errorCode(raw);
        }
    }
    return s;
}

// Plays the page service for one page, counted from 0. The order of the checks matters: a dropped
// service throws before there is any reply, a broken file answers without a page count, and a
// failing page answers with the count, so a caller can learn the document's length from a reply
// that carries an error.
PageReply scriptedPage(const SharedBytes& pdf, std::int64_t page) {
    const Script s = script(pdf);
    if (s.dropped) throw std::runtime_error("page service dropped the connection");
    PageReply reply;
    // Set before the checks so that both kinds of error reply carry it, and cleared below once the
    // page is known to be read.
    reply.errorCode = s.code;
    if (s.broken) {
        reply.error = "not a readable PDF";
        return reply;
    }
    reply.pageCount = s.pages;
    if (s.errors.contains(page)) {
        reply.error = "the page could not be rendered";
        return reply;
    }
    reply.errorCode.reset();
    // A skipped page has a source and a page count but no lines, so it counts as read while
    // holding no text.
    if (s.skipped.contains(page)) {
        reply.source = "skipped";
        return reply;
    }
    // A pending page comes back without lines; the test's transcribe closure has to supply them.
    reply.source = s.pending ? "pending" : "text-layer";
    // The text counts pages from 1 while the argument counts from 0: page 1 reads "Page 2". The
    // second line carries letters outside ASCII, so the stored text also shows that UTF-8 comes
    // through whole.
    if (!s.pending) reply.lines = {"Page " + std::to_string(page + 1), "Straße 12,50 €"};
    return reply;
}

// Opens a library for each test, collects the log lines and builds importers over the store. The
// fixture owns the store and the importers merely borrow it, so an importer has to be gone, or its
// run ended, before the store is closed.
class ImporterTest : public LibraryFolder {
protected:
    void SetUp() override {
        LibraryFolder::SetUp();
        store = openStore();
        // The recorder captures this fixture and can be called from a run's threads, which is why
        // it takes the lock. The one it replaces is kept so that TearDown can put it back.
        previous = ReadingLog::setRecorder([this](int, const std::string&, const std::string& text) {
            std::lock_guard lock(logMutex);
            logLines.push_back(text);
        });
    }
    void TearDown() override {
        // Put back while the fixture still lives, since the recorder set in SetUp writes to its
        // members.
        ReadingLog::setRecorder(previous);
        store.reset();
        LibraryFolder::TearDown();
    }

    // Queues a document the way an import would leave it: a row in the library and the sealed file
    // under its hash. The hash names the file and finds the row again for the returned id, so
    // documents that are in the library together need contents that differ.
    std::int64_t add(const std::string& name, const std::string& content) {
        const std::string sha = sha256Hex(content);
        EXPECT_TRUE(
            store->documents().addDocument(sha, name, static_cast<std::int64_t>(content.size()), "queued", "test", {}));
        const auto plain = folder / (sha + ".plain");
        std::ofstream(plain, std::ios::binary) << content;
        // The plain copy is just the source for the sealed one and is removed afterwards, so a run
        // has the sealed file alone to read.
        SealedFile::write(plain, store->sealedFileURL(sha), sha, filesKey());
        std::filesystem::remove(plain);
        return scalar(store->database(), "SELECT id FROM documents WHERE sha256 = ?1", {sha});
    }

    // Sets the page reader and leaves the other stages unset, for a test to fill in those it
    // needs. A test that puts in its own readPage and calls scriptedPage directly isn't counted in
    // reads.
    Importer::Stages stages() {
        Importer::Stages stages;
        stages.readPage = [this](const SharedBytes& pdf, std::int64_t page, std::stop_token) {
            reads.fetch_add(1);
            return scriptedPage(pdf, page);
        };
        return stages;
    }

    // The shared pointer has a deleter that does nothing, so the importer's end doesn't delete the
    // store that the fixture owns.
    std::unique_ptr<Importer> importer(Importer::Stages stages) {
        auto made = std::make_unique<Importer>(std::shared_ptr<ImportStore>(store.get(), [](ImportStore*) {}),
                                               std::move(stages));
        // With no delay between tries, a document that fails three times goes through them within
        // one short run.
        made->retryDelay = std::chrono::milliseconds(0);
        made->sweepPause = std::chrono::milliseconds(5);
        return made;
    }

    // Returns when the run has ended and its importer is destroyed. Stage closures may therefore
    // capture a test's locals by reference, and the checks that follow can read those locals
    // without a lock.
    void runToEnd(Importer::Stages s) {
        auto run = importer(std::move(s));
        run->start();
        run->waitUntilFinished();
    }

    std::int64_t value(const std::string& sql, std::int64_t id) { return scalar(store->database(), sql, {id}); }
    // Gives "" both when no row is found and when the value is NULL. Queries on columns that may
    // be NULL therefore wrap them in ifnull or coalesce, with a word such as 'none' to tell NULL
    // from an empty text.
    std::string text(const std::string& sql, std::int64_t id) {
        std::string found;
        store->database().withConnection([&](const SQLConnection& c) {
            const auto rows = c.query(sql, {id});
            if (!rows.empty()) found = rows[0][0].textValue().value_or("");
        });
        return found;
    }
    // Title and body of the notices in the order the bell returns them, which the ElementsAre
    // checks rely on: in the lane test the end-of-run notice stands ahead of the one about the
    // failed file.
    std::vector<std::string> notices() {
        std::vector<std::string> bodies;
        for (const auto& n : store->bell().notifications(50)) bodies.push_back(n.title + ": " + n.body);
        return bodies;
    }
    // Compares whole lines, so a line that ends in a measured time has to be looked for by its
    // beginning instead.
    bool logged(const std::string& line) {
        std::lock_guard lock(logMutex);
        return std::find(logLines.begin(), logLines.end(), line) != logLines.end();
    }

    std::unique_ptr<ImportStore> store;
    std::atomic<int> reads = 0;
    std::mutex logMutex;
    std::vector<std::string> logLines;
    ReadingLog::Recorder previous;
};

// Six documents of three pages show both sides of the limit: page reads do overlap, and never more
// than four are under way at once.
TEST_F(ImporterTest, ReadsEveryQueuedDocumentWithFourWorkersSharingTheGate) {
    std::atomic<int> inside = 0;
    std::atomic<int> most = 0;
    std::mutex mutex;
    std::set<std::int64_t> documentsAtOnce;
    Importer::Stages s = stages();
    s.readPage = [&](const SharedBytes& pdf, std::int64_t page, std::stop_token) {
        const int now = inside.fetch_add(1) + 1;
        // Raises the recorded maximum without a lock. When the exchange fails, seen is loaded with
        // the current value and the condition is tested again: with now 2 and seen 1, if another
        // thread has stored 3 meanwhile, seen becomes 3 and the loop ends with the 3 kept.
        for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {}
        // Holds the read open long enough for others to enter; with instant reads the maximum
        // could stay at 1 and the check for more than one would fail by chance.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        inside.fetch_sub(1);
        return scriptedPage(pdf, page);
    };
    for (int n = 0; n < 6; ++n) add("doc " + std::to_string(n) + ".pdf", "pages 3 #" + std::to_string(n));
    runToEnd(s);

    EXPECT_EQ(store->documents().counts().saved, 6);
    // Six documents of three pages each.
    EXPECT_EQ(store->documents().counts().pages, 18);
    EXPECT_GT(most.load(), 1);
    EXPECT_LE(most.load(), 4);
    EXPECT_THAT(notices(), ElementsAre("Import finished: 6 documents read"));
    // The helper binds one value to every query, so the condition is just that value: 1 is true
    // for every row.
    const std::int64_t first = value("SELECT min(id) FROM documents WHERE ?1", 1);
    // Page 1 in the table is the second page, so its text begins "Page 2".
    EXPECT_EQ(text("SELECT text FROM pages WHERE document_id = ?1 AND page = 1", first), "Page 2\nStraße 12,50 €");
    EXPECT_TRUE(logged("document " + std::to_string(first) + ": claimed, try 1"));
}

// Given a lane, a run's every write is a step on the lane's thread, also the writes of the index
// stage, of a failure and of the end-of-run notice, while the pages are read on the run's threads.
TEST_F(ImporterTest, WithALaneEveryCommitOfARunIsMadeOnTheLanesThread) {
    SerialExecutor owner(16);
    // A task on the executor reports the id of the thread it runs on; the commit hook and the page
    // reader compare their own thread with it.
    std::promise<std::thread::id> ownerThread;
    owner.submit([&] { ownerThread.set_value(std::this_thread::get_id()); });
    const std::thread::id laneThread = ownerThread.get_future().get();
    // What the commit hook counts, by whether the commit came from the lane's thread. The lock is
    // there because a commit made off the lane, which the test is looking for, could come at the
    // same time as one on it.
    struct Commits {
        std::mutex mutex;
        std::map<bool, int> onLane;
        std::thread::id lane;
    } commits;
    commits.lane = laneThread;
    // SQLite takes a plain function pointer, so the lambda captures nothing and gets its counts
    // through the void pointer. It is called on the thread that commits, and must return 0: any
    // other value turns the commit into a rollback.
    const auto counted = [](void* seen) {
        auto& c = *static_cast<Commits*>(seen);
        std::lock_guard lock(c.mutex);
        ++c.onLane[std::this_thread::get_id() == c.lane];
        return 0;
    };
    std::atomic<int> readOffLane = 0;
    Importer::Stages s = stages();
    s.readPage = [&](const SharedBytes& pdf, std::int64_t page, std::stop_token) {
        if (std::this_thread::get_id() != laneThread) ++readOffLane;
        return scriptedPage(pdf, page);
    };
    // Writes through the store it is handed and not through the fixture's, so that the stage's own
    // write goes by way of the lane as well.
    s.index = [](const LanedStore& st, std::int64_t id, Gate&, std::stop_token) {
        st([&](ImportStore& library) {
            library.chunks().saveIndex(DocumentCard::blank(), {}, {}, std::nullopt, id, 0);
        });
    };
    for (int n = 0; n < 4; ++n) add("Überweisung " + std::to_string(n) + ".pdf", "pages 3 #" + std::to_string(n));
    const std::int64_t broken = add("kaputt.pdf", "broken code notPDF");
    // Installed after the documents were added, since those writes come from the test's own thread
    // and would count as commits off the lane.
    store->database().withConnection(
        [&](const SQLConnection& c) { sqlite3_commit_hook(c.pointer, counted, &commits); });
    // Runs one step on the executor's thread and waits for it. The caller sees the step as
    // finished when this returns, and a step that throws has its exception carried back to the
    // caller's thread. The wait also keeps ran and step alive, which the task holds by reference.
    const StoreLane lane = [&](const StoreStep& step) {
        std::promise<void> ran;
        owner.submit([&] {
            try {
                step(*store);
                ran.set_value();
            } catch (...) {
                ran.set_exception(std::current_exception());
            }
        });
        ran.get_future().get();
    };
    // Declared before the importer, whose launch closure holds it by reference, so that it is
    // destroyed after the importer.
    std::jthread runThread;
    auto run = importer(s);
    // Starts the run's body on a thread of the test's choice and hands it the lane. The returned
    // source shares its state with the token that the body gets, so a stop requested by the
    // importer reaches the stages.
    run->launch = [&](std::function<void(std::stop_token, StoreLane)> body) {
        runThread = std::jthread([body = std::move(body), lane](std::stop_token stop) { body(stop, lane); });
        return runThread.get_stop_source();
    };
    run->start();
    run->waitUntilFinished();
    // Taken out before commits goes out of scope: the connection lives on until TearDown, and a
    // later commit would call the hook with a dangling pointer.
    store->database().withConnection([](const SQLConnection& c) { sqlite3_commit_hook(c.pointer, nullptr, nullptr); });

    EXPECT_EQ(store->documents().counts().saved, 4);
    EXPECT_EQ(text("SELECT status FROM documents WHERE id = ?1", broken), "failed");
    EXPECT_THAT(notices(), ElementsAre("Import finished: 4 documents read, 1 couldn't be",
                                       "Couldn't read kaputt.pdf: This file isn't a PDF inside, so it can't be read."));
    // Four documents of three pages make 12, and the broken file adds one read, as its code makes
    // the first failure final.
    EXPECT_EQ(readOffLane.load(), 13);
    EXPECT_EQ(commits.onLane[false], 0);
    // Claims, 12 pages, page counts, indexes, finishes, the failure and the notice.
    EXPECT_GE(commits.onLane[true], 30);
}

// A run holds a logind inhibitor against sleep and idle from its start, and lets it go at its end.
TEST_F(ImporterTest, ARunKeepsTheMachineAwakeUntilItEnds) {
    qor::testing::PrivateBus bus;
    ASSERT_TRUE(bus.started());
    qor::testing::BusAddresses addresses(bus.address());
    qor::testing::FakeLogind logind(bus.address(), false);
    ASSERT_TRUE(logind.ready());
    std::atomic<bool> heldWhileReading = false;
    Importer::Stages s = stages();
    s.readPage = [&](const SharedBytes& pdf, std::int64_t page, std::stop_token) {
        // Keeps looking for the hold for a while, so a page read that begins just before the hold
        // is seen doesn't fail the test.
        if (qor::testing::eventually([&] { return logind.held() == 1; })) heldWhileReading = true;
        return scriptedPage(pdf, page);
    };
    add("doc.pdf", "pages 2");
    runToEnd(s);

    EXPECT_EQ(store->documents().counts().saved, 1);
    EXPECT_TRUE(heldWhileReading);
    EXPECT_TRUE(qor::testing::eventually([&] { return logind.held() == 0; }));
    // One call for the whole run, though two pages were read: the hold belongs to the run and not
    // to a page or a document.
    ASSERT_EQ(logind.calls().size(), 1u);
    EXPECT_EQ(logind.calls()[0].what, "sleep:idle");
    EXPECT_EQ(logind.calls()[0].why, "Importing documents");
}

// Each failure's road: how many tries it takes, its stored text and the notice's short text. The
// tries follow the reply's code alone, whatever its words: a reply without one is the generic kind.
TEST_F(ImporterTest, FailuresAreFinalAtOnceOrOnTheThirdTry) {
    // One way to fail: the script, the number of tries counted in the row, the error stored with
    // the document and the body of its notice.
    struct Case {
        std::string content;
        std::int64_t tries;
        std::string error;
        std::string notice;
    };
    const std::string readAgain = "Couldn't finish reading it. Choose Read Again to try again.";
    // The first page's failure is stored here in its bare words. In
    // FromTheThirdTryAFailingPageIsLeftOut the row has a page count before the run, and the stored
    // text begins "page 1 of 2: ". The dropped service gives no reply, so there the exception's
    // own text is what is stored.
    const std::vector<Case> cases{
        {"broken code notPDF", 1, "not a readable PDF", "This file isn't a PDF inside, so it can't be read."},
        {"pages 12 dropped", 3, "page service dropped the connection", readAgain},
        // The stored error keeps its words; the notice names the button beside the failed row.
        {"pages 501", 1, Importer::tooManyPages, "It has more than 500 pages. Choose Read Again to read them all."},
        {"pages 1 error 0", 3, "the page could not be rendered", readAgain},
        {"broken", 3, "not a readable PDF", "Not a readable PDF."},
        {"pages 1 error 0 code tooLarge", 1, "the page could not be rendered",
         "The PDF is too large to read: it declares more than a document may hold. Save it again as a new PDF "
         "from the app that opens it, or scan it, and import that."},
        {"pages 1 error 0 code tooLongForModel", 1, "the page could not be rendered",
         "It's longer than the AI models can read at once."},
        {"pages 1 error 0 code outOfMemory", 3, "the page could not be rendered",
         "There wasn't enough memory to read it. Close other apps, then choose Read Again."},
        {"pages 1 error 0 code aCodeOfANewerBuild", 3, "the page could not be rendered", readAgain},
    };
    // In the order of the cases: the checks after the loop pick ids[0], ids[1] and ids[2] by their
    // place in the list, so a case added ahead of them would shift them.
    std::vector<std::int64_t> ids;
    for (const Case& c : cases) ids.push_back(add(c.content + ".pdf", c.content));
    // Exactly at the limit: 500 pages are read without asking, while the 501 of the third case are
    // refused. It also shows that nine failing documents in the same run don't keep a good one
    // from being saved.
    const std::int64_t good = add("good.pdf", "pages 500");
    runToEnd(stages());

    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].content);
        EXPECT_EQ(text("SELECT status FROM documents WHERE id = ?1", ids[i]), "failed");
        EXPECT_EQ(value("SELECT attempts FROM documents WHERE id = ?1", ids[i]), cases[i].tries);
        EXPECT_EQ(text("SELECT error FROM documents WHERE id = ?1", ids[i]), cases[i].error);
        EXPECT_EQ(text("SELECT body FROM notifications WHERE document_id = ?1", ids[i]), cases[i].notice);
    }
    EXPECT_EQ(text("SELECT error_code FROM documents WHERE id = ?1", ids[0]), "notPDF");
    // NULL in the row, since the failure came as an exception and no reply brought a code. The
    // coalesce is needed because the helper gives "" for NULL.
    EXPECT_EQ(text("SELECT coalesce(error_code, 'none') FROM documents WHERE id = ?1", ids[1]), "none");
    EXPECT_EQ(value("SELECT page_count FROM documents WHERE id = ?1", ids[2]), 501);
    // The first page had to be read to learn the count. It stays stored, and the other 500 aren't
    // read until someone asks for them.
    EXPECT_EQ(value("SELECT count(*) FROM pages WHERE document_id = ?1", ids[2]), 1);
    EXPECT_EQ(text("SELECT status FROM documents WHERE id = ?1", good), "saved");
    EXPECT_EQ(value("SELECT count(*) FROM pages WHERE document_id = ?1", good), 500);
    EXPECT_THAT(notices(), ::testing::Contains("Import finished: 1 document read, 9 couldn't be"));

    // Queued again, the 501-page document keeps its count: no first page, no limit, every page read.
    store->edits().readAgain(ids[2]);
    runToEnd(stages());
    EXPECT_EQ(text("SELECT status FROM documents WHERE id = ?1", ids[2]), "saved");
    EXPECT_EQ(value("SELECT count(*) FROM pages WHERE document_id = ?1", ids[2]), 501);
}

// A model that the service can't load is no document's fault, whatever the reply's words: the
// document waits with its try given back.
TEST_F(ImporterTest, AReplyCodedAsAModelThatDoesntLoadLeavesTheDocumentWaiting) {
    const std::int64_t id = add("waits.pdf", "pages 1 error 0 code modelNotLoaded");
    // The run ends although the document is still queued; a run that kept trying for as long as
    // something is queued would never return here.
    runToEnd(stages());
    EXPECT_EQ(
        text("SELECT status || '|' || attempts || '|' || coalesce(error, 'none') FROM documents WHERE id = ?1", id),
        "queued|0|none");
}

// Documents that wait for their models after a start, as after the application starts again, keep
// the import one: its notice comes once, when reading started again has read the last of them, and
// counts them all.
TEST_F(ImporterTest, AnImportThatWaitedForItsModelsIsToldOnceForAllItsDocuments) {
    for (int n = 0; n < 4; ++n) add("doc " + std::to_string(n) + ".pdf", "pages 1 #" + std::to_string(n));
    // Stands for the model: false during the first run, set by the test between the runs and read
    // on the run's threads.
    std::atomic<bool> loaded = false;
    Importer::Stages s = stages();
    s.readPage = [&](const SharedBytes& pdf, std::int64_t page, std::stop_token) {
        const std::string content(pdf.view());
        // The last two documents meet the missing model, and the first two are read, so the import
        // is split over two runs.
        if (!loaded && (content.ends_with("#2") || content.ends_with("#3"))) {
            PageReply reply;
            reply.pageCount = 1;
            reply.error = "the page reader's model couldn't be loaded";
            reply.errorCode = ErrorCode::modelNotLoaded;
            return reply;
        }
        return scriptedPage(pdf, page);
    };
    auto run = importer(s);
    run->start();
    run->waitUntilFinished();
    ASSERT_EQ(store->documents().counts().saved, 2);
    ASSERT_EQ(store->documents().counts().queued, 2);
    // Two documents were saved, but the import isn't over, so nothing is told yet. The message
    // after the check is evaluated only if the check fails, when the list does have a first entry.
    EXPECT_TRUE(notices().empty()) << notices().front();
    loaded = true;
    // The hold is lifted before the start, the same two calls that go on after a pause.
    run->setHeld(false);
    run->start();
    run->waitUntilFinished();
    EXPECT_EQ(store->documents().counts().saved, 4);
    // The count covers both runs: four documents, not the two read by the second.
    EXPECT_THAT(notices(), ElementsAre("Import finished: 4 documents read"));
}

TEST_F(ImporterTest, FromTheThirdTryAFailingPageIsLeftOut) {
    const std::int64_t id = add("torn.pdf", "pages 12 error 2");
    const std::int64_t dead = add("dead.pdf", "pages 2 error 0 error 1");
    // Puts both documents after their second failure, so that this run's claim is the third try,
    // with the page count that earlier tries would have stored. The ids are written into the SQL,
    // which the check below confirms for the first.
    store->database().withConnection(
        [](const SQLConnection& c) { c.execute("UPDATE documents SET attempts = 2, page_count = 12 WHERE id = 1"); });
    store->database().withConnection(
        [](const SQLConnection& c) { c.execute("UPDATE documents SET attempts = 2, page_count = 2 WHERE id = 2"); });
    ASSERT_EQ(id, 1);
    runToEnd(stages());

    EXPECT_EQ(text("SELECT status FROM documents WHERE id = ?1", id), "saved");
    // The page left out still gets a row, with its own source, a note, no text and no time spent,
    // so the document has no hole where it was. Page 2 in the table is the "page 3 of 12" of the
    // log line.
    EXPECT_EQ(text("SELECT source || '|' || note || '|' || text || '|' || seconds FROM pages "
                   "WHERE document_id = ?1 AND page = 2",
                   id),
              "unread|couldn't be read||0.0");
    EXPECT_TRUE(logged("document 1 page 3 left out: page 3 of 12: the page could not be rendered"));
    // No page of the other could be stored: it fails with its first page's text.
    EXPECT_EQ(text("SELECT status || '|' || error FROM documents WHERE id = ?1", dead),
              "failed|page 1 of 2: the page could not be rendered");
}

TEST_F(ImporterTest, AStoppedReadResumesAtTheMissingPagesWithItsTryGivenBack) {
    const std::int64_t id = add("long.pdf", "pages 8");
    std::mutex mutex;
    std::map<std::int64_t, int> perPage;
    std::atomic<bool> block = true;
    Importer::Stages s = stages();
    s.readPage = [&](const SharedBytes& pdf, std::int64_t page, std::stop_token stop) {
        {
            std::lock_guard lock(mutex);
            ++perPage[page];
        }
        // Pages 0 to 3 are read at once, and later ones hang until the stop, like a model call
        // that is under way when the run is cancelled.
        if (page >= 4 && block) {
            while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            // Reports the stop as a cancelled call; the row checked below shows no error and no
            // try used, which an ordinary failure would have left behind.
            throw ModelCancelled();
        }
        return scriptedPage(pdf, page);
    };
    auto run = importer(s);
    run->start();
    // Waits until the four free pages are stored, so that the number of pages kept after the
    // cancel doesn't depend on timing.
    while (value("SELECT count(*) FROM pages WHERE document_id = ?1", id) < 4)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    run->cancel();
    run->waitUntilFinished();
    EXPECT_FALSE(run->isRunning());
    EXPECT_EQ(text("SELECT status || '|' || attempts || '|' || ifnull(error, '-') FROM documents WHERE id = ?1", id),
              "queued|0|-");
    EXPECT_EQ(value("SELECT count(*) FROM pages WHERE document_id = ?1", id), 4);
    EXPECT_TRUE(notices().empty());

    block = false;
    // The same importer is started again, so a cancelled run must leave it fit for another.
    run->start();
    run->waitUntilFinished();
    EXPECT_EQ(text("SELECT status FROM documents WHERE id = ?1", id), "saved");
    // One try in all: the stopped run's claim was taken back and the second run's claim is the
    // first that counts.
    EXPECT_EQ(value("SELECT attempts FROM documents WHERE id = ?1", id), 1);
    // The pages stored before the stop aren't read a second time. Later pages may have been
    // entered in both runs, so nothing is claimed about them.
    for (std::int64_t page = 0; page < 4; ++page) EXPECT_EQ(perPage[page], 1) << page;
    EXPECT_TRUE(std::any_of(logLines.begin(), logLines.end(),
                            [](const std::string& l) { return l.starts_with("document 1: 4 more pages "); }));
}

TEST_F(ImporterTest, ProseKeepsItsPartsAcrossAFailedTryAndFollowsTheSettings) {
    const std::int64_t id = add("letter.pdf", "pages 2");
    const std::int64_t receipt = add("receipt.pdf", "pages 1 #receipt");
    // None of the stages in this test sets a kind, and the setting for receipts goes by that
    // column.
    store->database().withConnection(
        [&](const SQLConnection& c) { c.execute("UPDATE documents SET kind = 'receipt' WHERE id = ?1", {receipt}); });
    std::vector<std::map<std::size_t, ProseResult>> handed;
    std::mutex mutex;
    // Counts over both tries, which lets the failure happen once. In the first try parts 0 and 1
    // are saved and part 2 meets calls at 2 and throws. In the second, parts 0 and 1 are handed
    // back and passed over, and part 2 meets calls at 3 and is saved.
    int calls = 0;
    Importer::Stages s = stages();
    s.settings = [] { return SettingsPipeline{.markdown = true, .receiptProse = false}; };
    s.writeProse = [&](const std::vector<std::string>& pages, const std::optional<std::string>&, Gate&,
                       std::map<std::size_t, ProseResult> done, const Importer::SavePart& save, std::stop_token) {
        std::lock_guard lock(mutex);
        handed.push_back(done);
        // The letter has two pages and the receipt one, so this check would also fail if the model
        // were asked about the receipt.
        EXPECT_EQ(pages.size(), 2u);
        for (std::size_t part = 0; part < 3; ++part) {
            if (done.contains(part)) continue;
            if (calls++ == 2) throw std::runtime_error("model time-out");
            save(part, ProseResult{"part " + std::to_string(part), 1.5});
        }
        return ProseResult{"# Letter", 4.5};
    };
    runToEnd(s);

    ASSERT_EQ(handed.size(), 2u);
    EXPECT_TRUE(handed[0].empty());
    // Both parts saved before the failure are handed to the next try.
    EXPECT_EQ(handed[1].size(), 2u);
    EXPECT_EQ(text("SELECT prose FROM documents WHERE id = ?1", id), "# Letter");
    // The parts are kept only until the whole prose is stored with the document.
    EXPECT_EQ(value("SELECT count(*) FROM step_parts WHERE document_id = ?1", id), 0);
    // The digital receipt gets an empty prose and no model call.
    EXPECT_EQ(text("SELECT ifnull(prose, 'none') FROM documents WHERE id = ?1", receipt), "");
    EXPECT_EQ(text("SELECT status FROM documents WHERE id = ?1", receipt), "saved");
}

TEST_F(ImporterTest, SettingsReadTheirKeysAndDecideTheProse) {
    MemoryDefaults defaults;
    // With neither key set, both settings are on.
    EXPECT_EQ(SettingsPipeline::read(defaults), (SettingsPipeline{true, true}));
    // A text is not a Boolean, so the setting keeps its default of true and "no" doesn't turn it
    // off.
    defaults.setValue(SettingsPipeline::markdownKey, "no");
    defaults.setValue(SettingsPipeline::receiptProseKey, false);
    EXPECT_EQ(SettingsPipeline::read(defaults), (SettingsPipeline{true, false}));
    defaults.setValue(SettingsPipeline::markdownKey, false);
    EXPECT_EQ(SettingsPipeline::read(defaults), (SettingsPipeline{false, false}));

    // Receipts are skipped under this setting when the first argument is true and the kind is
    // exactly "receipt". A false first argument, another kind or no kind at all each bring the
    // prose back.
    const SettingsPipeline receiptsOff{true, false};
    EXPECT_TRUE(receiptsOff.skipsProse(true, "receipt"));
    EXPECT_FALSE(receiptsOff.skipsProse(false, "receipt"));
    EXPECT_FALSE(receiptsOff.skipsProse(true, "invoice"));
    EXPECT_FALSE(receiptsOff.skipsProse(true, std::nullopt));
    // With prose turned off altogether, neither the first argument nor the kind matters.
    EXPECT_TRUE((SettingsPipeline{false, true}).skipsProse(false, std::nullopt));
    EXPECT_FALSE((SettingsPipeline{}).skipsProse(true, "receipt"));
}

TEST_F(ImporterTest, PendingPagesAreTranscribedInsideTheGateWithPagesReadAhead) {
    const std::int64_t scan = add("scan.pdf", "pages 3 pending");
    const std::int64_t blank = add("blank.pdf", "pages 1 pending");
    std::mutex mutex;
    std::vector<std::int64_t> transcribed;
    std::vector<ReadingProgress> whileTheFirstPageIsRead;
    Importer::Stages s = stages();
    s.transcribe = [&](const PageReply& reply, std::int64_t page, std::stop_token) {
        std::lock_guard lock(mutex);
        transcribed.push_back(page);
        // Asks for the progress from inside the model call, while the document is half read. Both
        // documents have a page 0, so the page count tells the scan from the blank one.
        if (page == 0 && reply.pageCount == 3) whileTheFirstPageIsRead = store->documents().readingProgress();
        PageReply read = reply;
        read.source = "model";
        // The blank document's page is returned without lines, which is what earns it the note
        // "empty" below.
        if (reply.pageCount > 1) read.lines = {"Zeile " + std::to_string(page)};
        return read;
    };
    runToEnd(s);

    EXPECT_EQ(text("SELECT status FROM documents WHERE id = ?1", scan), "saved");
    EXPECT_EQ(text("SELECT group_concat(source || ':' || text, ',') FROM pages WHERE document_id = ?1", scan),
              "model:Zeile 0,model:Zeile 1,model:Zeile 2");
    EXPECT_EQ(text("SELECT note FROM pages WHERE document_id = ?1", blank), "empty");
    // Three pages of the scan and one of the blank document.
    EXPECT_EQ(transcribed.size(), 4u);
    // The page count is there while the model reads the first page.
    const auto first = std::ranges::find(whileTheFirstPageIsRead, scan, &ReadingProgress::id);
    ASSERT_NE(first, whileTheFirstPageIsRead.end());
    EXPECT_EQ(first->pageCount, 3);
    // Each page read once, whether read ahead beside the first page's transcription or after it.
    EXPECT_EQ(reads.load(), 4);
}

// A document none of whose pages holds any text was read to nothing, and says so where the person
// looks, with no prose written of nothing; a blank page beside read ones is no news.
TEST_F(ImporterTest, ADocumentReadToNothingSaysSo) {
    // Both pages are passed over by the page service itself, while the blank document below goes
    // to the model and comes back with nothing. The two ways to an empty document must end alike.
    const std::int64_t nothing = add("photo.pdf", "pages 2 skip 0 skip 1");
    const std::int64_t backPage = add("letter.pdf", "pages 2 skip 1");
    const std::int64_t blank = add("blank.pdf", "pages 1 pending");
    Importer::Stages s = stages();
    s.transcribe = [](const PageReply& reply, std::int64_t, std::stop_token) {
        PageReply read = reply;
        read.source = "model";
        return read;
    };
    std::mutex mutex;
    std::vector<std::vector<std::string>> proseOf;
    s.writeProse = [&](const std::vector<std::string>& pages, const std::optional<std::string>&, Gate&,
                       std::map<std::size_t, ProseResult>, const Importer::SavePart&, std::stop_token) {
        std::lock_guard lock(mutex);
        proseOf.push_back(pages);
        return ProseResult{"# Letter", 1};
    };
    runToEnd(s);

    for (const std::int64_t id : {nothing, backPage, blank})
        EXPECT_EQ(text("SELECT status FROM documents WHERE id = ?1", id), "saved") << id;
    // The model writes prose only of the document that holds text.
    ASSERT_EQ(proseOf.size(), 1u);
    // The letter's skipped page is handed over as well, so places in the list still match page
    // numbers.
    EXPECT_EQ(proseOf[0].size(), 2u);
    // An empty prose and not NULL: the prose step counts as done for this document, though the
    // model wasn't asked.
    EXPECT_EQ(text("SELECT ifnull(prose, 'none') FROM documents WHERE id = ?1", nothing), "");
    EXPECT_EQ(text("SELECT ifnull(prose, 'none') FROM documents WHERE id = ?1", backPage), "# Letter");
    EXPECT_EQ(
        text("SELECT group_concat(source || ':' || ifnull(note, '-'), ',') FROM pages WHERE document_id = ?1", nothing),
        "skipped:empty,skipped:empty");
    // The skipped page beside a page with text gets no note; the note goes to pages of documents
    // that hold no text at all.
    EXPECT_EQ(text("SELECT group_concat(source || ':' || ifnull(note, '-'), ',') FROM pages WHERE document_id = ?1",
                   backPage),
              "text-layer:-,skipped:-");
    EXPECT_TRUE(logged("document " + std::to_string(nothing) + ": no page holds any text; its pages are noted empty"));
    const std::vector<FlaggedDocument> flagged = store->flagged().flaggedDocuments(51);
    ASSERT_EQ(flagged.size(), 2u);
    // The document added last stands first, and the pages are named from 1.
    EXPECT_EQ(flagged[0], (FlaggedDocument{blank, "blank.pdf", {"page 1 empty"}}));
    EXPECT_EQ(flagged[1], (FlaggedDocument{nothing, "photo.pdf", {"page 1 empty", "page 2 empty"}}));
}

TEST_F(ImporterTest, PicturesAreDescribedLargestFirstWithinTheBudget) {
    // The work list leaves out the picture that already has a text, though it is the largest, and
    // the one without a box. The rest go by size, and the two equal ones by page: 500 on page 1,
    // then 100 on page 0, then 100 on page 1.
    std::vector<std::pair<std::int64_t, std::vector<PageElement>>> pictures{
        {0, {{"", Box{0, 0, 100, 100}, "picture"}, {"seen", Box{0, 0, 900, 900}, "picture"}}},
        {1,
         {{"", std::nullopt, "picture"}, {"", Box{0, 0, 500, 500}, "picture"}, {"", Box{0, 0, 100, 100}, "picture"}}},
    };
    EXPECT_THAT(PictureStage::pictureWork(pictures), ElementsAre(std::pair<std::int64_t, Box>{1, {0, 0, 500, 500}},
                                                                 std::pair<std::int64_t, Box>{0, {0, 0, 100, 100}},
                                                                 std::pair<std::int64_t, Box>{1, {0, 0, 100, 100}}));
    // Described pictures use up the budget too. With "seen" these make 19, which leaves room for
    // one, and that goes to the largest; the one added next makes 20 and leaves room for none.
    for (int n = 0; n < 18; ++n) pictures[0].second.push_back({"old", Box{0, 0, 1, 1}, "picture"});
    EXPECT_THAT(PictureStage::pictureWork(pictures), ElementsAre(std::pair<std::int64_t, Box>{1, {0, 0, 500, 500}}));
    pictures[0].second.push_back({"old", Box{0, 0, 1, 1}, "picture"});
    EXPECT_TRUE(PictureStage::pictureWork(pictures).empty());

    const std::int64_t id = add("brochure.pdf", "pages 1");
    Importer::Stages s = stages();
    s.readPage = [](const SharedBytes& pdf, std::int64_t page, std::stop_token) {
        PageReply reply = scriptedPage(pdf, page);
        reply.elements = std::vector<PageElement>{{"", Box{0, 0, 100, 100}, "picture"},
                                                  {"", Box{0, 0, 300, 300}, "picture"},
                                                  {"", Box{0, 0, 100, 100}, "picture"},
                                                  {"", Box{0, 0, 50, 50}, "picture"}};
        return reply;
    };
    // Tells the pictures apart by the third number of the box. The smallest one fails, to show
    // that a picture without a description doesn't take the others with it.
    s.describe = [](const SharedBytes&, std::int64_t, const Box& box, std::stop_token) -> std::string {
        if (box[2] == 50) throw std::runtime_error("model returned nothing");
        return box[2] == 300 ? "Ein Diagramm" : "A logo";
    };
    runToEnd(s);
    // The descriptions follow the page's own lines in the order they were made, largest first, and
    // the failed picture adds no line.
    EXPECT_EQ(text("SELECT text FROM pages WHERE document_id = ?1", id),
              "Page 1\nStraße 12,50 €\n[picture] Ein Diagramm\n[picture] A logo\n[picture] A logo");
    const auto stored = store->pages().textLayerPictures(id);
    ASSERT_EQ(stored.size(), 1u);
    std::vector<std::string> texts;
    for (const auto& e : stored[0].second) texts.push_back(e.text);
    // The stored elements keep their order on the page, unlike the text above, and the failed
    // picture keeps its empty text.
    EXPECT_THAT(texts, ElementsAre("A logo", "Ein Diagramm", "A logo", ""));
    EXPECT_TRUE(logged("document 1 page 1: picture not described: model returned nothing"));
}

// An exception of no standard type thrown in a stage, also on the thread that reads pages ahead,
// fails that document with the importer's text for it and keeps its file; the run goes on.
TEST_F(ImporterTest, AnExceptionOfAnyTypeEndsOnlyItsDocument) {
    // Not derived from std::exception, so a handler for that type lets it through and only a
    // catch-all stops it.
    struct Odd {};
    enum class Stage { readAhead, transcription, pictures, prose, index };
    for (const Stage stage : {Stage::readAhead, Stage::transcription, Stage::pictures, Stage::prose, Stage::index}) {
        SCOPED_TRACE(static_cast<int>(stage));
        const std::string n = std::to_string(static_cast<int>(stage));
        // Transcription runs for pending pages, so the first two rounds need them. The later
        // rounds use pages with a text layer, which go straight on to pictures, prose and index.
        const bool pending = stage == Stage::readAhead || stage == Stage::transcription;
        const std::int64_t odd = add("odd.pdf", std::string("pages 2 odd") + (pending ? " pending #" : " #") + n);
        const std::int64_t next = add("next.pdf", "pages 1 #" + n);
        // Two tries are already used, so the first throw in this run is final and the round needs
        // just one pass.
        store->database().withConnection(
            [&](const SQLConnection& c) { c.execute("UPDATE documents SET attempts = 2 WHERE id = ?1", {odd}); });
        const auto isOdd = [](const SharedBytes& pdf) { return pdf.view().find("odd") != std::string_view::npos; };
        Importer::Stages s = stages();
        s.readPage = [&](const SharedBytes& pdf, std::int64_t page, std::stop_token) {
            // Page 1 is read ahead while page 0 is being transcribed, so the throw happens on the
            // thread that reads ahead.
            if (isOdd(pdf) && stage == Stage::readAhead && page == 1) throw Odd{};
            PageReply reply = scriptedPage(pdf, page);
            // Pictures are offered in this round alone, so the describe closure, which throws
            // whenever it is called, isn't reached in the others.
            if (isOdd(pdf) && stage == Stage::pictures)
                reply.elements = std::vector<PageElement>{{"", Box{0, 0, 300, 300}, "picture"}};
            return reply;
        };
        s.transcribe = [&](const PageReply& reply, std::int64_t, std::stop_token) {
            if (stage == Stage::transcription) throw Odd{};
            PageReply read = reply;
            read.source = "model";
            return read;
        };
        s.describe = [](const SharedBytes&, std::int64_t, const Box&, std::stop_token) -> std::string { throw Odd{}; };
        s.writeProse = [&](const std::vector<std::string>& pages, const std::optional<std::string>&, Gate&,
                           std::map<std::size_t, ProseResult>, const Importer::SavePart&, std::stop_token) {
            // This stage isn't told the document's id; two pages mean the odd document, as the
            // other one has a single page.
            if (stage == Stage::prose && pages.size() == 2) throw Odd{};
            return ProseResult{"# Doc", 1};
        };
        s.index = [&](const LanedStore& st, std::int64_t id, Gate&, std::stop_token) {
            if (stage == Stage::index && id == odd) throw Odd{};
            st([&](ImportStore& library) {
                library.chunks().saveIndex(DocumentCard::blank(), {}, {}, std::nullopt, id, 0);
            });
        };
        runToEnd(s);
        // This is the third try, when a page that answers with an error is left out and the
        // document saved. An exception of unknown type fails the whole document instead, also when
        // it comes from reading one page.
        EXPECT_EQ(text("SELECT status || '|' || attempts || '|' || error FROM documents WHERE id = ?1", odd),
                  "failed|3|unknown failure");
        EXPECT_EQ(text("SELECT status FROM documents WHERE id = ?1", next), "saved");
        const std::string sha = text("SELECT sha256 FROM documents WHERE id = ?1", odd);
        EXPECT_FALSE(store->fileData(sha).empty());
        // Leaves the library empty, so the next round's run deals with its own two documents
        // alone.
        store->duplicates().deleteDocument(odd);
        store->duplicates().deleteDocument(next);
    }
}

// The second look keeps its corrections only when the card's checks and gaps became fewer; a
// rebuild that fails puts the pages as read back, with their prose.
TEST_F(ImporterTest, SecondLookKeepsOnlyWhatHelpsAndNeverLosesTheFirstReading) {
    const std::vector<PageElement> read{{"Total 10.00", Box{0, 0, 100, 20}, "text"}};
    const std::vector<PageElement> corrected{{"Total 12.00", Box{0, 0, 100, 20}, "text"}};
    Importer::Stages s = stages();
    int recheckCalls = 0;
    // Stands for the model's second look at the page: it must be shown the lines as first read,
    // with the note about missing amounts, and it always offers the same correction.
    s.recheck = [&](const SharedBytes&, std::int64_t, const std::vector<PageElement>& lines, const std::string& note,
                    std::stop_token) {
        ++recheckCalls;
        EXPECT_EQ(lines, read);
        EXPECT_EQ(note, "Some amounts weren't found in this page's text as read.");
        return corrected;
    };
    s.writeProse = [](const std::vector<std::string>&, const std::optional<std::string>&, Gate&,
                      std::map<std::size_t, ProseResult>, const Importer::SavePart&, std::stop_token) {
        return ProseResult{"# Rebuilt", 1};
    };
    enum class Reread { fails, better, same };
    Reread outcome = Reread::fails;
    int indexCalls = 0;
    // Rebuilds the index after the corrections. One outcome throws before it saves; the others
    // save an empty index, and "same" marks the figures as left out again, so its count of gaps
    // stays at 1 where "better" reaches 0.
    s.index = [&](const LanedStore& st, std::int64_t id, Gate&, std::stop_token) {
        ++indexCalls;
        if (outcome == Reread::fails) throw PageReadError("model took longer than 120 seconds");
        st([&](ImportStore& library) {
            library.chunks().saveIndex(DocumentCard::blank(), {}, {}, std::nullopt, id, 0);
        });
        if (outcome == Reread::same) st([&](ImportStore& library) { library.figureRechecks().markFiguresLeftOut(id); });
    };
    Gate slots(4);
    Importer::Held held;
    const Importer::Steps steps{s, slots, held, {}};

    // The order fixes the ids: fails is document 1, same is 2 and better is 3, and the log lines
    // checked at the end name documents 2 and 3.
    for (const Reread o : {Reread::fails, Reread::same, Reread::better}) {
        outcome = o;
        indexCalls = 0;
        const std::int64_t id = add("scan.pdf", "pages 1 #" + std::to_string(static_cast<int>(o)));
        // Builds the state that a first reading leaves: a page read by the model with its lines, a
        // prose, an index and one gap marked, which is what sends the page to the second look.
        store->documents().savePage(id, 0, "Total 10.00", std::nullopt, MessageCoding::encode(read), "model",
                                    std::nullopt, 1, std::nullopt);
        store->documents().saveProse("# Original", id, 3);
        store->chunks().saveIndex(DocumentCard::blank(), {}, {}, std::nullopt, id, 0);
        store->figureRechecks().markFiguresLeftOut(id);
        const ImportJob job{id, "", 1, 1};
        if (o == Reread::fails) {
            // The failure still reaches the caller, so it isn't swallowed; the checks below show
            // that the page and the prose were put back first.
            EXPECT_THROW(SecondLookStage::secondLook(*store, job, SharedBytes(""), SettingsPipeline{}, steps),
                         PageReadError);
        } else {
            SecondLookStage::secondLook(*store, job, SharedBytes(""), SettingsPipeline{}, steps);
        }
        const bool kept = o == Reread::better;
        EXPECT_EQ(text("SELECT text FROM pages WHERE document_id = ?1", id), kept ? "Total 12.00" : "Total 10.00");
        EXPECT_EQ(text("SELECT prose FROM documents WHERE id = ?1", id), kept ? "# Rebuilt" : "# Original");
        // "same" builds the index once with the corrections and once more after they are undone.
        // The rebuild that throws and the one that is kept each take one call.
        EXPECT_EQ(indexCalls, o == Reread::same ? 2 : 1);
    }
    EXPECT_EQ(recheckCalls, 3);
    EXPECT_TRUE(logged("document 2: second look undone, 1 → 1 checks and gaps"));
    EXPECT_TRUE(logged("document 3: second look kept, 1 → 0 checks and gaps"));
}

// The application killed at a stage boundary or inside a model call: the next opening queues the
// document again, and the next run resumes from what was kept, doing no stage twice.
TEST_F(ImporterTest, AKilledApplicationResumesAtTheStageItReached) {
    enum class Point { morePages, prose, index };
    for (const Point point : {Point::morePages, Point::prose, Point::index}) {
        SCOPED_TRACE(static_cast<int>(point));
        const std::int64_t id = add("doc.pdf", "pages 4 #" + std::to_string(static_cast<int>(point)));
        // Closed before the fork, because an SQLite connection must not be carried into a child
        // process; parent and child each open their own.
        store.reset();
        {
            std::lock_guard lock(logMutex);
            // The child inherits a copy of this list and prints it if it misses its point, so
            // lines of earlier rounds are dropped first.
            logLines.clear();
        }
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            auto own = openStore();
            // Tells the parent through the pipe that the point is reached and then never returns,
            // so the kill finds the process inside the stage. pause returns when a signal has been
            // handled, hence the loop.
            const auto reached = [&] {
                const char byte = 1;
                if (::write(fds[1], &byte, 1) != 1) ::_exit(1);
                for (;;) ::pause();
            };
            Importer::Stages s;
            s.readPage = [&](const SharedBytes& pdf, std::int64_t page, std::stop_token) {
                if (point == Point::morePages && page == 3) reached();
                return scriptedPage(pdf, page);
            };
            s.writeProse = [&](const std::vector<std::string>&, const std::optional<std::string>&, Gate&,
                               std::map<std::size_t, ProseResult>, const Importer::SavePart& save, std::stop_token) {
                // A part is saved before the child stops, so the next run has something to be
                // handed.
                save(0, ProseResult{"part 0", 1});
                if (point == Point::prose) reached();
                return ProseResult{"# Doc", 2};
            };
            // Never finishes, so in no round does the child get a document saved.
            s.index = [&](const LanedStore&, std::int64_t, Gate&, std::stop_token) { reached(); };
            Importer importer(std::shared_ptr<ImportStore>(own.get(), [](ImportStore*) {}), s);
            importer.start();
            importer.waitUntilFinished();
            // It ended without reaching the point: what it logged says why.
            {
                std::lock_guard lock(logMutex);
                for (const std::string& line : logLines) std::fprintf(stderr, "child: %s\n", line.c_str());
            }
            ::_exit(2);
        }
        ::close(fds[1]);
        char byte = 0;
        // If the child dies early the read ends with 0 instead of waiting for ever, but only
        // because the parent has closed its own copy of the write end.
        if (::read(fds[0], &byte, 1) != 1) {
            int ended = 0;
            ::waitpid(child, &ended, 0);
            ::close(fds[0]);
            FAIL() << "the child ended before the point, "
                   << (WIFEXITED(ended) ? "exit status " + std::to_string(WEXITSTATUS(ended))
                                        : "signal " + std::to_string(WTERMSIG(ended)));
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(fds[0]);
        // Ended by a signal and not by an exit of its own, so no destructor had the chance to tidy
        // the library up.
        ASSERT_TRUE(WIFSIGNALED(status));

        // Opening the library is what finds the document still marked as being read, queues it
        // again and leaves the crash text on it.
        store = openStore();
        EXPECT_EQ(text("SELECT status || '|' || error FROM documents WHERE id = ?1", id),
                  std::string("queued|") + crashMarkText);
        const std::int64_t kept = value("SELECT count(*) FROM pages WHERE document_id = ?1", id);
        // With the last page held back, fewer than four pages can be stored; how many depends on
        // timing. At the two later points all four are there.
        EXPECT_EQ(kept < 4, point == Point::morePages);
        // Counts by page, and hides the fixture's counter of the same name.
        std::map<std::int64_t, int> reads;
        std::vector<std::size_t> handedParts;
        int indexed = 0;
        Importer::Stages s = stages();
        s.readPage = [&](const SharedBytes& pdf, std::int64_t page, std::stop_token) {
            ++reads[page];
            return scriptedPage(pdf, page);
        };
        s.writeProse = [&](const std::vector<std::string>&, const std::optional<std::string>&, Gate&,
                           std::map<std::size_t, ProseResult> done, const Importer::SavePart&, std::stop_token) {
            handedParts.push_back(done.size());
            return ProseResult{"# Doc", 2};
        };
        s.index = [&](const LanedStore& st, std::int64_t doc, Gate&, std::stop_token) {
            ++indexed;
            st([&](ImportStore& library) {
                library.chunks().saveIndex(DocumentCard::blank(), {}, {}, std::nullopt, doc, 0);
            });
        };
        runToEnd(s);
        EXPECT_EQ(text("SELECT status FROM documents WHERE id = ?1", id), "saved");
        // Only the pages under way when it was killed are read again, each once.
        EXPECT_EQ(static_cast<std::int64_t>(reads.size()), 4 - kept);
        for (const auto& [page, count] : reads) EXPECT_EQ(count, 1) << page;
        // Killed in the index stage, the prose is already stored and isn't asked for again. Killed
        // in the prose stage, the one saved part comes back. Killed while reading, the prose
        // starts with no parts.
        EXPECT_EQ(handedParts, point == Point::index ? std::vector<std::size_t>{}
                                                     : std::vector<std::size_t>{point == Point::prose ? 1u : 0u});
        EXPECT_EQ(indexed, 1);
        store->duplicates().deleteDocument(id);
    }
}

// A document marked as having brought the application down is read while nothing else is.
TEST_F(ImporterTest, ADocumentSuspectedOfACrashIsReadAlone) {
    const std::int64_t suspect = add("suspect.pdf", "pages 3 #suspect");
    for (int n = 0; n < 3; ++n) add("other " + std::to_string(n) + ".pdf", "pages 3 #" + std::to_string(n));
    // The mark is the error text that the opening after a crash leaves on a document, written here
    // by hand.
    store->database().withConnection([&](const SQLConnection& c) {
        c.execute("UPDATE documents SET error = ?2 WHERE id = ?1", {suspect, crashMarkText});
    });
    std::mutex mutex;
    // Holds the contents being read, one entry for each document, so several pages of the suspect
    // at once still count as one.
    std::set<std::string> inside;
    bool alone = true;
    Importer::Stages s = stages();
    s.readPage = [&](const SharedBytes& pdf, std::int64_t page, std::stop_token) {
        const std::string who(pdf.view());
        {
            std::lock_guard lock(mutex);
            inside.insert(who);
            // Checked at every entry, so it notices another document joining the suspect as well
            // as the suspect joining another.
            if (inside.size() > 1 && inside.contains("pages 3 #suspect")) alone = false;
        }
        // Keeps each read open for a while, so that documents read side by side would be seen
        // together here.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        {
            std::lock_guard lock(mutex);
            inside.erase(who);
        }
        return scriptedPage(pdf, page);
    };
    runToEnd(s);
    EXPECT_EQ(store->documents().counts().saved, 4);
    EXPECT_TRUE(alone);
}

// Pausing lets the documents under way finish and ends the run; a second start while a run
// exists starts nothing.
TEST_F(ImporterTest, APauseFinishesTheDocumentsUnderWayAndEndsTheRun) {
    for (int n = 0; n < 8; ++n) add("doc " + std::to_string(n) + ".pdf", "pages 2 #" + std::to_string(n));
    std::atomic<bool> release = false;
    Importer::Stages s = stages();
    // No page is finished before the release, so the four documents claimed stay under way while
    // the test starts again and pauses.
    s.readPage = [&](const SharedBytes& pdf, std::int64_t page, std::stop_token) {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return scriptedPage(pdf, page);
    };
    auto run = importer(s);
    run->start();
    while (store->documents().counts().reading < 4) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    run->start();
    EXPECT_TRUE(run->isReadingDocuments());
    // Held before the pages are let go: in the other order a worker could finish its document and
    // claim a fifth before the pause takes effect.
    run->setHeld(true);
    release = true;
    run->waitUntilFinished();
    EXPECT_FALSE(run->isRunning());
    EXPECT_EQ(store->documents().counts().saved, 4);
    EXPECT_EQ(store->documents().counts().queued, 4);
    // A pause does bring the notice, counting what was read, though four documents are still
    // queued. Documents that wait for their models hold it back instead.
    EXPECT_THAT(notices(), ElementsAre("Import finished: 4 documents read"));

    // The same importer takes up the four that were left, once the hold is lifted.
    run->setHeld(false);
    run->start();
    run->waitUntilFinished();
    EXPECT_EQ(store->documents().counts().saved, 8);
}

} // namespace
} // namespace qor::test
