/*
 * Kills a process in the middle of its imports and checks what a reopened library still holds. A
 * forked child adds, reads and finishes numbered documents, and writes each number to a pipe only
 * after the finishing call has returned. The parent waits for at least 40 reports, sends SIGKILL,
 * reopens the same folder and compares documents and custody events with the last number reported.
 */
#include "testing/StorageTestSupport.h"
#include "store/documents/DocumentStore.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace qor::test {
namespace {

using CrashRecoveryTest = LibraryFolder;

// The child imports documents for ever, reporting each committed document on the pipe.
[[noreturn]] void importForever(const std::filesystem::path& folder, int pipe) {
    auto store = std::make_unique<ImportStore>(std::make_shared<LibraryDatabase>(folder / "library.db", databaseKey()),
                                               folder / "Files", filesKey());
    // The names count up from doc-1, so the last number reported tells the parent the names of the
    // earlier ones too.
    for (std::int64_t n = 1;; ++n) {
        const std::string name = "doc-" + std::to_string(n);
        store->documents().addDocument(sha256Hex(name), name, 100, "queued", "test", {});
        const auto job = store->documents().claimNext();
        store->documents().setPageCount(2, job->id);
        store->documents().savePage(job->id, 1, "page one", std::nullopt, std::nullopt, "vision", std::nullopt, 0,
                                    std::nullopt);
        store->documents().savePage(job->id, 2, "page two", std::nullopt, std::nullopt, "vision", std::nullopt, 0,
                                    std::nullopt);
        store->documents().finishDocument(job->id);
        if (::write(pipe, &n, sizeof n) != sizeof n) ::_exit(1);
    }
}

TEST_F(CrashRecoveryTest, AKilledImportLosesNothingCommitted) {
    // The store is let go again before the fork, because a SQLite connection must not be carried
    // into a child process.
    openStore().reset(); // create the schema before the race begins
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        importForever(folder, fds[1]);
    }
    ::close(fds[1]);
    // The parent has closed its own write end, so a child that dies early makes read return 0 and
    // the assertion fail, where it would otherwise block for ever.
    std::int64_t reported = 0;
    while (reported < 40) ASSERT_EQ(::read(fds[0], &reported, sizeof reported), static_cast<ssize_t>(sizeof reported));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(fds[0]);
    // A child that ended by itself, say by the _exit(1) above, would not have been cut off in the
    // middle of its work.
    ASSERT_TRUE(WIFSIGNALED(status));

    auto store = openStore();
    auto& db = store->database();
    // The file may be ahead of the pipe, since the kill can fall between a document's commit and
    // its report: 41 saved with 40 reported is fine, 39 is a loss.
    EXPECT_GE(scalar(db, "SELECT count(*) FROM documents WHERE status = 'saved'"), reported);
    for (std::int64_t n = 1; n <= reported; ++n)
        EXPECT_EQ(scalar(db, "SELECT status = 'saved' FROM documents WHERE name = ?1", {"doc-" + std::to_string(n)}),
                  1);
    // Wherever the kill fell, the reopened library may not show a document as still being read.
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM documents WHERE status = 'reading'"), 0);
    // Every document has its "document_added" event, every saved one its "document_saved".
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM documents d WHERE NOT EXISTS (SELECT 1 FROM custody_events e "
                         "WHERE e.type = 'document_added' AND e.document_id = d.id)"),
              0);
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM documents WHERE status = 'saved'"),
              scalar(db, "SELECT count(*) FROM custody_events WHERE type = 'document_saved'"));
    EXPECT_EQ(brokenCustodySequence(db), 0);
    EXPECT_EQ(
        store->database().withConnection([](const SQLConnection& c) { return c.query("PRAGMA integrity_check"); }),
        (SQLRows{{"ok"}}));
}

} // namespace
} // namespace qor::test
