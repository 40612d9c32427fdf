// Cards of every kind that carries money, read by the scripted inference service from generated
// PDFs under the real importer, the real page service and a real encrypted library: a figure the
// page does not print is left out of the saved card and the card is flagged, whatever its kind;
// a card whose figures are all printed keeps them unflagged.
#include "base/HomeCurrency.h"
#include "pipeline/Importer.h"
#include "pipeline/Indexer.h"
#include "reading/LibraryModels.h"
#include "store/cards/CardStore.h"
#include "testing/ReadingTestSupport.h"
#include "testing/StorageTestSupport.h"

#include <QorInference/ModelCatalog.h>
#include <QorPages/PagesClient.h>
#include <QorPages/SamplePDF.h>

#include <gmock/gmock.h>

namespace qor::test {
namespace {

using Json = nlohmann::json;

struct CheckedCase {
    std::string name;
    SamplePDF::Lines lines;
    Json card;
    // "total_cents | figures_checked" and one more column of the saved card, as SQL gives them.
    std::string saved;
    std::string column;
    std::string columnValue;
};

void PrintTo(const CheckedCase& c, std::ostream* out) { *out << c.name; }

Json reply(const std::string& type, const std::string& issuer, const Json& total, Json more = Json::object()) {
    more["document_type"] = type;
    more["issuer"] = issuer;
    more["title"] = issuer;
    more["total_amount"] = total;
    more["date"] = nullptr;
    more["due_date"] = nullptr;
    if (!more.contains("key_numbers")) more["key_numbers"] = Json::array();
    if (!more.contains("summary")) more["summary"] = "";
    return more;
}

const SamplePDF::Lines letter{"Harbor Mutual Insurance", "December 15, 2025",
                              "Dear Ms. Alvarez,",       "Your motor policy renews on 1 June 2026.",
                              "Nothing is due today.",   "Yours sincerely, Claims Office"};
const SamplePDF::Lines bill{
    "Northgrid Energy",       "Account 88120-4",      "Statement date: 5 March 2024",       "Previous reading 18,204",
    "Current reading 18,616", "Consumption: 412 kWh", "Amount due: $61.30 by 25 March 2024"};
const SamplePDF::Lines statement{"First Harbor Bank",         "Checking account 4411",
                                 "Statement 1-31 March 2024", "Opening balance 1,200.00",
                                 "03/01 Rent -950.00 250.00", "03/15 Salary 2,720.00 2,970.00",
                                 "Closing balance 2,970.00"};
const SamplePDF::Lines stub{"Fairview Tools Ltd", "Pay date 15 December 2025", "Employee: Dana Whitfield",
                            "Gross pay 3,200.00", "Income tax 480.00",         "Net pay 2,720.00"};

Json statementOf(const Json& opening, const Json& closing) {
    Json s;
    for (const char* key :
         {"account_number", "account_holder", "institution", "account_type", "period_start", "period_end", "deposits",
          "withdrawals", "fees", "interest", "minimum_payment", "credit_limit", "available_credit", "purchase_apr",
          "cash_apr", "rewards_earned", "rewards_redeemed", "rewards_balance"})
        s[key] = nullptr;
    s["opening_balance"] = opening;
    s["closing_balance"] = closing;
    return s;
}

const std::vector<CheckedCase> checkedCases{
    {"ALetterReadAsAPayStubWithItsDatesYearForATotal", letter, reply("pay_stub", "Harbor Mutual Insurance", 2025),
     "- 2", "type", "pay_stub"},
    {"ABillWhoseTotalIsItsMeterReading", bill, reply("utility_bill", "Northgrid Energy", 412), "- 2", "type",
     "utility_bill"},
    {"AStatementWithAClosingBalanceItDoesNotPrint", statement,
     reply("bank_statement", "First Harbor Bank", nullptr, {{"statement", statementOf(1200, 2790)}}), "- 2",
     "ifnull(closing_cents, '-') || ' ' || opening_cents", "- 120000"},
    {"APayStubWhoseFiguresArePrinted", stub, reply("pay_stub", "Fairview Tools Ltd", 2720), "272000 1", "type",
     "pay_stub"},
    {"ABillWhoseFiguresArePrinted", bill, reply("utility_bill", "Northgrid Energy", 61.3), "6130 1", "type",
     "utility_bill"},
};

class CheckedCards : public LibraryFolder, public ::testing::WithParamInterface<CheckedCase> {
protected:
    static void SetUpTestSuite() { HomeCurrency::setCachedCode(std::string("USD")); }

