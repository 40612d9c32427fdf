// Cards of every kind that carries money, read by the scripted inference service from generated
// PDFs under the real importer, the real page service and a real encrypted library: a figure the
// page does not print is left out of the saved card and the card is flagged, whatever its kind;
// a card whose figures are all printed keeps them unflagged.
#include "ScriptedCardImport.h"

#include "store/cards/CardStore.h"
#include "store/chunks/ChunkStore.h"
#include "store/cards/FigureRecheckStore.h"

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

// A card's block on a letter, made of the letter's year.
Json inventedAccount() {
    Json s = statementOf(nullptr, nullptr);
    s["purchase_apr"] = 2025;
    s["rewards_earned"] = "2025.00";
    s["credit_limit"] = 2025;
    return s;
}

const std::vector<CheckedCase> checkedCases{
    // A letter has no such block: the figures go, and the person is asked to check none of them.
    {"ALetterWithACardsRatesRewardsAndLimitMadeOfItsYear", letter,
     reply("letter", "Harbor Mutual Insurance", nullptr, {{"statement", inventedAccount()}}), "- 1",
     "ifnull(purchase_apr, '-') || ifnull(rewards_earned, '-') || ifnull(credit_limit_cents, '-') || ' ' || "
     "ifnull(figures_left_out, 'none')",
     "--- none"},
    {"ACardStatementWithRatesRewardsAndLimitItDoesNotPrint", statement,
     reply("card_statement", "First Harbor Bank", nullptr, {{"statement", inventedAccount()}}), "- 2",
     "ifnull(purchase_apr, '-') || ifnull(rewards_earned, '-') || ifnull(credit_limit_cents, '-') || ' ' || "
     "figures_left_out",
     R"(--- ["purchase APR 2025%","rewards earned 2025.00","credit limit $2,025.00"])"},
    {"ALetterReadAsAPayStubWithItsDatesYearForATotal", letter, reply("pay_stub", "Harbor Mutual Insurance", 2025),
     "- 2", "type", "letter"},
    {"ABillWhoseTotalIsItsMeterReadingTakesTheAmountItPrintsDue", bill, reply("utility_bill", "Northgrid Energy", 412),
     "6130 2", "type", "utility_bill"},
    {"AStatementWithAClosingBalanceItDoesNotPrint", statement,
     reply("bank_statement", "First Harbor Bank", nullptr, {{"statement", statementOf(1200, 2790)}}), "- 2",
     "ifnull(closing_cents, '-') || ' ' || opening_cents", "- 120000"},
    {"APayStubWhoseFiguresArePrinted", stub, reply("pay_stub", "Fairview Tools Ltd", 2720), "272000 1", "type",
     "pay_stub"},
    {"ABillWhoseFiguresArePrinted", bill, reply("utility_bill", "Northgrid Energy", 61.3), "6130 1", "type",
     "utility_bill"},
};

class CheckedCards : public ScriptedCardImport, public ::testing::WithParamInterface<CheckedCase> {};

TEST_P(CheckedCards, KeepOnlyThePrintedFiguresAndFlagTheRest) {
    const CheckedCase& c = GetParam();
    answerWith(Json{{"text", c.card.dump()}, {"stop", "endOfText"}});
    const std::int64_t id = import(c.lines);

    ASSERT_EQ(text("SELECT status || ' ' || coalesce(error, '') FROM documents WHERE id = ?1", id), "saved ");
    EXPECT_EQ(text("SELECT ifnull(total_cents, '-') || ' ' || figures_checked FROM cards WHERE document_id = ?1", id),
              c.saved);
    EXPECT_EQ(text("SELECT " + c.column + " FROM cards WHERE document_id = ?1", id), c.columnValue);
    EXPECT_EQ(store->figureRechecks().figuresChecked(id), c.saved.ends_with(" 2"));
}

