// The development route's inference service, the scripted one answering from each request's own
// text, under the real importer, the real page service and a real encrypted library: two bills of
// one company written two ways and a copy of one saved again are read into cards whose figures
// are on their pages, the copy is flagged, and the names they print are the library's names.
#include "base/HomeCurrency.h"
#include "documents/DocumentStoreHooks.h"
#include "pipeline/Importer.h"
#include "pipeline/LibraryStages.h"
#include "reading/LibraryModels.h"
#include "testing/ReadingTestSupport.h"
#include "testing/StorageTestSupport.h"

#include <QorInference/ModelCatalog.h>
#include <QorPages/PagesClient.h>
#include <QorPages/SamplePDF.h>

#include <gmock/gmock.h>

#include <fstream>

namespace qor::test {
namespace {

class ScriptedPages : public LibraryFolder {
protected:
    static void SetUpTestSuite() { HomeCurrency::setCachedCode(std::string("USD")); }

    void SetUp() override {
        LibraryFolder::SetUp();
        store = openStore({}, std::nullopt, documentStoreHooks());
        // Each client finds its program when it is made: the real page service, then the scripted one.
        ::setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 1);
        pages = std::make_unique<PagesClient>();
        service = std::make_unique<testing::ScriptedService>(nlohmann::json::array());
        ::setenv("QOR_SCRIPTED_PAGES", "1", 1);
        models = std::make_shared<LibraryModels>(
            ModelSession::make(service->client, ModelCatalog::row(MemoryTier::lite), {}, testing::noFiles),
            service->client, *pages);
    }
    void TearDown() override {
        service->client.quit();
        pages->quit();
        models.reset();
        service.reset();
        pages.reset();
        store.reset();
        ::unsetenv("QOR_SCRIPTED_PAGES");
        ::unsetenv("QOR_SERVICE_DIR");
        LibraryFolder::TearDown();
    }

    // A one-page PDF of the lines, with bytes of its own after its end when saved again.
    std::int64_t add(const std::string& name, const SamplePDF::Lines& lines, bool savedAgain = false) {
        const auto plain = folder / name;
        SamplePDF::write(lines, plain);
        if (savedAgain) std::ofstream(plain, std::ios::app) << "\n% saved again\n";
        return queueSealed(*store, plain, name);
    }
    // A one-page scan of the lines: a picture of them, no text layer.
    std::int64_t addScan(const std::string& name, const SamplePDF::Lines& lines) {
        const auto plain = folder / name;
        SamplePDF::writeScan(lines, plain, 200, SamplePDF::ScanText::none);
        return queueSealed(*store, plain, name);
    }
    void read(const std::function<void(Importer::Stages&)>& change = {}) {
        Importer::Stages stages = LibraryStages::make(models);
        if (change) change(stages);
        Importer importer(std::shared_ptr<ImportStore>(store.get(), [](ImportStore*) {}), std::move(stages));
        importer.start();
        importer.waitUntilFinished();
    }
    std::string text(const std::string& sql, std::int64_t id) { return scalarText(store->database(), sql, {id}); }

