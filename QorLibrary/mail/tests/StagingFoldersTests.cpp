/*
 * Tests the folders where attachments wait before import: the file names they get, one folder for
 * each batch, the removal of single files, and the clearing of everything at start and quit. All
 * tests of the fixture share one scratch data home for the whole process, so SetUp empties the
 * staging folders before each. What runs once per process is not reset by that, so the order of
 * the tests matters for the last one.
 */
#include "mail/StagingFolders.h"

#include <intake/ImportIntake.h>
#include <opening/Library.h>

#include <gtest/gtest.h>
#include <tests/support/ScratchDataHome.h>

#include <fstream>
#include <regex>

#include <stdlib.h>
#include <sys/stat.h>

namespace qor {
namespace {

namespace fs = std::filesystem;

// The roots are made once per process from the data home: each test program gets its own.
const fs::path& dataHome() { return testing::scratchDataHome("qor-staging"); }

IntakeAttachment file(std::string name, std::string data = "%PDF-1.4") {
    return IntakeAttachment(std::move(name), std::move(data), false, false, std::nullopt);
}

class StagingFolders : public ::testing::Test {
protected:
    void SetUp() override {
        // Called for its effect: the scratch home must be in place before the next line asks for
        // the roots, which are then fixed for the process.
        dataHome();
        removeStagingFolders();
    }
};

TEST(StagedNames, AreSafeShortAndNumberedInOneBatch) {
    // A closing .PDF becomes .pdf and isn't doubled, slashes and colons turn into hyphens, and
    // dots and spaces at the start go. Control characters are dropped, U+0085 among them, while
    // the soft hyphen stays. A name with nothing left becomes attachment.pdf.
    struct Case {
        std::string proposed;
        std::string name;
    } cases[] = {
        {"Invoice.PDF", "Invoice.pdf"},
        {"x.pdf.pdf", "x.pdf.pdf"},
        {"2024/05: Bill", "2024-05- Bill.pdf"},
        {"  ..hidden.pdf  ", "hidden.pdf"},
        {"", "attachment.pdf"},
        {" . . ", "attachment.pdf"},
        {"...", "attachment.pdf"},
        {"A\tB\r\n\x7F\xC2\x85", "AB.pdf"},
        {"soft\xC2\xAD"
         "hyphen",
         "soft\xC2\xAD"
         "hyphen.pdf"},
        {std::string(300, 'a'), std::string(180, 'a') + ".pdf"},
        {std::string(179, 'a') + "é", std::string(179, 'a') + ".pdf"},
        {std::string(178, 'a') + "é", std::string(178, 'a') + "é.pdf"},
        {std::string(178, 'a') + "e\xCC\x81", std::string(178, 'a') + ".pdf"},
    };
    // The part before .pdf holds at most 180 bytes and is cut between whole characters: 178
    // letters and a two-byte é fit exactly, after 179 the é goes. An e with a combining accent
    // takes three bytes and goes as a whole.
    for (const Case& c : cases) {
        std::set<std::string> taken;
        EXPECT_EQ(attachmentFileName(c.proposed, taken), c.name) << c.proposed;
    }
    // The set collects the names given so far in lower case, so names that differ only in case get
    // numbers while each keeps its own spelling.
    std::set<std::string> batch;
    EXPECT_EQ(attachmentFileName("Bill.pdf", batch), "Bill.pdf");
    EXPECT_EQ(attachmentFileName("bill.pdf", batch), "bill 2.pdf");
    EXPECT_EQ(attachmentFileName("BILL.PDF", batch), "BILL 3.pdf");
    EXPECT_EQ(batch, (std::set<std::string>{"bill.pdf", "bill 2.pdf", "bill 3.pdf"}));
}

TEST_F(StagingFolders, LieInThePrivateFolderBesideTheLibrary) {
    ASSERT_EQ(stagingRoots().size(), 2u);
    EXPECT_EQ(stagingRoots()[0].filename(), "Email Intake");
    EXPECT_EQ(stagingRoots()[1].filename(), "Browser Downloads");
    EXPECT_EQ(stagingRoots()[0].parent_path().parent_path(), dataHome() / "Quorrel");
    // Has to come before stagingFolder() is called, because that call creates the folder.
    EXPECT_FALSE(fs::exists(stagingRoots()[0])) << "naming the roots makes nothing";
    EXPECT_EQ(stagingFolder(), stagingRoots()[0]);
    EXPECT_EQ(browserDownloadsFolder(), stagingRoots()[1]);
    struct stat info {};
    ASSERT_EQ(::stat(stagingRoots()[0].parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(StagingFolders, StageABatchInAFolderOfItsOwn) {
    EXPECT_TRUE(stageAttachments({}, stagingFolder()).empty());
    EXPECT_TRUE(fs::is_empty(stagingFolder())) << "an empty batch makes no folder";

    const auto files = stageAttachments({file("Bill.pdf", "one"), file("bill.pdf", "two")}, stagingFolder());
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].filename(), "Bill.pdf");
    EXPECT_EQ(files[1].filename(), "bill 2.pdf");
    EXPECT_EQ(files[0].parent_path(), files[1].parent_path());
    EXPECT_EQ(files[0].parent_path().parent_path(), stagingFolder());
    // The folder name is a random (version 4) UUID in capitals: the 4 is its version, and 8, 9, A
    // or B its variant.
    EXPECT_TRUE(std::regex_match(files[0].parent_path().filename().string(),
                                 std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")));
    EXPECT_EQ(std::distance(fs::directory_iterator(files[0].parent_path()), fs::directory_iterator()), 2)
        << "no temporary file is left";
    const auto other = stageAttachments({file("Bill.pdf")}, stagingFolder());
    EXPECT_NE(other[0].parent_path(), files[0].parent_path());
}

TEST_F(StagingFolders, DiscardOnlyStagedFilesAndTheirEmptyBatches) {
    const auto files = stageAttachments({file("a.pdf"), file("b.pdf")}, stagingFolder());
    const fs::path direct = stagingFolder() / "direct.pdf";
    // The folder's name starts with that of the real root, so comparing paths as plain text would
    // wrongly take this file for a staged one.
    const fs::path beside = stagingFolder().parent_path() / "Email Intake Old" / "x" / "beside.pdf";
    const fs::path own = dataHome() / "mine.pdf";
    fs::create_directories(beside.parent_path());
    for (const fs::path& path : {direct, beside, own}) std::ofstream(path) << "%PDF";
    ImportIntake::setOrigin({{"origin", "email"}}, files[0]);

    discardStagedFiles({files[0], direct, beside, own});
    EXPECT_FALSE(fs::exists(files[0]));
    EXPECT_TRUE(ImportIntake::origin(files[0]).empty());
    EXPECT_TRUE(fs::exists(files[1])) << "the batch keeps its other file";
    for (const fs::path& path : {direct, beside, own}) EXPECT_TRUE(fs::exists(path)) << path;

    // The same batch reached through a symbolic link to the data home.
    const fs::path link = fs::temp_directory_path() / ("qor-staging-link-" + std::to_string(::getpid()));
    fs::create_directory_symlink(dataHome(), link);
    // The relative part is worked out from the real paths and put behind the link, so the path is
    // spelt differently but leads to the same file. Discarding has to resolve links to recognize
    // it.
    const fs::path throughLink = link / fs::relative(files[1], dataHome());
    discardStagedFiles({throughLink});
    // Removes the link itself, not the data home it points to.
    fs::remove(link);
    EXPECT_FALSE(fs::exists(files[1]));
    EXPECT_FALSE(fs::exists(files[1].parent_path())) << "the emptied batch folder goes";
    EXPECT_TRUE(fs::exists(stagingFolder()));
}

TEST_F(StagingFolders, GoAtStartAndAtQuit) {
    stageAttachments({file("a.pdf")}, browserDownloadsFolder());
    stageAttachments({file("b.pdf")}, stagingFolder());
    // Collects the removals instead of registering them with the program's exit, so the test can
    // run one itself.
    std::vector<std::function<void()>> atQuit;
    const auto registration = [&](std::function<void()> removal) { atQuit.push_back(std::move(removal)); };
    // Must be the first such call in the process: a test placed earlier that made it would use up
    // the one clearing at start, and the files staged above would stay.
    prepareStagingFolders(registration);
    EXPECT_FALSE(fs::exists(stagingRoots()[0]));
    EXPECT_FALSE(fs::exists(stagingRoots()[1]));
    ASSERT_EQ(atQuit.size(), 1u);

    stageAttachments({file("c.pdf")}, stagingFolder());
    prepareStagingFolders(registration);
    EXPECT_TRUE(fs::exists(stagingRoots()[0])) << "the start runs once per process";
    EXPECT_EQ(atQuit.size(), 1u);
    atQuit.front()();
    EXPECT_FALSE(fs::exists(stagingRoots()[0]));

    // A library in another folder has roots of its own, beside it.
    const fs::path other = dataHome() / "Elsewhere" / "Library";
    // The four levels are root, batch and file under the library's temporary folder, hence three
    // parents up from the file in the next line.
    const fs::path staged = stageAttachments({file("d.pdf")}, stagingRoots(other)[0])[0];
    EXPECT_EQ(staged.parent_path().parent_path().parent_path(), Library::temporaryFolder(other));
    // The once-only rule holds for each library folder separately, so this call clears again and
    // registers a second removal.
    prepareStagingFolders(other, registration);
    EXPECT_FALSE(fs::exists(staged.parent_path()));
    EXPECT_EQ(atQuit.size(), 2u);
    removeStagingFolders();
}

} // namespace
} // namespace qor
