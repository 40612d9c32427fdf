/*
 * Checks the single watched folder and the list of files already seen in it. Files go in through
 * markSeen() and are filtered by unseenFiles(), which goes by file name and modification time and
 * not by directory. Setting or clearing the folder decides whether that list survives.
 */
#include "testing/DocumentStoreTestSupport.h"
#include "store/records/WatchFolderStore.h"

namespace qor::test {
namespace {

class WatchFolderTest : public DocumentStoreTest {};

TEST_F(WatchFolderTest, SeenFilesAreKnownByNameAndModificationTime) {
    // The zero byte and 0xff show that the bookmark is kept as raw bytes; handling it as a C
    // string would cut it after the first byte.
    const SQLBlob bookmark{0x62, 0x00, 0xff};
    store->watched().setWatchFolder("/home/anna/Scans", bookmark, false);
    EXPECT_EQ(store->watched().watchFolder(), (std::pair{std::string("/home/anna/Scans"), bookmark}));
    store->watched().markSeen(
        {{"/home/anna/Scans/Relevé 01.pdf", 1700000000.25}, {"/home/anna/Scans/b.pdf", 1700000000.25}});
    store->watched().markSeen({{"/elsewhere/b.pdf", 1700000000.25}}); // already seen: ignored
    EXPECT_EQ(value("SELECT count(*) FROM watch_seen"), 2);
    // The first has a new directory but a known name and time, so it counts as seen. The second
    // has a new time and the third a new name, so both are unseen.
    const std::vector<WatchedFile> found{{"/mnt/other/Relevé 01.pdf", 1700000000.25},
                                         {"/home/anna/Scans/b.pdf", 1700000099.0},
                                         {"/home/anna/Scans/c.pdf", 1700000000.25}};
    EXPECT_EQ(store->watched().unseenFiles(found), (std::vector<WatchedFile>{found[1], found[2]}));
}

TEST_F(WatchFolderTest, AnotherFolderStartsWithNothingSeen) {
    store->watched().setWatchFolder("/a", {1}, false);
    store->watched().markSeen({{"/a/x.pdf", 1}});
    store->watched().setWatchFolder("/a", {2}, false);
    EXPECT_EQ(value("SELECT count(*) FROM watch_seen"), 1);
    // With true the list survives a change of path, as for a folder that has moved. With false it
    // survives only if the path stays the same, as in the call before.
    store->watched().setWatchFolder("/moved/a", {3}, true);
    EXPECT_EQ(value("SELECT count(*) FROM watch_seen"), 1);
    store->watched().setWatchFolder("/b", {4}, false);
    EXPECT_EQ(value("SELECT count(*) FROM watch_seen"), 0);
    store->watched().markSeen({{"/b/y.pdf", 1}});
    store->watched().clearWatchFolder();
    EXPECT_EQ(store->watched().watchFolder(), std::nullopt);
    EXPECT_EQ(value("SELECT count(*) FROM watch_seen"), 0);
    // A row whose bookmark is text instead of a blob reads as no folder at all.
    execute("INSERT INTO watch_folder (id, path, bookmark) VALUES (1, '/c', 'not a blob')");
    EXPECT_EQ(store->watched().watchFolder(), std::nullopt);
}

TEST_F(WatchFolderTest, AFailedMarkLeavesTheListAsItWas) {
    // The trigger compares a bare file name because that is what is stored. It refuses the second
    // file after the first was inserted, so a count of 0 proves that the whole batch is rolled
    // back.
    execute("CREATE TRIGGER refuse BEFORE INSERT ON watch_seen WHEN new.path = 'bad.pdf' BEGIN\n"
            "SELECT RAISE(ABORT, 'disk full'); END");
    EXPECT_NE(failureText([&] { store->watched().markSeen({{"/a/ok.pdf", 1}, {"/a/bad.pdf", 2}}); }), "");
    EXPECT_EQ(value("SELECT count(*) FROM watch_seen"), 0);
    store->close();
    EXPECT_EQ(failureText([&] { store->watched().unseenFiles({{"x", 1}}); }), "The library is locked.");
}

} // namespace
} // namespace qor::test
