// The watched folder over a real library and real files: what a listing keeps, files appearing,
// growing and settling, saved again or renamed, a folder chosen with files in it, renamed or
// dropped, and the poller's scan through the task layer.

#include "appcore/AppTasks.h"
#include "guitesting/TestSupport.h"
#include "upload/WatchedFolderPoller.h"

#include <platform/FolderWatch.h>
#include <store/ImportStore.h>
#include <store/records/WatchFolderStore.h>
#include <store/documents/DocumentStore.h>
#include <store/documents/LibraryRowStore.h>
#include <QorPages/SamplePDF.h>
#include <intake/WatchedFolder.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace qor {
namespace {

namespace fs = std::filesystem;

// Every test gets its own temporary folder and a new library, so no seen files carry over. Scans
// are passed a time derived from the fixed now, which makes a file's age depend on its stamp and
// not on how fast the test runs.
class WatchedFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::app();
        store = test::makeLibraryStore();
        folder = fs::path(dir.path().toStdString()) / "Scans";
        fs::create_directories(folder);
    }
    // A real PDF whose modification time is at seconds since 1970.
    fs::path pdf(const std::string& name, double at, const std::string& text = "Rechnung") {
        // The name may hold a subfolder, as in "sub/inner.pdf", but that folder has to exist
        // already. The name is also written into the PDF along with the text, so files made under
        // different names differ in content.
        const fs::path path = folder / name;
        SamplePDF::write({text, name, "Total 12.50"}, path.string());
        stamp(path, at);
        return path;
    }
    // ASSERT_EQ returns from the function it stands in, so this has to be void. A failure ends
    // only this helper, and the calling test runs on. Access and modification time are both set,
    // in whole seconds.
    static void stamp(const fs::path& path, double at) {
        const struct timespec times[2] = {{static_cast<time_t>(at), 0}, {static_cast<time_t>(at), 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    std::vector<std::string> names(const std::vector<WatchedFile>& files) {
        std::vector<std::string> out;
        for (const WatchedFile& file : files) out.push_back(fs::path(file.path).filename().string());
        return out;
    }
    std::size_t documents() { return store->rows().libraryRows().size(); }

    QTemporaryDir dir;
    fs::path folder;
    std::shared_ptr<ImportStore> store;
    const double now = 1'800'000'000;
};

TEST_F(WatchedFolderTest, AListingKeepsSettledAcceptedFilesDirectlyInTheFolder) {
    pdf("b.pdf", now - 60);
    pdf("A Rechnung \u00fc.PDF", now - 60);
    // Two seconds old is still too young for the cut-off of now - settleSeconds, so the first
    // listing leaves this file out.
    pdf("fresh.pdf", now - 2);
    pdf(".hidden.pdf", now - 60);
    for (const char* other : {"notes.txt", "letter.docx", "photo.HEIC", "mail.eml", "scan.tiff"}) {
        std::ofstream(folder / other) << "x";
        stamp(folder / other, now - 60);
    }
    fs::create_directories(folder / "sub");
    pdf("sub/inner.pdf", now - 60);
    // A directory with an accepted extension and a symbolic link to a listed file must both stay
    // out.
    fs::create_directories(folder / "folder.pdf");
    fs::create_symlink(folder / "b.pdf", folder / "link.pdf");
    // The comparison covers the order as well as the names. "PDF" and "HEIC" show that the case of
    // an extension doesn't matter.
    EXPECT_EQ(names(WatchedFolder::list(folder, now - WatchedFolder::settleSeconds)),
              (std::vector<std::string>{"A Rechnung \u00fc.PDF", "b.pdf", "mail.eml", "photo.HEIC", "scan.tiff"}));
    // The six are the five above plus fresh.pdf. Dropping the cut-off doesn't let in hidden files,
    // links, subfolders or other extensions.
    EXPECT_EQ(names(WatchedFolder::list(folder, std::nullopt)).size(), 6u) << "without settling the fresh one counts";
    EXPECT_TRUE(WatchedFolder::list(folder / "missing", std::nullopt).empty());
}

TEST_F(WatchedFolderTest, FilesPresentWhenChosenAreNeverImportedAndNewOnesOnceSettled) {
    for (int n = 0; n < 5; ++n) pdf("old " + std::to_string(n) + ".pdf", now - 3600, "old " + std::to_string(n));
    WatchedFolder::choose(folder, *store);
    // These files are an hour old and long settled, so only their being marked as seen by choose
    // holds them back. A scan with nothing to take returns an empty optional, not an empty
    // summary.
    EXPECT_FALSE(WatchedFolder::scan(*store, now));
    EXPECT_EQ(documents(), 0u);

    const fs::path growing = pdf("new.pdf", now - 1, "new");
    EXPECT_FALSE(WatchedFolder::scan(*store, now)) << "still being written";
    // The file was stamped now - 1, so it was one second old at the scan before and is seven
    // seconds old here, which counts as settled.
    const auto scan = WatchedFolder::scan(*store, now + 6);
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->summary.queued, 1);
    EXPECT_EQ(names(scan->taken), std::vector<std::string>{"new.pdf"});
    EXPECT_FALSE(WatchedFolder::scan(*store, now + 60)) << "taken once";

    // A new modification time is enough for a seen path to be offered again. Since the bytes are
    // unchanged, it counts as already in the library and adds no document.
    stamp(growing, now + 100); // saved again, same bytes
    const auto again = WatchedFolder::scan(*store, now + 200);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->summary.alreadyInLibrary, 1);
    fs::rename(growing, folder / "renamed.pdf"); // same modification time, new name
    const auto renamed = WatchedFolder::scan(*store, now + 300);
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->summary.alreadyInLibrary, 1);
    EXPECT_EQ(documents(), 1u);

    // The text begins like a PDF but has no usable body. The second scan below checks that such a
    // file isn't offered again on every pass.
    std::ofstream(folder / "broken.pdf") << "%PDF-1.4 not really";
    stamp(folder / "broken.pdf", now + 300);
    const auto broken = WatchedFolder::scan(*store, now + 400);
    ASSERT_TRUE(broken) << "a damaged file is offered once, and recorded as seen";
    EXPECT_FALSE(WatchedFolder::scan(*store, now + 500));
}