    std::unique_ptr<ImportStore> store;
    std::unique_ptr<PagesClient> pages;
    std::unique_ptr<testing::ScriptedService> service;
    std::shared_ptr<LibraryModels> models;
};

const SamplePDF::Lines november{"Northwind Power & Light",    "123 Grid Street, Springfield", "ELECTRICITY BILL",
                                "Statement date: 2025-11-05", "Bill to: Dana Whitfield",      "Energy charge $71.40",
                                "Delivery charge $12.72",     "Amount due: $84.12",           "Due date: 2025-12-01"};
const SamplePDF::Lines december{
    "Northwind Power and Light Co.", "123 Grid Street, Springfield", "ELECTRICITY BILL",
    "Statement date: 2025-12-05",    "Bill to: Dana Whitfield",      "Energy charge $86.30",
    "Delivery charge $12.72",        "Amount due: $99.02",           "Due date: 2026-01-02"};

TEST_F(ScriptedPages, BillsAreReadFromTheirPagesAndACopySavedAgainIsFlagged) {
    const std::int64_t first = add("northwind-2025-11.pdf", november);
    const std::int64_t second = add("northwind-2025-12.pdf", december);
    read();
    // Saved again after the first was read, as a person imports a file they already had.
    const std::int64_t copy = add("northwind-2025-11 (1).pdf", november, true);
    read();

    for (const std::int64_t id : {first, second, copy})
        EXPECT_EQ(text("SELECT status || ' ' || coalesce(error, '') FROM documents WHERE id = ?1", id), "saved ") << id;
    EXPECT_EQ(text("SELECT issuer || ' ' || total_cents || ' ' || due_date FROM cards WHERE document_id = ?1", first),
              "Northwind Power & Light 8412 2025-12-01");
    EXPECT_EQ(text("SELECT issuer || ' ' || total_cents || ' ' || due_date FROM cards WHERE document_id = ?1", second),
              "Northwind Power and Light Co. 9902 2026-01-02");
    EXPECT_EQ(text("SELECT duplicate_of || ' ' || duplicate_reason FROM documents WHERE id = ?1", copy),
              std::to_string(first) + " the same text");
    EXPECT_EQ(
        scalar(store->database(),
               "SELECT count(DISTINCT m.document_id) FROM entity_mentions m JOIN entities e ON e.id = m.entity_id "
               "WHERE e.kind = 'person' AND e.name = 'Dana Whitfield'"),
        3);
    EXPECT_EQ(text("SELECT group_concat(name, '|') FROM (SELECT name FROM entities WHERE kind = 'organization' "
                   "AND name LIKE 'Northwind%' AND ?1 = ?1 ORDER BY name)",
                   0),
              "Northwind Power & Light|Northwind Power and Light Co.");
}

// A scanned letter whose reading model writes nothing of it (the scripted service reads no image)
// keeps the lines the page service recognised: its body is the page's text and is found by search.
TEST_F(ScriptedPages, AScannedLettersRecognisedTextIsKeptOverAnEmptyRead) {
    const std::int64_t letter =
        addScan("rent-review.pdf", {"Harbour Lettings Ltd", "Notice of rent review", "Dear Mr Grant, the monthly rent",
                                    "will change from", "925.00 to 960.00 from 1 April."});
    read();

    EXPECT_EQ(text("SELECT status || ' ' || coalesce(error, '') FROM documents WHERE id = ?1", letter), "saved ");
    EXPECT_EQ(text("SELECT source || ' ' || coalesce(note, '') FROM pages WHERE document_id = ?1", letter), "vision ");
    EXPECT_THAT(text("SELECT text FROM pages WHERE document_id = ?1", letter),
                ::testing::AllOf(::testing::HasSubstr("Harbour Lettings"), ::testing::HasSubstr("monthly rent")));
    EXPECT_EQ(scalar(store->database(),
                     "SELECT count(*) FROM chunks c JOIN chunks_fts f ON f.rowid = c.id "
                     "WHERE chunks_fts MATCH 'monthly' AND c.document_id = ?1",
                     {letter}),
              1);
}

// A model's prose may keep a letter's heading and drop its body; the body's recognised lines are
// indexed all the same, embedded and found by the words of one of its sentences.
TEST_F(ScriptedPages, AScannedLettersBodyIsSearchableWhenTheProseDropsIt) {
    const std::int64_t letter =
        addScan("deposit-return.pdf",
                {"Harbour Lettings Ltd", "Return of your deposit", "Dear Mr Grant, your tenancy ended on 28 February.",
                 "The inspection found the carpets cleaned and", "the garden kept, so the whole deposit of",
                 "1,150.00 is returned to your account."});
    std::vector<std::string> pagesGiven;
    read([&](Importer::Stages& stages) {
        stages.writeProse = [&](const std::vector<std::string>& pages, const std::optional<std::string>&, Gate&,
                                std::map<std::size_t, ProseResult>, const Importer::SavePart&, std::stop_token) {
            pagesGiven = pages;
            return ProseResult{"# Harbour Lettings Ltd\n\nA letter about the return of a deposit.\n", 1};
        };
    });

    EXPECT_EQ(text("SELECT status || ' ' || coalesce(error, '') FROM documents WHERE id = ?1", letter), "saved ");
    ASSERT_EQ(pagesGiven.size(), 1u);
    ASSERT_THAT(pagesGiven[0], ::testing::HasSubstr("inspection found"));
    EXPECT_EQ(text("SELECT prose FROM documents WHERE id = ?1", letter),
              "# Harbour Lettings Ltd\n\nA letter about the return of a deposit.\n");
    const auto found = [&](const std::string& words) {
        return scalar(store->database(),
                      "SELECT count(*) FROM chunks c JOIN chunks_fts f ON f.rowid = c.id "
                      "WHERE chunks_fts MATCH ?2 AND c.document_id = ?1 AND length(c.vector) > 0",
                      {letter, words});
    };
    EXPECT_EQ(found("\"inspection found the carpets cleaned\""), 1);
    EXPECT_EQ(found("garden AND deposit AND returned"), 1);
    // The prose's own chunk stays, and the lines it carries are not indexed twice.
    EXPECT_EQ(text("SELECT group_concat(text, '|') FROM chunks WHERE document_id = ?1 AND kind = 'text' "
                   "AND text NOT LIKE '%inspection found%'",
                   letter),
              "A letter about the return of a deposit.");
    EXPECT_EQ(scalar(store->database(), "SELECT count(*) FROM chunks WHERE document_id = ?1 AND text LIKE '%Lettings%'",
                     {letter}),
              0);
}

} // namespace
} // namespace qor::test
