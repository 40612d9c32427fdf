// The samples added to a real encrypted library, in each of the three forms.
#include "pipeline/SampleDocuments.h"
#include "pipeline/SampleLibrary.h"
#include "base/PlainError.h"
#include "testing/StorageTestSupport.h"
#include "store/cards/CardStore.h"
#include "store/documents/DocumentStore.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <fstream>
#include <optional>

namespace qor::test {
namespace {

using ::testing::Contains;

// Gives the samples a private runtime folder of their own, as a desktop session has one.
class SampleLibraryTest : public LibraryFolder {
protected:
    // The base runs first because runtime() lies under its folder. The variable is set before the
    // test body runs, so the samples find the private folder on their first add.
    void SetUp() override {
        LibraryFolder::SetUp();
        // Copied into a string, since a later setenv may overwrite what getenv points to.
        if (const char* was = std::getenv("XDG_RUNTIME_DIR")) before = was;
        std::filesystem::create_directory(runtime());
        // The mode a new directory gets depends on the umask, often 0755. It is narrowed to 0700
        // here because a folder that others can read is refused, as the last test checks.
        std::filesystem::permissions(runtime(), std::filesystem::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", runtime().c_str(), 1);
    }
    // The environment belongs to the whole process, so this also undoes what a test body did to
    // the variable.
    void TearDown() override {
        if (before)
            ::setenv("XDG_RUNTIME_DIR", before->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        LibraryFolder::TearDown();
    }
    std::filesystem::path runtime() const { return folder / "runtime"; }

    // Empty when the variable was unset, which TearDown restores by unsetting it, not by setting
    // it to "".
    std::optional<std::string> before;
};

TEST_F(SampleLibraryTest, TheLarkspurBillPrintsThirtyLines) {
    const auto lines = SampleLibrary::printableLines(SampleDocuments::documents().at(0).prose);
    EXPECT_EQ(lines.size(), 30u);
    EXPECT_EQ(lines.front(), "# Larkspur Electric Cooperative");
    EXPECT_THAT(lines, Contains("ACCOUNT SUMMARY"));
    EXPECT_THAT(lines, Contains("NEW CHARGES"));
    EXPECT_THAT(lines, Contains("Previous balance\t$79.55"));
    EXPECT_THAT(lines, Contains("Amount due by October 5, 2026\t$84.12"));
    for (const std::string& line : lines) EXPECT_EQ(line.find("---"), std::string::npos) << line;
    // The row of dashes is dropped, a tab sets off the last cell, and five spaces join the cells
    // before it. A lone cell gets no tab, and rows needn't have equally many cells.
    EXPECT_EQ(SampleLibrary::printableLines("| a | b | c |\n|:-|-:|\n|x|"),
              (std::vector<std::string>{"a     b\tc", "x"}));
}

TEST_F(SampleLibraryTest, SamplesAreAddedOnceAsFinishedDocuments) {
    auto store = openStore();
    // A document with other content already bears one sample's name. That name counts as taken, so
    // the first add brings five of the six samples and the second none.
    store->documents().addDocument(sha256Hex("mine"), "Sample – Greenleaf Market receipt.pdf", 4, "saved", "test", {});
    EXPECT_EQ(SampleLibrary::add(*store, SampleLibrary::Form::plain), 5);
    EXPECT_EQ(SampleLibrary::add(*store, SampleLibrary::Form::plain), 0);
    auto& db = store->database();
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM documents WHERE status = 'saved' "
                         "AND page_count = 1 AND prose LIKE '# %'"),
              5);
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM cards"), 5);
    // A chunk without a vector passes whether the column is NULL or empty: length(NULL) > 0 is not
    // true in SQL either.
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM chunks WHERE length(vector) > 0"), 0);
    EXPECT_GT(scalar(db, "SELECT count(*) FROM chunks"), 5);
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM pages WHERE elements IS NOT NULL"), 0);
    // The page's text has five spaces where the printable line has a tab.
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM pages WHERE source = 'sample' AND text LIKE ?1",
                     {"%Previous balance     $79.55%"}),
              1);
    const auto statement = store->cards().card(scalar(db, "SELECT id FROM documents WHERE name LIKE '%Visa%'"));
    ASSERT_TRUE(statement);
    EXPECT_EQ(statement->transactions.size(), 9u);
    EXPECT_TRUE(statement->statementProblems().empty());
    for (const auto& file : std::filesystem::directory_iterator(folder / "Files"))
        EXPECT_EQ(file.path().extension(), ".sealed");
}