TEST_F(WatchedFolderTest, StoppingAndChoosingAgainMarksEverythingSeenAgain) {
    WatchedFolder::choose(folder, *store);
    pdf("one.pdf", now - 60, "one");
    ASSERT_TRUE(WatchedFolder::scan(*store, now));
    store->watched().clearWatchFolder();
    EXPECT_FALSE(WatchedFolder::scan(*store, now)) << "no folder, no scan";
    pdf("two.pdf", now - 60, "two");
    // two.pdf arrived while no folder was watched. Choosing the folder marks it as seen along with
    // one.pdf, so the library keeps its single document although two.pdf is 70 seconds old at the
    // next scan.
    WatchedFolder::choose(folder, *store);
    EXPECT_FALSE(WatchedFolder::scan(*store, now + 10));
    EXPECT_EQ(documents(), 1u);
}

TEST_F(WatchedFolderTest, ARenamedFolderIsFollowedWithItsSeenFiles) {
    pdf("kept.pdf", now - 60);
    WatchedFolder::choose(folder, *store);
    const fs::path moved = folder.parent_path() / "Scans (old)";
    fs::rename(folder, moved);
    // The store still holds the old path here. Resolving finds the moved folder and also writes
    // its new path back, which the next line checks.
    EXPECT_EQ(WatchedFolder::resolve(*store), moved);
    EXPECT_EQ(store->watched().watchFolder()->first, moved.string());
    EXPECT_FALSE(WatchedFolder::scan(*store, now)) << "the seen rows stayed";
    // Once the folder is gone, resolving gives an empty optional, whereas choosing a folder that
    // doesn't exist throws.
    fs::remove_all(moved);
    EXPECT_FALSE(WatchedFolder::resolve(*store));
    EXPECT_THROW(WatchedFolder::choose(folder / "nothing", *store), std::exception);
}

TEST_F(WatchedFolderTest, InotifyTellsOfAFileWrittenIntoTheFolder) {
    FolderWatch watch(folder);
    EXPECT_FALSE(watch.drain());
    // The watch has to exist before the file is written. The write is finished when pdf returns,
    // so its events are already waiting and drain needs no delay.
    pdf("woke.pdf", now);
    EXPECT_TRUE(watch.drain());
    EXPECT_FALSE(watch.lost());
    EXPECT_THROW(FolderWatch(folder / "missing"), std::system_error);
}

TEST_F(WatchedFolderTest, ThePollerScansTheOpenLibrary) {
    WatchedFolder::choose(folder, *store);
    // The poller takes no time from the test, so the stamp comes from the real clock, a minute
    // back to count as settled. The file must come after choose, which would otherwise mark it as
    // seen.
    pdf("polled.pdf", static_cast<double>(QDateTime::currentSecsSinceEpoch()) - 60, "polled");
    AppTasks::shared().openLibrary(store);
    // The spy is set up before the scan starts so that the signal can't be missed. One signal
    // after two calls to scanNow shows that the second call was dropped.
    QSignalSpy scanned(&WatchedFolderPoller::shared(), &WatchedFolderPoller::scanned);
    WatchedFolderPoller::shared().scanNow();
    EXPECT_TRUE(WatchedFolderPoller::shared().scanning());
    WatchedFolderPoller::shared().scanNow(); // never two at once
    ASSERT_TRUE(scanned.wait(10000));
    EXPECT_EQ(scanned.count(), 1);
    EXPECT_EQ(documents(), 1u);
    QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
    AppTasks::shared().closeLibrary();
    // Closing finishes later than the call, so the last check has to wait for the signal. It also
    // keeps the shared task object from holding this test's library open afterwards.
    ASSERT_TRUE(closed.wait(60000));
    WatchedFolderPoller::shared().scanNow();
    EXPECT_FALSE(WatchedFolderPoller::shared().scanning()) << "a locked library has nothing to scan";
}

} // namespace
} // namespace qor
