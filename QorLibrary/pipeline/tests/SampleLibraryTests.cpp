// The samples added to a real encrypted library, in each of the three forms.
#include "pipeline/SampleLibrary.h"
#include "testing/StorageTestSupport.h"
#include "store/cards/CardStore.h"
#include "store/documents/DocumentStore.h"

#include <gmock/gmock.h>

namespace qor::test {
namespace {

using ::testing::Contains;

using SampleLibraryTest = LibraryFolder;

TEST_F(SampleLibraryTest, TheLarkspurBillPrintsThirtyLines) {
    const auto lines = SampleLibrary::printableLines(SampleLibrary::documents().at(0).prose);
    EXPECT_EQ(lines.size(), 30u);
    EXPECT_EQ(lines.front(), "# Larkspur Electric Cooperative");
    EXPECT_THAT(lines, Contains("ACCOUNT SUMMARY"));
    EXPECT_THAT(lines, Contains("NEW CHARGES"));
    EXPECT_THAT(lines, Contains("Previous balance\t$79.55"));
    EXPECT_THAT(lines, Contains("Amount due by October 5, 2026\t$84.12"));
    for (const std::string& line : lines) EXPECT_EQ(line.find("---"), std::string::npos) << line;
    EXPECT_EQ(SampleLibrary::printableLines("| a | b | c |\n|:-|-:|\n|x|"),
              (std::vector<std::string>{"a     b\tc", "x"}));
}

TEST_F(SampleLibraryTest, SamplesAreAddedOnceAsFinishedDocuments) {
    auto store = openStore();
    store->documents().addDocument(sha256Hex("mine"), "Sample – Greenleaf Market receipt.pdf", 4, "saved", "test", {});
    EXPECT_EQ(SampleLibrary::add(*store, SampleLibrary::Form::plain), 5);
    EXPECT_EQ(SampleLibrary::add(*store, SampleLibrary::Form::plain), 0);
    auto& db = store->database();
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM documents WHERE status = 'saved' "
                         "AND page_count = 1 AND prose LIKE '# %'"),
              5);
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM cards"), 5);
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM chunks WHERE length(vector) > 0"), 0);
    EXPECT_GT(scalar(db, "SELECT count(*) FROM chunks"), 5);
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM pages WHERE elements IS NOT NULL"), 0);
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
        store->database().withConnection([](const SQLConnection& c) { c.execute("DELETE FROM documents"); });
        EXPECT_EQ(SampleLibrary::add(*store, form), 6);
        EXPECT_EQ(scalar(store->database(), "SELECT count(*) FROM pages WHERE elements LIKE '[{%\"type\":\"text\"%'"),
                  6);
    }
}

} // namespace
} // namespace qor::test
