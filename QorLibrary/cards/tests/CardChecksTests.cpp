/*
 * Checks the sentences that a card's problems() gives when its figures disagree: statement
 * balances, running balances, line dates, and the sums of receipts, invoices and utility bills.
 * The tests build cards by hand and compare the whole list of sentences, so an extra one fails as
 * surely as a missing one; the test of huge sums pins only how its sentences start and end. Some
 * tests change one card step by step, so their lines depend on the order they stand in.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/CardTestSupport.h"

namespace qor {
namespace {

using B = CardTransaction::BankType;
using K = CardTransaction::Kind;
using test::item;
using test::payment;
using test::transaction;

struct CardChecksTest : test::InDollars {};

// Sets no currency, so the dollar signs expected of these cards don't come from the card itself.
// The CardStatement is put in place here, so callers can write through card.statement at once.
DocumentCard statement(const char* type, Cents opening, Cents closing, std::vector<CardTransaction> lines = {}) {
    DocumentCard card;
    card.type = DocumentKind::namedOrOther(type);
    card.statement = CardStatement{};
    card.statement->openingCents = opening;
    card.statement->closingCents = closing;
    card.transactions = std::move(lines);
    return card;
}

TEST_F(CardChecksTest, StatementBalances) {
    // 1,000.00 + 50.00 - 20.00 = 1,030.00. A closing balance one cent away passes; two cents away
    // is reported.
    auto bank = [](Cents closing) {
        return statement("bank_statement", 100000, closing,
                         {transaction(5000, K::deposit), transaction(2000, K::purchase, B::withdrawal)});
    };
    EXPECT_TRUE(bank(103001).problems().empty());
    EXPECT_EQ(bank(103002).problems(),
              std::vector<std::string>{
                  "The opening balance and the lines come to $1,030.00, but the closing balance is $1,030.02."});

    // A card's balance is money owed, so the signs turn round: 500.00 + 20.00 purchase - 500.00
    // payment = 20.00.
    auto card = statement("card_statement", 50000, 2000,
                          {transaction(2000, K::purchase, B::purchase), transaction(50000, K::payment)});
    EXPECT_TRUE(card.problems().empty());

    // With no lines, the summary totals have to explain the closing balance. A fee alone doesn't
    // start the check, though 1,000.00 and 500.00 are far apart.
    auto summaryOnly = statement("bank_statement", 100000, 50000);
    summaryOnly.statement->feesCents = 500;
    EXPECT_TRUE(summaryOnly.problems().empty()) << "no deposits or withdrawals: no balance check";
    // The first candidate leaves the fee out: 1,000.00 + 100.00 - 600.00 = 500.00.
    summaryOnly.statement->depositsCents = 10000;
    summaryOnly.statement->withdrawalsCents = 60000;
    EXPECT_TRUE(summaryOnly.problems().empty()) << "first candidate matches";
    // The second candidate counts fees and interest: 500.00 - 5.00 + 1.00 = 496.00. The first,
    // still 500.00, no longer fits.
    summaryOnly.statement->interestCents = 100;
    summaryOnly.statement->closingCents = 49600;
    EXPECT_TRUE(summaryOnly.problems().empty()) << "second candidate matches";
    // 400.00 fits neither candidate, and the sentence quotes the second one.
    summaryOnly.statement->closingCents = 40000;
    EXPECT_EQ(summaryOnly.problems(),
              std::vector<std::string>{
                  "The opening balance and the summary totals come to $496.00, but the closing balance is $400.00."});
}

TEST_F(CardChecksTest, RunningBalancesAndPeriod) {
    auto line = [](Cents cents, K kind, std::optional<Cents> balance, std::optional<std::string> date = std::nullopt) {
        auto t = transaction(cents, kind);
        t.balanceCents = balance;
        t.date = CardDay::fromText(date);
        return t;
    };
    // Newest first: card order breaks everywhere, reverse order not at all.
    auto newestFirst =
        statement("bank_statement", 1000, 1600, {line(300, K::deposit, 1600), line(300, K::deposit, 1300)});
    EXPECT_TRUE(newestFirst.problems().empty());

    // Each line is followed from the balance printed before it, not from a sum of its own. 1000 +
    // 100 against 1101 is within a cent; 1101 + 200 against 1305 and 1305 + 300 against 1600 both
    // break. A sum carried from the opening balance would find only the 1305 wrong. The lines
    // still add up to the closing 1600, so no balance sentence joins in.
    auto misreadBalance =
        statement("bank_statement", 1000, 1600,
                  {line(100, K::deposit, 1101), line(200, K::deposit, 1305), line(300, K::deposit, 1600)});
    EXPECT_EQ(misreadBalance.problems(),
              std::vector<std::string>{"The running balance doesn't follow from the lines in 2 places."});

    // Five days of grace on either side of March: February 24 and April 5 pass, February 23 and
    // April 6 are counted. The text that names no day is not counted. Zero amounts and absent
    // balances keep the other checks quiet.
    auto dated =
        statement("bank_statement", 0, 0,
                  {line(0, K::deposit, std::nullopt, "2025-02-24"), line(0, K::deposit, std::nullopt, "2025-04-05"),
                   line(0, K::deposit, std::nullopt, "2025-02-23"), line(0, K::deposit, std::nullopt, "2025-04-06"),
                   line(0, K::deposit, std::nullopt, "not a date")});
    dated.statement->periodStart = CardDay::fromText("2025-03-01");
    dated.statement->periodEnd = CardDay::fromText("2025-03-31");
    EXPECT_EQ(dated.problems(), std::vector<std::string>{"2 lines are dated outside the statement period."});
    // Removes the undated line and both outside the grace days, so the December line alone is
    // counted and the sentence turns singular.
    dated.transactions.pop_back();
    dated.transactions.pop_back();
    dated.transactions.pop_back();
    dated.transactions.push_back(line(0, K::deposit, std::nullopt, "2024-12-01"));
    EXPECT_EQ(dated.problems(), std::vector<std::string>{"1 line is dated outside the statement period."});
}

TEST_F(CardChecksTest, ReceiptAndInvoiceArithmetic) {
    struct Case {
        const char* name;
        DocumentCard card;
        std::vector<std::string> sentences;
    };
    auto r = [](std::optional<Cents> total, std::vector<CardItem> items) {
        return test::receipt(total, std::move(items));
    };
    auto withSubtotalTaxTip = [&](Cents sub, Cents tax, Cents tip, Cents total) {
        auto c = r(total, {});
        c.subtotalCents = sub;
        c.taxCents = tax;
        c.tipCents = tip;
        return c;
    };
    // The one item equals the total, so only the payments can give a sentence.
    auto paid = [&](Cents total, const char* method, Cents cents) {
        auto c = r(total, {item("Lunch", total)});
        c.payments = {payment(method, cents)};
        return c;
    };
    auto invoice = [&](std::vector<CardItem> items, Cents tax, Cents total) {
        auto c = r(total, std::move(items));
        c.type = DocumentKind::invoice;
        c.taxCents = tax;
        return c;
    };
    // 28.00 + 2.00 tax = 30.00, of which the gift card covers 10.00; the printed total is the
    // 20.00 left for the Visa card. Both the items and the payments come to 30.00, and neither may
    // be reported.
    auto giftCard = r(2000, {item("Shoes", 2800)});
    giftCard.taxCents = 200;
    giftCard.payments = {payment("Gift card", 1000), payment("Visa", 2000)};
    // All items come to 8.00, but the positive ones alone meet the subtotal of 10.00.
    auto coupon = r(1000, {item("Soap", 1000), item("Coupon", -200)});
    coupon.subtotalCents = 1000;
    // The item is printed as 25.00 and the total as -25.00; they agree only once the items are
    // negated.
    auto refund = r(-2500, {item("Jacket", 2500)});
    refund.transactions = {transaction(2500, K::refund)};
    auto couponRefund = refund;
    couponRefund.items[0].description = "Jacket coupon";
    auto splitTax = r(1080, {item("Pens", 1000), item("T AX", 80)});
    // On a utility bill the subtotal is held against the total when the items confirm it, as 15.00
    // does here. In the copy below the items don't meet the subtotal of 14.00, and nothing is
    // said.
    auto utility = r(2000, {item("Power", 1500)});
    utility.type = DocumentKind::utilityBill;
    utility.subtotalCents = 1500;
    auto utilityUnmatched = utility;
    utilityUnmatched.subtotalCents = 1400;
    // 15.00 + 1.20 = 16.20 meets the total, so the gap between items and subtotal is the only
    // sentence.
    auto shortItems = r(1620, {item("Paper", 1400)});
    shortItems.subtotalCents = 1500;
    shortItems.taxCents = 120;
    auto pounds = invoice({item("Work", 1400)}, 120, 1600);
    pounds.currency = "gbp";
    auto dinars = pounds;
    dinars.currency = "KWD";
    // Items below zero can't stand for the invoice's sum, so 9.00 is compared in their place, and
    // a tax of zero isn't mentioned.
    auto zeroInvoice = invoice({item("Credit", -500)}, 0, 1000);
    zeroInvoice.subtotalCents = 900;

    Case cases[] = {
        {"subtotal, tax, tip",
         withSubtotalTaxTip(1500, 120, 300, 2000),
         {"The subtotal comes to $15.00, the tax to $1.20 and the tip to $3.00, but the receipt's total is $20.00."}},
        {"adds up with tax and tip", withSubtotalTaxTip(1500, 120, 300, 1920), {}},
        {"invoice without subtotal",
         invoice({item("Work", 1400)}, 120, 1600),
         {"The items come to $14.00 and the tax to $1.20, but the invoice's total is $16.00."}},
        {"in the invoice's own currency",
         pounds,
         {"The items come to \u00A314.00 and the tax to \u00A31.20, but the invoice's total is \u00A316.00."}},
        {"a currency of another scale, in the digits kept",
         dinars,
         {"The items come to 14.00 KWD and the tax to 1.20 KWD, but the invoice's total is 16.00 KWD."}},
        {"cash off by two", paid(2500, "Cash", 2498), {}},
        {"cash overpaid", paid(2500, "cash", 3000), {}},
        {"card short by two", paid(2500, "Visa", 2498), {"The payments come to $24.98, but the total is $25.00."}},
        {"gift card paid outside the total", giftCard, {}},
        {"coupon left out of the positive list", coupon, {}},
        {"refund items printed positive", refund, {}},
        {"coupon word stops the negation",
         couponRefund,
         {"The items come to $25.00, but the receipt's total is -$25.00."}},
        {"split tax word", splitTax, {}},
        {"utility bill with matching subtotal", utility, {"The subtotal comes to $15.00, but the total is $20.00."}},
        {"utility bill with unmatched subtotal", utilityUnmatched, {}},
        {"items short of the subtotal",
         shortItems,
         {"The items come to $14.00, but the receipt's subtotal is $15.00."}},
        {"invoice items at zero use the subtotal",
         zeroInvoice,
         {"The subtotal comes to $9.00, but the invoice's total is $10.00."}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.card.problems(), c.sentences) << c.name;
}

TEST_F(CardChecksTest, SumsPastTheSixtyFourBitRangeDoNotWrapAround) {
    // 2^64 = 18,446 x 10^15 + 744,073,709,551,616: lines within the amount limit that come to 2^64
    // more than the $5.00 printed, which a 64-bit sum would wrap around to.
    constexpr int fullLines = 18446;
    // The extra 500 is the printed $5.00, which is all that would remain of the sum after
    // wrapping.
    constexpr Cents rest = 744'073'709'551'616 + 500;
    std::vector<CardItem> items(fullLines, item("Gold bar", cardAmountLimit));
    items.push_back(item("Gold dust", rest));
    auto gold = test::receipt(500, items);

    std::vector<CardTransaction> lines(fullLines, transaction(cardAmountLimit, K::deposit));
    lines.push_back(transaction(rest, K::deposit));
    auto bank = statement("bank_statement", 0, 500, lines);

    // A card that did not come from JSON (the card store, a repair) may hold any 64-bit amount.
    auto overflowing = statement("bank_statement", std::numeric_limits<Cents>::max(), std::numeric_limits<Cents>::min(),
                                 {transaction(1, K::deposit)});

    using ::testing::AllOf, ::testing::ElementsAre, ::testing::EndsWith, ::testing::StartsWith;
    EXPECT_THAT(gold.problems(),
                ElementsAre(AllOf(StartsWith("The items come to $"), EndsWith(", but the receipt's total is $5.00."))));
    EXPECT_THAT(bank.problems(), ElementsAre(AllOf(StartsWith("The opening balance and the lines come to $"),
                                                   EndsWith(", but the closing balance is $5.00."))));
    // The largest 64-bit amount plus one cent would wrap to the smallest, which is the closing
    // balance, and the mismatch would vanish. Printing that closing balance is a test too, as its
    // positive counterpart doesn't fit in 64 bits.
    EXPECT_THAT(overflowing.problems(),
                ElementsAre(AllOf(StartsWith("The opening balance and the lines come to $"),
                                  EndsWith(", but the closing balance is -$92,233,720,368,547,758.08."))));
}

} // namespace
} // namespace qor
