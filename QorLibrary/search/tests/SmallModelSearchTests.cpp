// The library's search by meaning on the small real embedder, over documents chunked and embedded
// as the indexer does them: what a question finds where the documents' own words make it plain.
#include "testing/DocumentStoreTestSupport.h"
#include "testing/ReadingTestSupport.h"
#include "testing/SmallLibraryModels.h"

#include "pipeline/Indexer.h"
#include "search/LibrarySearch.h"
#include "store/chunks/ChunkStore.h"
#include "store/documents/DocumentStore.h"

#include <map>

namespace qor::test {
namespace {

class SmallModelSearch : public DocumentStoreTest {
protected:
    static void SetUpTestSuite() {
        testing::useTwoCores();
        ::setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 1);
    }
    static void TearDownTestSuite() { ::unsetenv("QOR_SERVICE_DIR"); }

    void SetUp() override {
        const auto folder = testing::smallModelFolder();
        if (!folder)
            GTEST_SKIP() << "QOR_SMALL_MODEL_FILES names no folder: run scripts/models --tests and name its folder";
        DocumentStoreTest::SetUp();
        small = std::make_unique<testing::SmallLibraryModels>(*folder);
    }
    void TearDown() override {
        small.reset();
        if (store) DocumentStoreTest::TearDown();
    }

    // Saved with its page, chunked and embedded as the indexer does after the card is read; with
    // prose, the page's lines the prose leaves out are chunks of their own.
    std::int64_t addIndexed(const std::string& name, const std::string& page, const std::string& summary,
                            const std::string& prose = {}) {
        const std::int64_t id = addDocument(name, {page});
        if (!prose.empty()) store->documents().saveProse(prose, id, 1);
        DocumentCard card = cardOf("receipt", 100, "2025-03-08", "");
        card.summary = summary;
        const Indexer indexer = Indexer::library(small->models);
        const std::vector<std::string> pages = store->documents().pageTexts(id);
        const std::vector<Chunk> chunks = Indexer::chunks(Indexer::indexText(*store, id), card, "",
                                                          prose.empty() ? "" : Indexer::linesLeftOut(prose, pages));
        store->chunks().saveIndex(card, chunks, indexer.embedChunks(chunks, pages), std::nullopt, id, 1);
        finish(id);
        return id;
    }

    LibrarySearch search() const {
        return LibrarySearch::library(std::shared_ptr<ImportStore>(std::shared_ptr<void>{}, store.get()),
                                      small->models);
    }

