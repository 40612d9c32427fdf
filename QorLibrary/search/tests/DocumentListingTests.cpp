// Listing questions: plans by fixed words, the listing query over a real library file, and the
// numbered reply.
#include "testing/DocumentStoreTestSupport.h"

#include "search/DocumentListing.h"
#include "search/QuestionRouter.h"
#include "search/SpendingAnswer.h"

#include <gmock/gmock.h>

#include <unicode/locid.h>

namespace qor::test {
namespace {

using namespace std::chrono;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// A fixed day and a fixed moment on it, 15:00 UTC, keep spans such as "past 3 hours" the same on
// every run; nowSeconds is that moment as seconds since the epoch, the unit of addedSince.
constexpr QuestionDates::Day tuesday{year{2026}, month{4}, day{21}};
const system_clock::time_point now = sys_days{year{2026} / 4 / 21} + hours{15};
const double nowSeconds = duration<double>(now.time_since_epoch()).count();

// The names stand for the known payees. With the default list "corner bakery" is taken as a
// merchant, while "gym", which isn't in it, ends up as a keyword.
std::optional<QuestionPlan> planOf(const char* question, const std::vector<std::string>& names = {"Corner Bakery"}) {
    return DocumentListing::listingPlan(question, names, now, tuesday);
}

TEST(DocumentListingPlan, WordsDecideTheModeAndTheFilters) {
    for (const char* none : {"list everything", "show all documents", "show me receipts",
                             "how many documents did I import", "", "what did I spend"})
        EXPECT_EQ(planOf(none), std::nullopt) << none;

    const auto receipts = planOf("show all receipts");
    ASSERT_TRUE(receipts);
    EXPECT_THAT(receipts->types, ElementsAre("receipt"));
    EXPECT_EQ(receipts->list, ListOrder::byDate);
    EXPECT_EQ(receipts->route, QuestionRoute::list);
    EXPECT_FALSE(receipts->limit);

    const auto gym = planOf("list receipts for the gym in 2025");
    ASSERT_TRUE(gym);
    EXPECT_THAT(gym->keywords, ElementsAre("gym"));
    EXPECT_EQ(gym->dates, (DateFilter{std::nullopt, std::nullopt, {2025}}));
    const auto bakery = planOf("list everything from corner bakery");
    ASSERT_TRUE(bakery);
    EXPECT_THAT(bakery->merchants, ElementsAre("corner bakery"));

    const auto last5 = planOf("show my last 5 uploaded files");
    ASSERT_TRUE(last5);
    EXPECT_EQ(last5->list, ListOrder::newest);
    EXPECT_EQ(last5->limit, 5);
    EXPECT_TRUE(last5->keywords.empty());
    // Here the 3 belongs to a span of time and not to a number of files: it moves addedSince back
    // by 3 × 3600 = 10800 seconds and sets no limit.
    const auto hours3 = planOf("what did I upload in the past 3 hours");
    ASSERT_TRUE(hours3);
    EXPECT_EQ(hours3->addedSince, nowSeconds - 10800);
    EXPECT_EQ(hours3->list, ListOrder::newest);
    EXPECT_FALSE(hours3->limit);
    EXPECT_EQ(planOf("anything added in the past hour")->addedSince, nowSeconds - 3600);
    // The year goes with "imported", so it filters the day of adding and not the date on the
    // document, as it did for the gym receipts.
    const auto count = planOf("how many documents were imported in 2024");
    ASSERT_TRUE(count);
    EXPECT_EQ(count->aggregate, Aggregate::count);
    EXPECT_EQ(count->added, (DateFilter{std::nullopt, std::nullopt, {2024}}));
    EXPECT_EQ(count->route, QuestionRoute::list);
    // The plan goes to the planner and gets no list order, but the filter on the day of adding is
    // kept.
    const auto letters = planOf("which tax letters did I upload in 2024");
    ASSERT_TRUE(letters);
    EXPECT_EQ(letters->route, QuestionRoute::planner);
    EXPECT_TRUE(letters->added);
    EXPECT_FALSE(letters->list);
    // The singular asks for one document; the plural without a number sets no limit. Twenty nines
    // don't fit in 64 bits, and such a number counts as no limit too.
    EXPECT_EQ(planOf("show me my latest document that I added")->limit, 1);
    EXPECT_EQ(planOf("latest documents that I added")->limit, std::nullopt);
    EXPECT_EQ(planOf("my last 99999999999999999999 uploads")->limit, std::nullopt);
}

// Fixes the currency and the locale, because the replies compared below contain written-out dates
// and amounts. The cached currency code is cleared again after each test.
class DocumentListingTest : public DocumentStoreTest {
protected:
    void SetUp() override {
        DocumentStoreTest::SetUp();
        HomeCurrency::setCachedCode("USD");
        icu::Locale::setDefault(icu::Locale("en_US"), status);
    }
    void TearDown() override {
        HomeCurrency::setCachedCode(std::nullopt);
        DocumentStoreTest::TearDown();
    }
    UErrorCode status = U_ZERO_ERROR;
};

TEST_F(DocumentListingTest, TheQueryListsSavedDocumentsInPlanOrder) {
    const std::int64_t march = addSaved("march.pdf", cardOf("receipt", 1250, "2026-03-05", "Corner Bakery"));
    // Without a date, amount or merchant, the reply can only show this one by its file name.
    const std::int64_t noDate = addSaved("nodate.pdf", cardOf("receipt", std::nullopt, std::nullopt, ""));
    const std::int64_t january = addSaved("jan.pdf", cardOf("receipt", 999, "2026-01-10", "Corner Bakery"));
    // Two that must stay out of the receipts: one of another type, and one added without a card.
    addSaved("bill.pdf", cardOf("utility_bill", 5000, "2026-02-01", "City Water"));
    addDocument("queued.pdf");
    // Gives each document its own time of adding, rising with its id, so that newest first means
    // descending ids and no two tie.
    execute("UPDATE documents SET added_at = id * 100");

    QuestionPlan receipts = *planOf("show all receipts");
    const auto listed = DocumentListing::listedDocuments(receipts, *store);
    std::vector<std::int64_t> ids;
    for (const ListedDocument& d : listed) ids.push_back(d.id);
    // January comes before March although it was added later: the card's date decides.
    EXPECT_THAT(ids, ElementsAre(noDate, january, march)); // no date first
    EXPECT_EQ(listed[1], (ListedDocument{january, "jan.pdf", "2026-01-10", "Corner Bakery", 999}));

    const QuestionPlan newest = *planOf("show my last 2 uploaded files");
    ids.clear();
    for (const ListedDocument& d : DocumentListing::listedDocuments(newest, *store)) ids.push_back(d.id);
    EXPECT_EQ(ids.size(), 2u);
    EXPECT_GT(ids[0], ids[1]);

    // The numbers in brackets follow the order of the list from 1, and cents become dollars: 1250
    // reads $12.50.
    const std::string reply = DocumentListing::listingReply(listed, receipts);
    EXPECT_EQ(reply, "- nodate.pdf [1]\n- Corner Bakery, January 10, 2026, $9.99 [2]\n"
                     "- Corner Bakery, March 5, 2026, $12.50 [3]");

    QuestionPlan unknown = *planOf("list receipts from corner bakery");
    // Put in by hand, to get a merchant that no saved document has. The empty reply then names the
    // filters that found nothing, and a plan without filters gets the bare sentence.
    unknown.merchants = {"zebra outfitters"};
    EXPECT_TRUE(DocumentListing::listedDocuments(unknown, *store).empty());
    EXPECT_EQ(DocumentListing::listingReply({}, unknown),
              "I found no documents from zebra outfitters of type receipt.");
    EXPECT_EQ(DocumentListing::listingReply({}, QuestionPlan(std::nullopt, "")), "I found no documents.");
    // February 30 doesn't exist, so the date is left out of the line. The bracket holds the
    // position passed in, 4, and not the document's id, 7.
    EXPECT_EQ(DocumentListing::listingLine({7, "a.pdf", "2026-02-30", "", std::nullopt}, 4), "- a.pdf [4]");
}

// "bills" names no tax kind of its own: a tax document is a bill when it bears a day to pay by, so a
// tax bill is listed and counted among the bills and a tax return is not.
TEST_F(DocumentListingTest, BillsAreUtilityBillsInvoicesAndTheTaxDocumentsToPay) {
    const std::int64_t water = addSaved("water.pdf", cardOf("utility_bill", 5000, "2026-02-01", "City Water"));
    const std::int64_t plumber = addSaved("plumber.pdf", cardOf("invoice", 34000, "2026-02-10", "Oakline Plumbing"));
    DocumentCard levy = cardOf("tax_document", 61200, "2026-01-15", "County Treasurer");
    // The due date is the only thing that makes this tax document a bill; the tax return below has
    // none and must be left out.
    levy.dueDate = CardDay::fromText("2026-03-01");
    const std::int64_t propertyTax = addSaved("property-tax.pdf", levy);
    addSaved("tax-return.pdf", cardOf("tax_document", std::nullopt, "2026-04-10", "Revenue Service"));
    addSaved("bakery.pdf", cardOf("receipt", 1250, "2026-03-05", "Corner Bakery"));

    const auto listing = planOf("show all my bills");
    ASSERT_TRUE(listing);
    std::vector<std::int64_t> listed;
    for (const ListedDocument& d : DocumentListing::listedDocuments(*listing, *store)) listed.push_back(d.id);
    // In order of card date, January 15, February 1 and February 10, although the property tax was
    // added last of the three.
    EXPECT_THAT(listed, ElementsAre(propertyTax, water, plumber));

    // The same word goes through the router this time, and the count and the ids behind it must
    // agree with the listing.
    const auto count = QuestionRouter::route("how many bills do I have", {}, tuesday);
    ASSERT_TRUE(count);
    EXPECT_EQ(Spending::answer(*count, *store).count, 3);
    EXPECT_THAT(Spending::documentIDs(*count, false, *store), UnorderedElementsAre(water, plumber, propertyTax));
}

} // namespace
} // namespace qor::test