TEST_F(SampleLibraryTest, ScannedAndTaggedSamplesKeepOneElementALine) {
    for (const auto form : {SampleLibrary::Form::scan, SampleLibrary::Form::tagged}) {
        auto store = openStore();
        // Both rounds use the same library folder. Without this, the second form would find the
        // names of the first taken and add nothing.
        store->database().withConnection([](const SQLConnection& c) { c.execute("DELETE FROM documents"); });
        EXPECT_EQ(SampleLibrary::add(*store, form), 6);
        EXPECT_EQ(scalar(store->database(), "SELECT count(*) FROM pages WHERE elements LIKE '[{%\"type\":\"text\"%'"),
                  6);
    }
}

// The PDFs are plain bytes: they go into the private runtime folder and nowhere else, not even when
// the shared temporary folder can't be used; without a private runtime folder nothing is added.
TEST_F(SampleLibraryTest, SamplePDFsAreWrittenOnlyInThePrivateRuntimeFolder) {
    namespace fs = std::filesystem;
    auto store = openStore();
    const char* tmpdir = std::getenv("TMPDIR");
    const std::optional<std::string> sharedBefore = tmpdir ? std::optional<std::string>(tmpdir) : std::nullopt;
    const fs::path notAFolder = folder / "tmp";
    // A regular file in the folder's place makes every write under it fail, even for root, whom
    // permissions wouldn't stop. The temporary stream closes at the end of this statement.
    std::ofstream(notAFolder) << "a file, so that nothing can be written under it";
    ::setenv("TMPDIR", notAFolder.c_str(), 1);
    const auto count = [&] { return scalar(store->database(), "SELECT count(*) FROM documents"); };

    ::unsetenv("XDG_RUNTIME_DIR");
    // The person reads why, not only that the samples weren't added.
    std::string shown;
    // If nothing is thrown, shown stays empty and the comparison below fails. The expected text is
    // the exception's own, not the general sentence passed to report.
    try {
        SampleLibrary::add(*store, SampleLibrary::Form::plain);
    } catch (...) {
        shown = PlainError::report(std::current_exception(), "Couldn't add the samples.");
    }
    EXPECT_EQ(shown, "There's no private runtime folder ($XDG_RUNTIME_DIR) to write the files in.");
    const fs::path shared = folder / "shared";
    fs::create_directory(shared);
    // Mode 0755: others can read the folder but not write to it, and that is enough for a refusal.
    fs::permissions(shared, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    for (const fs::path& unsafe : {shared, fs::path("relative/runtime")}) {
        ::setenv("XDG_RUNTIME_DIR", unsafe.c_str(), 1);
        EXPECT_NE(failureText([&] { SampleLibrary::add(*store, SampleLibrary::Form::plain); }), "") << unsafe;
        EXPECT_TRUE(fs::is_empty(shared));
    }
    // None of the three refusals, for an unset, a shared and a relative folder, left a row behind.
    EXPECT_EQ(count(), 0);

    ::setenv("XDG_RUNTIME_DIR", runtime().c_str(), 1);
    // TMPDIR still names the plain file here, so adding all six shows that the shared temporary
    // folder isn't needed.
    EXPECT_EQ(SampleLibrary::add(*store, SampleLibrary::Form::scan), 6);
    EXPECT_EQ(count(), 6);
    EXPECT_TRUE(fs::is_empty(runtime()));
    // The fixture restores only XDG_RUNTIME_DIR, so TMPDIR is put back here. The checks above are
    // EXPECTs, which carry on after a failure and still reach this.
    if (sharedBefore)
        ::setenv("TMPDIR", sharedBefore->c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

} // namespace
} // namespace qor::test