INSTANTIATE_TEST_SUITE_P(EveryKind, CheckedCards, ::testing::ValuesIn(checkedCases),
                         [](const ::testing::TestParamInfo<CheckedCase>& c) { return c.param.name; });

// A receipt paid by card that prints neither the card's digits nor another day: the model's card
// digits and its line of another day are not the receipt's, which is a purchase on its own day.
// Nor is the card's network it names ("Visa"): the means is the page's "Card".
TEST_F(ScriptedCardImport, AReceiptKeepsNoCardDigitsOrLineDayItsPagesNeverPrint) {
    const SamplePDF::Lines receipt{"Harbour Lane Hardware", "Receipt 20417 12/02/2026 14:22",
                                   "Wood screws 4x40 6.49", "Sandpaper assorted 4.20",
                                   "TOTAL GBP 10.69",       "Card payment 10.69"};
    Json card = reply("receipt", "Harbour Lane Hardware", 10.69, {{"currency", "GBP"}, {"date", "2026-02-12"}});
    card["payments"] =
        Json::array({{{"method", "Visa"}, {"card_last_four", "0220"}, {"amount", 10.69}, {"date", nullptr}}});
    card["transactions"] = Json::array({{{"date", "2026-02-20"},
                                         {"merchant", "2026-02-20"},
                                         {"amount", 10.69},
                                         {"kind", "payment"},
                                         {"post_date", nullptr},
                                         {"reference", nullptr},
                                         {"type", nullptr},
                                         {"balance", nullptr}}});
    answerWith(Json{{"text", card.dump()}, {"stop", "endOfText"}});
    const std::int64_t id = import(receipt);

    ASSERT_EQ(text("SELECT status || ' ' || coalesce(error, '') FROM documents WHERE id = ?1", id), "saved ");
    EXPECT_EQ(text("SELECT group_concat(method || ' ' || ifnull(last_four, '-'), '; ') FROM card_payments "
                   "WHERE document_id = ?1",
                   id),
              "Card -");
    EXPECT_EQ(text("SELECT group_concat(date || ' ' || merchant || ' ' || cents, '; ') FROM transactions "
                   "WHERE document_id = ?1",
                   id),
              "2026-02-12 Harbour Lane Hardware 1069");
}

// The importer makes the document's vector of its pages with its chunks': the first search after
// an import has none to make.
TEST_F(ScriptedCardImport, AReadDocumentHasItsPagesVectorBeforeAnySearch) {
    answerWith(Json{{"text", reply("utility_bill", "Northgrid Energy", 61.3).dump()}, {"stop", "endOfText"}});
    const std::int64_t id = import(bill);
    ASSERT_EQ(text("SELECT status FROM documents WHERE id = ?1", id), "saved");
    EXPECT_TRUE(store->chunks().documentsWithoutVectors("").empty());
    const std::vector<StoredVector> documents = store->chunks().allDocumentVectors();
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents.front().documentID, id);
}

// Digits the receipt prints as the card's stay.
TEST_F(ScriptedCardImport, AReceiptKeepsTheCardDigitsItPrints) {
    const SamplePDF::Lines receipt{"Harbour Lane Hardware", "Receipt 20417 12/02/2026 14:22", "TOTAL GBP 10.69",
                                   "VISA **** 4417 10.69"};
    Json card = reply("receipt", "Harbour Lane Hardware", 10.69, {{"currency", "GBP"}, {"date", "2026-02-12"}});
    card["payments"] =
        Json::array({{{"method", "Visa"}, {"card_last_four", "4417"}, {"amount", 10.69}, {"date", nullptr}}});
    answerWith(Json{{"text", card.dump()}, {"stop", "endOfText"}});
    const std::int64_t id = import(receipt);
    EXPECT_EQ(text("SELECT method || ' ' || ifnull(last_four, '-') FROM card_payments WHERE document_id = ?1", id),
              "Visa 4417");
}

} // namespace
} // namespace qor::test