    void SetUp() override {
        LibraryFolder::SetUp();
        store = openStore();
        // Each client finds its program when it is made: the real page service, then the script.
        ::setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 1);
        pages = std::make_unique<PagesClient>();
        // The page's question comes first and is left unanswered, then the card.
        service = std::make_unique<testing::ScriptedService>(
            Json::array({Json{{"text", ""}, {"stop", "endOfText"}},
                         Json{{"text", GetParam().card.dump()}, {"stop", "endOfText"}}}));
        models = std::make_shared<LibraryModels>(
            ModelSession::make(service->client, ModelCatalog::row(MemoryTier::lite), {}, testing::noFiles),
            service->client, *pages);
    }
    void TearDown() override {
        models.reset();
        service.reset();
        pages->quit();
        pages.reset();
        store.reset();
        LibraryFolder::TearDown();
    }

    std::int64_t add(const SamplePDF::Lines& lines) {
        SamplePDF::write(lines, folder / "document.pdf");
        return queueSealed(*store, folder / "document.pdf", "document.pdf");
    }
    std::string text(const std::string& sql, std::int64_t id) { return scalarText(store->database(), sql, {id}); }

    std::unique_ptr<ImportStore> store;
    std::unique_ptr<PagesClient> pages;
    std::unique_ptr<testing::ScriptedService> service;
    std::shared_ptr<LibraryModels> models;
};

TEST_P(CheckedCards, KeepOnlyThePrintedFiguresAndFlagTheRest) {
    const CheckedCase& c = GetParam();
    const std::int64_t id = add(c.lines);
    // The card is the model call after the page's: no retrieval prose is asked for. The script
    // has no vectors, so the passages are embedded alike.
    Importer::Stages stages = Importer::libraryStages(models);
    stages.settings = [] { return SettingsPipeline{.markdown = false, .receiptProse = false}; };
    auto indexer = std::make_shared<Indexer>(Indexer::library(models));
    indexer->embed = [](const std::vector<std::string>& texts, std::stop_token) {
        return std::vector<std::vector<float>>(texts.size(), std::vector<float>{1.0f, 0.5f});
    };
    stages.index = [indexer](const LanedStore& st, std::int64_t document, Gate& slots, std::stop_token stop) {
        indexer->indexDocument(st, document, slots, stop);
    };
    Importer importer(std::shared_ptr<ImportStore>(store.get(), [](ImportStore*) {}), stages);
    importer.retryDelay = std::chrono::milliseconds(0);
    importer.start();
    importer.waitUntilFinished();

    ASSERT_EQ(text("SELECT status || ' ' || coalesce(error, '') FROM documents WHERE id = ?1", id), "saved ");
    EXPECT_EQ(text("SELECT ifnull(total_cents, '-') || ' ' || figures_checked FROM cards WHERE document_id = ?1", id),
              c.saved);
    EXPECT_EQ(text("SELECT " + c.column + " FROM cards WHERE document_id = ?1", id), c.columnValue);
    EXPECT_EQ(store->cards().figuresChecked(id), c.saved.ends_with(" 2"));
}

INSTANTIATE_TEST_SUITE_P(EveryKind, CheckedCards, ::testing::ValuesIn(checkedCases),
                         [](const ::testing::TestParamInfo<CheckedCase>& c) { return c.param.name; });

} // namespace
} // namespace qor::test