    std::unique_ptr<testing::SmallLibraryModels> small;
};

// Cards without a title whose summary is one line of the page, as a small reader writes them: a
// few words that alone lie near any short question of buying something ("You saved $13.50
// today!" is nearer "bread and coffee for breakfast" than a bakery's receipt is) must not stand
// above the document whose own lines answer it.
TEST_F(SmallModelSearch, ADocumentsFewWordSummaryDoesNotStandAboveTheDocumentThatAnswers) {
    std::map<std::string, std::int64_t> ids;
    ids["water"] = addIndexed("water.pdf",
                              "Riverside Water Authority\nAccount 55-1028-3\nMeter read 03/28/2025: 14,820 gallons "
                              "used\nWater 48.20\nSewer service 31.40\nAmount due 85.95 by 04/20/2025",
                              "Riverside Water Authority");
    ids["hardware"] =
        addIndexed("hardware.pdf",
                   "Hollis Hardware\n1180 Route 9\n18V cordless drill 89.99\nWall anchors 100 pcs "
                   "4.50\nSafety glasses 12.00\nSubtotal 106.49\nTax 6.39\nTotal 112.88\nVisa ending 4410",
                   "You saved $13.50 today!");
    ids["bakery"] = addIndexed("bakery.pdf",
                               "Bäckerei am Markt\nMarktplatz 3, Freiburg\n2 Brezeln 1,80\nRoggenbrot 3,90\nKaffee "
                               "2,60\nSumme EUR 8,30\nBar",
                               "Vielen Dank!");
    ids["letter"] = addIndexed("letter.pdf",
                               "Dear Ms Ruiz,\nFrom 1 June the monthly rent of your flat at 27 Lansdown Crescent "
                               "rises from 950.00 to 990.00, as your tenancy agreement allows once a year.\nYours "
                               "sincerely,\nHarbour Lettings",
                               "Harbour Lettings");
    const LibrarySearch search = this->search();
    const struct {
        std::string query, document;
    } cases[] = {
        {"bread and coffee for breakfast", "bakery"},
        {"how much I paid for water and drains", "water"},
        {"power tool bought at a DIY shop", "hardware"},
        {"landlord raising the cost of my home", "letter"},
    };
    for (const auto& c : cases) {
        const std::vector<SearchResult> found = search.search(c.query, std::nullopt, std::nullopt, 4);
        ASSERT_FALSE(found.empty()) << c.query;
        EXPECT_EQ(found.front().documentID, ids[c.document])
            << c.query << ": first " << found.front().name << " (" << found.front().text << ")";
    }
}

// Two lines of a bill that its prose left out ("Standing charge ..."), embedded alone, lie nearer
// a question about charges on a card than the card statement that answers it; embedded with their
// bill's other text they lie near a gas bill.
TEST_F(SmallModelSearch, TwoLinesTheProseLeftOutDoNotStandAboveTheDocumentThatAnswers) {
    const std::string gasLines = "Northfield Gas\nAccount 7741-220\nBill date 02/03/2025\nGas used 1,204 kWh at "
                                 "6.51p 78.40\nAmount due 88.21 by 28/03/2025\nPay online or by direct debit";
    const std::int64_t gas =
        addIndexed("gas.pdf", gasLines + "\nStanding charge, 28 days at 35.04p 9.81\nClimate levy 2.10", "", gasLines);
    const std::int64_t card =
        addIndexed("card.pdf",
                   "Coastline Card Services\nCardholder: Tom Avery\nStatement date 15/08/2025\nPrevious balance "
                   "120.00\nPayment received -120.00\n02/08 Harbour View Hotel, Brighton 312.50\n05/08 Pier Fish Bar "
                   "18.40\n09/08 Seafront Parking 12.00\nNew balance 342.90",
                   "");
    addIndexed("water.pdf",
               "Riverside Water Authority\nAccount 55-1028-3\nMeter read 03/28/2025: 14,820 gallons used\nWater "
               "48.20\nSewer service 31.40\nAmount due 85.95 by 04/20/2025",
               "");
    addIndexed("letter.pdf",
               "Dear Ms Ruiz,\nFrom 1 June the monthly rent of your flat at 27 Lansdown Crescent rises from 950.00 "
               "to 990.00, as your tenancy agreement allows once a year.\nYours sincerely,\nHarbour Lettings",
               "");
    ASSERT_EQ(value("SELECT count(*) FROM chunks WHERE document_id = ?1", {gas}), 2);
    const LibrarySearch search = this->search();
    for (const std::string query :
         {"charges on my plastic from a trip to the seaside", "charges on my plastic from a holiday by the sea"}) {
        const std::vector<SearchResult> found = search.search(query, std::nullopt, std::nullopt, 4);
        ASSERT_FALSE(found.empty()) << query;
        EXPECT_EQ(found.front().documentID, card)
            << query << ": first " << found.front().name << " (" << found.front().text << ")";
    }
}

// A page of a document that alone lies near a question (the hosting lines of a design studio's
// invoice, for a question about a home internet plan) must not stand above the document whose
// pages as a whole answer it: the search weighs each chunk with the whole of its document.
TEST_F(SmallModelSearch, OnePageOfADocumentDoesNotStandAboveTheDocumentThatAnswersAsAWhole) {
    const std::string studioFirst = "Brightleaf Studio\nInvoice BL-118, 02/06/2025\nLogo design 900.00\nBrand "
                                    "guidelines, 24 pages 450.00\nProduct photography, one day 600.00";
    const std::string studioSecond = "Brightleaf Studio, invoice BL-118, page 2\nWebsite hosting, 12 months "
                                     "240.00\nDomain name renewal 18.00\nMailbox set-up, 5 users 60.00\nTotal "
                                     "2,268.00";
    const std::int64_t studio = addIndexed("studio.pdf", studioFirst + "\n" + studioSecond, "",
                                           "## Page 1\n\n" + studioFirst + "\n\n## Page 2\n\n" + studioSecond);
    const std::int64_t fibre =
        addIndexed("fibre.pdf",
                   "Fernway Fibre\nYour broadband bill\nAccount FF-22018, 01/09/2025\nFibre 500 broadband, "
                   "September 32.00\nWi-Fi router rental 3.00\nTotal due 35.00 by 15/09/2025\nPaid by direct debit",
                   "");
    const std::int64_t water =
        addIndexed("water.pdf",
                   "Riverside Water Authority\nAccount 55-1028-3\nMeter read 03/28/2025: 14,820 gallons used\nWater "
                   "48.20\nSewer service 31.40\nAmount due 85.95 by 04/20/2025",
                   "");
    const LibrarySearch search = this->search();
    const struct {
        std::string query;
        std::int64_t document;
    } cases[] = {
        {"monthly home internet subscription", fibre},
        {"what my broadband costs each month", fibre},
        {"someone created a new visual identity for my firm", studio},
        {"what the tap supply and drains cost me", water},
    };
    for (const auto& c : cases) {
        const std::vector<SearchResult> found = search.search(c.query, std::nullopt, std::nullopt, 3);
        ASSERT_FALSE(found.empty()) << c.query;
        EXPECT_EQ(found.front().documentID, c.document)
            << c.query << ": first " << found.front().name << " (" << found.front().text << ")";
    }
}

} // namespace
} // namespace qor::test
