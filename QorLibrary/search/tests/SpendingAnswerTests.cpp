// Exact spending answers and payment matching on a real library file: cards with their lines,
// imported bank lines, and the same money seen from several sides counted once.
#include "testing/DocumentStoreTestSupport.h"

#include "base/Money.h"
#include "search/QuestionRouter.h"
#include "cards/Spending.h"
#include "search/SpendingAnswer.h"
#include "store/money/CategoryStore.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <limits>
#include <set>
#include <numeric>

namespace qor::test {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;
using Kind = CardTransaction::Kind;

// Builds one payment for the matching. A null date or due day has to become an empty optional,
// since a std::string can't be made from a null pointer.
Spending::Payment payment(std::optional<std::int64_t> document, const char* date, std::int64_t cents, bool statement,
                          bool bill, const std::string& payee = "", const char* due = nullptr) {
    Spending::Payment p{document, date ? std::optional<std::string>(date) : std::nullopt, cents, statement,
                        bill,     due ? std::optional<std::string>(due) : std::nullopt,   payee, std::nullopt};
    return p;
}

TEST(PaymentMatching, StatementLinesPairByAmountDaysAndDistance) {
    // The result is signed: positive when the second day is the later one. An empty date, or one
    // the calendar lacks such as 30 February, gives nothing.
    EXPECT_EQ(Spending::daysBetween("2024-03-01", "2024-03-31"), 30);
    EXPECT_EQ(Spending::daysBetween("2024-03-31", "2024-03-01"), -30);
    EXPECT_EQ(Spending::daysBetween("", "2024-03-01"), std::nullopt);
    EXPECT_EQ(Spending::daysBetween("2024-02-30", "2024-03-01"), std::nullopt);
    struct Case {
        const char* what;
        std::vector<Spending::Payment> payments;
        // Keys are positions of statement lines in payments, values the positions of what they
        // pay: {1, 0} says that payments[1] is the line for payments[0].
        std::map<std::size_t, std::size_t> expected;
    };
    // A receipt pairs within three days. A bill may be paid up to 45 days later, counted from its
    // due day where that is nearer: 1 March to 16 April is 46 days, but from a due day of 11 March
    // only 36. Each payment serves one line, and the nearer payment wins.
    const Case cases[] = {
        {"three days before a receipt",
         {payment(1, "2026-03-05", 4200, false, false), payment(2, "2026-03-02", 4200, true, false)},
         {{1, 0}}},
        {"four days before a receipt",
         {payment(1, "2026-03-06", 4200, false, false), payment(2, "2026-03-02", 4200, true, false)},
         {}},
        {"45 days after a bill",
         {payment(1, "2026-03-01", 8000, false, true), payment(2, "2026-04-15", 8000, true, false)},
         {{1, 0}}},
        {"46 days after a bill due 10 days later",
         {payment(1, "2026-03-01", 8000, false, true, "", "2026-03-11"), payment(2, "2026-04-16", 8000, true, false)},
         {{1, 0}}},
        {"46 days after a bill without due day",
         {payment(1, "2026-03-01", 8000, false, true), payment(2, "2026-04-16", 8000, true, false)},
         {}},
        {"one receipt for two lines",
         {payment(1, "2026-03-05", 2000, false, false), payment(2, "2026-03-05", 2000, true, false),
          payment(3, "2026-03-05", 2000, true, false)},
         {{1, 0}}},
        {"the nearer receipt",
         {payment(1, "2026-03-03", 2000, false, false), payment(3, "2026-03-04", 2000, false, false),
          payment(2, "2026-03-05", 2000, true, false)},
         {{2, 1}}},
        {"same document",
         {payment(1, "2026-03-05", 2000, false, false), payment(1, "2026-03-05", 2000, true, false)},
         {}},
        {"both without a document",
         {payment(std::nullopt, "2026-03-05", 2000, false, false),
          payment(std::nullopt, "2026-03-05", 2000, true, false)},
         {}},
        {"another amount",
         {payment(1, "2026-03-05", 2001, false, false), payment(2, "2026-03-05", 2000, true, false)},
         {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Spending::matchStatementLines(c.payments, false), c.expected) << c.what;
}

// The rule as written, every remaining payment of the amount tried for each line in turn: what
// the matching must give however it narrows its search.
std::map<std::size_t, std::size_t> matchedOneByOne(const std::vector<Spending::Payment>& payments) {
    std::map<std::size_t, std::size_t> matches;
    // A payment that a line has taken is closed to the lines after it, so the result depends on
    // the order of the lines.
    std::set<std::size_t> taken;
    for (std::size_t s = 0; s < payments.size(); ++s) {
        const Spending::Payment& line = payments[s];
        if (!line.statement) continue;
        std::optional<std::size_t> best;
        long bestGap = 0;
        for (std::size_t c = 0; c < payments.size(); ++c) {
            const Spending::Payment& p = payments[c];
            if (p.statement || taken.count(c) || p.cents != line.cents) continue;
            // Two payments from one document are not two views of the same money, so they don't
            // pair. Without a document on either side nothing tells them apart, and they don't
            // pair either. With a document on just one side, as with a bank line and a receipt,
            // they may.
            if (!p.document || !line.document ? p.document.has_value() == line.document.has_value()
                                              : *p.document == *line.document)
                continue;
            const std::optional<long> d = Spending::daysBetween(p.date, line.date);
            // A payment or line without a readable date can't be placed in time and stays
            // unpaired.
            if (!d) continue;
            // With no due day, or one that can't be read, value_or below falls back to the
            // distance from the bill's own day.
            const std::optional<long> dueGap = Spending::daysBetween(p.due, line.date);
            // d is positive when the line is later than the payment. A bill of 1 March due 30 June
            // and paid on 28 April has d = 58 and a due gap of -63; the smaller is under 45, so it
            // is kept. A line four or more days before the bill is dropped whatever the due day.
            if (std::labs(*d) >= 4 && !(p.bill && *d > 0 && std::min(*d, dueGap.value_or(*d)) <= 45)) continue;
            // The >= leaves a tie with the payment that comes first in the list. With > the last
            // one would win, and the comparison with the real matching would fail on ties.
            if (best && std::labs(*d) >= bestGap) continue;
            best = c;
            bestGap = std::labs(*d);
        }
        if (!best) continue;
        matches[s] = *best;
        taken.insert(*best);
    }
    return matches;
}

TEST(PaymentMatching, ManyPaymentsOfFewAmountsPairAsTriedOneByOne) {
    // Lines and payments of three amounts over two months, with ties in distance, bills paid late
    // or long before their due day, undated payments, lines of the payment's own document and
    // payments without a document.
    std::vector<Spending::Payment> payments;
    // The fixed seed gives the same payments on each run, so a mismatch can be repeated.
    std::uint32_t seed = 12345;
    const auto next = [&seed](std::uint32_t below) {
        // Unsigned arithmetic wraps by definition, so the product may overflow. The shift drops
        // the lowest bits, which repeat after very few steps in a generator of this kind.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    for (int i = 0; i < 600; ++i) {
        // Ten characters of date and the closing zero. The month is 3 or 4 and the day at most 28,
        // so each date exists and fits.
        char date[11];
        std::snprintf(date, sizeof date, "2026-%02u-%02u", 3 + next(2), 1 + next(28));
        // Two in five are statement lines. One in six of the others is a bill; a statement line is
        // not made a bill as well.
        const bool statement = next(5) < 2, bill = !statement && next(6) == 0;
        // Lines come from documents 1 to 4 and payments from 1 to 40, so now and then a line meets
        // a payment of its own document, which must not pair. One in ten has no document.
        const std::optional<std::int64_t> document =
            next(10) == 0 ? std::nullopt : std::optional<std::int64_t>(1 + next(statement ? 4 : 40));
        // 30 June lies after every date drawn, so such a bill takes a line however late. 15 March
        // may fall before the bill's own day, and then the distance from the bill decides.
        const char* due = bill && next(2) == 0 ? (next(2) == 0 ? "2026-06-30" : "2026-03-15") : nullptr;
        // Three amounts among 600 payments leave many candidates for each line, which is where a
        // narrowed search could pick another one.
        payments.push_back(
            payment(document, next(25) == 0 ? nullptr : date, 1000 * (1 + next(3)), statement, bill, "", due));
    }
    const std::map<std::size_t, std::size_t> expected = matchedOneByOne(payments);
    // If hardly anything paired, the comparison below would hold without showing much.
    EXPECT_GT(expected.size(), 50u) << "the fixture should pair many lines";
    EXPECT_EQ(Spending::matchStatementLines(payments, false), expected);
}

TEST(PaymentMatching, BillsPaidByReceiptsNeedAgreeingNames) {
    // The bill that the receipts below are tried against; the result lists positions of bills that
    // a receipt has paid.
    const auto bill = payment(1, "2026-03-01", 5500, false, true, "City Water");
    EXPECT_THAT(Spending::billsPaidByReceipts({bill, payment(2, "2026-03-03", 5500, false, false, "City Water Dept")}),
                ElementsAre(0u));
    // Amount and days agree, but one shared word, "Water", is not enough for the names to agree.
    EXPECT_TRUE(
        Spending::billsPaidByReceipts({bill, payment(2, "2026-03-03", 5500, false, false, "Water World")}).empty());
    // The payees are equal as text but hold no letter or digit, so they name nobody and can't
    // agree.
    EXPECT_TRUE(Spending::billsPaidByReceipts({payment(1, "2026-03-01", 5500, false, true, "#!"),
                                               payment(2, "2026-03-03", 5500, false, false, "#!")})
                    .empty());
    // One receipt pays one bill.
    EXPECT_THAT(Spending::billsPaidByReceipts({bill, payment(3, "2026-03-01", 5500, false, true, "City Water"),
                                               payment(2, "2026-03-03", 5500, false, false, "City Water Dept")}),
                ElementsAre(0u));
    // A receipt in the bill's own document doesn't pay it, though amount, days and name all fit.
    EXPECT_TRUE(
        Spending::billsPaidByReceipts({bill, payment(1, "2026-03-03", 5500, false, false, "City Water")}).empty());
}

// Each helper writes to the library and records the same line in expected, so a test can work out
// its answer without calling the code it checks.
class SpendingTest : public DocumentStoreTest {
protected:
    // merchant and date are bare pointers kept in expected until the test ends, so they must point
    // at string literals or something that lives as long.
    struct Line {
        const char* merchant;
        std::int64_t cents;
        Kind kind;
        const char* date;
        bool counted; // in the spending answer
    };

    void SetUp() override {
        DocumentStoreTest::SetUp();
        HomeCurrency::setCachedCode("USD");
        // The account that bankLine books its rows to; it must exist before the first of them.
        execute("INSERT INTO accounts (id, code, name, type) VALUES (900, '1900', 'Everyday Checking', 'asset')");
    }
    void TearDown() override {
        // The cached code is not part of the fixture and would outlast it, so it is emptied for
        // the tests that follow.
        HomeCurrency::setCachedCode(std::nullopt);
        DocumentStoreTest::TearDown();
    }
    // Saves one card with the given lines and returns its document id. The same lines go into
    // expected with their counted flag.
    std::int64_t document(const std::string& name, const std::string& type, const std::string& issuer, const char* date,
                          const std::vector<Line>& lines) {
        DocumentCard card = cardOf(type, std::nullopt, std::string(date), issuer);
        for (const Line& l : lines) {
            card.transactions.push_back(line(l.merchant, l.cents, l.kind, std::string(l.date)));
            expected.push_back(l);
        }
        return addSaved(name, card);
    }
    // cents carries the bank's sign, negative for money going out. Money coming in is stored but
    // not expected anywhere, so its counted flag has no effect.
    void bankLine(const char* date, const char* description, std::int64_t cents, bool counted) {
        // Counts on through all tests, so two rows alike in date, text and amount still differ in
        // their occurrence.
        static int occurrence = 0;
        execute("INSERT INTO bank_imports (account_id, date, description, cents, occurrence, imported_at) "
                "VALUES (900, ?1, ?2, ?3, ?4, 0)",
                {date, description, cents, ++occurrence});
        // Expected amounts are positive like those on cards, so the sign is turned here.
        if (cents < 0) expected.push_back({description, -cents, Kind::purchase, date, counted});
    }
    // What the fixture says the answer counts, added up here rather than by the code under test.
    std::vector<std::int64_t> countedAmounts() const {
        std::vector<std::int64_t> amounts;
        for (const Line& l : expected)
            if (l.counted) amounts.push_back(l.cents);
        return amounts;
    }
    // Eight lines count, 25082 cents together. The rest are second sights of the same money,
    // refunds, payments to accounts, transfers and income.
    void fill() {
        receipt = document("receipt.pdf", "receipt", "Harbor Fresh Market", "2026-03-02",
                           {{"HARBOR FRESH MARKET #10", 4200, Kind::purchase, "2026-03-02", true}});
        // The first line is the receipt's purchase seen two days later, and the receipt keeps the
        // amount. The refund is left out rather than subtracted, and the fee counts as spending.
        statement = document("card.pdf", "card_statement", "Ridge Card", "2026-03-31",
                             {{"HARBOR FRESH #10", 4200, Kind::purchase, "2026-03-04", false},
                              {"Café Luna", 1550, Kind::purchase, "2026-03-05", true},
                              {"Café Luna", 700, Kind::refund, "2026-03-06", false},
                              {"AUTOPAY THANK YOU", 90000, Kind::payment, "2026-03-20", false},
                              {"Late fee", 2500, Kind::fee, "2026-03-21", true}});
        // The bank line of 30 March pays this bill 29 days later. The bill counts and the bank
        // line doesn't.
        bill = document("water.pdf", "utility_bill", "City Water", "2026-03-01",
                        {{"City Water", 8000, Kind::bill, "2026-03-01", true}});
        // Paid by the receipt two days later, whose issuer agrees with the bill's name. Here it is
        // the receipt that counts and the bill that gives way.
        document("water-april.pdf", "utility_bill", "City Water", "2026-04-01",
                 {{"City Water", 5500, Kind::bill, "2026-04-01", false}});
        document("water-receipt.pdf", "receipt", "City Water Dept", "2026-04-03",
                 {{"City Water Dept", 5500, Kind::purchase, "2026-04-03", true}});
        // The earliest date in the fixture, which puts this document first wherever results are
        // ordered by date.
        undated = document("gift.pdf", "receipt", "Gift Shop", "2026-02-11",
                           {{"Gift Shop", 1234, Kind::purchase, "2026-02-11", true}});
        bankLine("2026-03-30", "CITY WATER DEPT", -8000, false);
        bankLine("2026-03-10", "NETFLIX.COM", -1999, true);
        // Money moved between accounts or paid towards a card is no purchase, so the large amounts
        // here would show at once in a wrong total.
        bankLine("2026-03-12", "TRANSFER TO SAVINGS", -50000, false);
        bankLine("2026-03-13", "ONLINE PAYMENT THANK YOU", -30000, false);
        bankLine("2026-03-14", "PAYROLL", 250000, false);
        // The smallest counted amount, so it is also the answer for the minimum; its description
        // has a character outside the basic plane.
        bankLine("2026-05-01", "BIG 😀 SHOP", -99, true);
    }

    std::vector<Line> expected;
    std::int64_t receipt = 0, statement = 0, bill = 0, undated = 0;
};

TEST_F(SpendingTest, EachPurchaseIsCountedOnceWhateverSideItIsSeenFrom) {
    fill();
    const std::vector<std::int64_t> amounts = countedAmounts();
    const std::int64_t total = std::accumulate(amounts.begin(), amounts.end(), std::int64_t{0});
    const SpendingAnswer sum = Spending::answer(QuestionPlan(Aggregate::sum, "how much"), *store);
    EXPECT_EQ(sum.cents, total);
    EXPECT_EQ(sum.count, static_cast<std::int64_t>(amounts.size()));
    std::vector<std::int64_t> got;
    // The single amounts are compared as well as the sum, since one line missed and another
    // counted twice could cancel out.
    for (const SpendingItem& item : sum.items) got.push_back(item.cents);
    EXPECT_THAT(got, ::testing::UnorderedElementsAreArray(amounts));
    // Date order, document id breaking ties.
    for (std::size_t i = 1; i < sum.items.size(); ++i)
        EXPECT_LE(sum.items[i - 1].date.value_or(""), sum.items[i].date.value_or(""));

    const auto average = Spending::answer(QuestionPlan(Aggregate::average, "average"), *store);
    // Whole cents, with the fraction cut off: 25082 / 8 is 3135.25 and gives 3135.
    EXPECT_EQ(average.cents, total / static_cast<std::int64_t>(amounts.size()));
    EXPECT_EQ(Spending::answer(QuestionPlan(Aggregate::minimum, "min"), *store).cents,
              *std::min_element(amounts.begin(), amounts.end()));
    const auto maximum = Spending::answer(QuestionPlan(Aggregate::maximum, "max"), *store);
    EXPECT_EQ(maximum.cents, *std::max_element(amounts.begin(), amounts.end()));
    // The answer can point to the item behind its amount, here the water bill of 8000.
    EXPECT_EQ(maximum.itemMatchingAmount()->cents, maximum.cents);
    // A plan that names no aggregate is answered as a sum.
    EXPECT_EQ(Spending::answer(QuestionPlan(std::nullopt, "spent"), *store).aggregate, Aggregate::sum);

    // The double counts are the card line of 4200, the April bill of 5500 and the bank line of
    // 8000. The transfer, the online payment and the payroll from the bank are not listed at all.
    const auto left = Spending::leftOut(QuestionPlan(Aggregate::sum, "how much"), *store);
    std::vector<std::pair<std::int64_t, std::string>> reasons;
    for (const auto& [item, reason] : left) reasons.emplace_back(item.cents, reason);
    EXPECT_THAT(reasons, UnorderedElementsAre(std::pair<std::int64_t, std::string>{4200, Spending::doubleCountReason},
                                              std::pair<std::int64_t, std::string>{5500, Spending::doubleCountReason},
                                              std::pair<std::int64_t, std::string>{8000, Spending::doubleCountReason},
                                              std::pair<std::int64_t, std::string>{700, "a refund"},
                                              std::pair<std::int64_t, std::string>{90000, "a payment to an account"}));
}

TEST_F(SpendingTest, ASumPastSixtyFourBitsIsRefusedAndTheAverageStaysExact) {
    // 2^62 and 2^62 - 1 add up to 2^63 - 1, the largest value that fits, so the first sum must
    // still be answered.
    constexpr std::int64_t half = std::int64_t{1} << 62;
    bankLine("2026-03-10", "LUMBER YARD", -half, true);
    bankLine("2026-03-11", "HARDWARE BARN", -(half - 1), true);
    const QuestionPlan sum(Aggregate::sum, "how much");
    EXPECT_EQ(Spending::answer(sum, *store).cents, std::numeric_limits<std::int64_t>::max());
    // One cent more makes the sum 2^63, which no longer fits.
    bankLine("2026-03-12", "GARDEN NURSERY", -1, true);
    // Caught by hand because the message is checked too, not just the type.
    try {
        Spending::answer(sum, *store);
        ADD_FAILURE() << "a sum past 64 bits was answered";
    } catch (const AmountTooLarge& error) {
        EXPECT_STREQ(error.what(), "The amounts are too large.");
    }
    // 2^63 / 3, from a sum that itself does not fit.
    EXPECT_EQ(Spending::answer(QuestionPlan(Aggregate::average, "average"), *store).cents, 3074457345618258602);
}

TEST_F(SpendingTest, FiltersNarrowTheItemsAndCountsCountDocuments) {
    fill();
    QuestionPlan march(Aggregate::sum, "march");
    // The question names both month and year, so an empty Day is enough.
    march.dates = QuestionDates::filter("in march 2026", QuestionDates::Day{});
    std::int64_t marchTotal = 0;
    for (const Line& l : expected)
        if (l.counted && std::string(l.date).rfind("2026-03", 0) == 0) marchTotal += l.cents;
    EXPECT_EQ(Spending::answer(march, *store).cents, marchTotal);

    // A plan with types counts no bank lines; a merchant narrows to its spellings.
    QuestionPlan receipts(Aggregate::sum, "receipts");
    receipts.types = {"receipt"};
    // The market, the water receipt and the gift shop.
    EXPECT_EQ(Spending::answer(receipts, *store).cents, 4200 + 5500 + 1234);
    QuestionPlan harbor(Aggregate::sum, "harbor");
    harbor.merchants = {"harbor fresh"};
    // The names come from card issuers and lines alike. All three spellings are found, yet the sum
    // below is 4200 once, because the statement line repeats the receipt.
    EXPECT_THAT(Spending::merchantNames(harbor, *store),
                UnorderedElementsAre("Harbor Fresh Market", "HARBOR FRESH MARKET #10", "HARBOR FRESH #10"));
    EXPECT_EQ(Spending::answer(harbor, *store).cents, 4200);
    QuestionPlan unknown(Aggregate::sum, "nobody");
    unknown.merchants = {"zebra outfitters"};
    // A merchant nobody knows leaves nothing to add. Dropping the filter instead would answer with
    // all spending.
    EXPECT_EQ(Spending::answer(unknown, *store).cents, 0);
    QuestionPlan bounded(Aggregate::sum, "big");
    bounded.minCents = 5000;
    // The card payment of 90000 is above the bound too, but a payment to an account isn't
    // spending.
    EXPECT_EQ(Spending::answer(bounded, *store).cents, 8000 + 5500);

    QuestionPlan count(Aggregate::count, "how many receipts");
    count.types = {"receipt"};
    const SpendingAnswer counted = Spending::answer(count, *store);
    // Counting gives documents, with no amount and no items.
    EXPECT_EQ(counted.count, 3);
    EXPECT_FALSE(counted.cents);
    EXPECT_TRUE(counted.items.empty());
    // In date order: February, 2 March, then the water receipt of 3 April, whose id the fixture
    // doesn't keep.
    EXPECT_THAT(Spending::documentIDs(count, false, *store), ElementsAre(undated, receipt, ::testing::_));

    QuestionPlan nothing(Aggregate::average, "none");
    nothing.dates = {"1990-01-01", "1990-12-31", {}};
    const SpendingAnswer empty = Spending::answer(nothing, *store);
    // An average of nothing has no value, while the sum of nothing is 0.
    EXPECT_FALSE(empty.cents);
    nothing.aggregate = Aggregate::sum;
    EXPECT_EQ(Spending::answer(nothing, *store).cents, 0);
}

TEST_F(SpendingTest, AYearAsksForEveryLineOfThatYearNotTheInvoiceNumberedWithIt) {
    // The line's text holds "2024", as does the bank line's below. Taking the year for part of a
    // merchant's name would narrow the answer to these.
    document("hp.pdf", "invoice", "HP Inc.", "2024-01-17", {{"HP-2024-0117", 49500, Kind::bill, "2024-01-17", true}});
    document("groceries.pdf", "receipt", "Marché Günther", "2024-06-02",
             {{"Marché Günther", 12345, Kind::purchase, "2024-06-02", true}});
    // Two days before the year begins, so it must stay out.
    document("old.pdf", "receipt", "Harbor Fresh Market", "2023-12-30",
             {{"HARBOR FRESH MARKET #10", 4200, Kind::purchase, "2023-12-30", false}});
    bankLine("2024-11-30", "POS 2024 ACME HARDWARE", -2675, true);
    const auto plan =
        QuestionRouter::route("How much did I spend in 2024?", Spending::payeeNames(*store),
                              QuestionDates::Day{std::chrono::year{2026}, std::chrono::month{4}, std::chrono::day{21}});
    ASSERT_TRUE(plan);
    // This is checked before the sum so that a failure shows whether the routing or the adding
    // went wrong.
    EXPECT_TRUE(plan->merchants.empty());
    const std::vector<std::int64_t> amounts = countedAmounts();
    // 49500 + 12345 + 2675 makes 64520.
    EXPECT_EQ(Spending::answer(*plan, *store).cents, std::accumulate(amounts.begin(), amounts.end(), std::int64_t{0}));
}

TEST_F(SpendingTest, PlanValuesAreBoundAndTheHomeCurrencyToo) {
    fill();
    // A code with a quote in it is a value like any other: cards without a currency still count.
    QuestionPlan receipts(Aggregate::sum, "receipts");
    receipts.types = {"receipt"};
    // Pasted into the SQL text, the quote would end the string early and break the statement.
    HomeCurrency::setCachedCode("US'D");
    EXPECT_EQ(Spending::answer(receipts, *store).count, 3);
    // The doubled quote is SQL's way of writing one, so the card now bears exactly the home code
    // and still counts.
    execute("UPDATE cards SET currency = 'US''D' WHERE document_id = ?1", {receipt});
    EXPECT_EQ(Spending::answer(receipts, *store).count, 3);
    // A card in another currency can't be added to the home one and drops out.
    execute("UPDATE cards SET currency = 'EUR' WHERE document_id = ?1", {receipt});
    EXPECT_EQ(Spending::answer(receipts, *store).count, 2);
    HomeCurrency::setCachedCode("USD");
    QuestionPlan hostile(Aggregate::sum, "x");
    // These values would change the statement if they became part of its text. Bound, they are
    // words that match nothing.
    hostile.keywords = {"'); DROP TABLE cards; --"};
    hostile.merchants = {"' OR 1=1 --"};
    hostile.types = {"receipt' OR '1'='1"};
    EXPECT_NO_THROW(Spending::answer(hostile, *store));
    // All six cards that fill saved are still there.
    EXPECT_EQ(value("SELECT count(*) FROM cards"), 6);
}

TEST_F(SpendingTest, CategoriesComeFromWordsAndDecideByKeyRuleOrCard) {
    fill();
    // 0 stands for not found, and the assertion below stops the test before the id is used for a
    // rule.
    std::int64_t groceries = 0;
    for (const TransactionCategory& category : store->categories().transactionCategories())
        if (category.name == "Groceries & Supplies") groceries = category.id;
    ASSERT_NE(groceries, 0);
    QuestionPlan plan(Aggregate::sum, "how much on groceries");
    plan.keywords = {"grocery"};
    const QuestionPlan refined = Spending::refinedPlan(plan, "how much did I spend on grocery runs", *store);
    EXPECT_THAT(refined.categories, ElementsAre("Groceries & Supplies"));
    // The keyword has done its work once the category is found. Kept, it would go on narrowing the
    // items by a word that no line here contains.
    EXPECT_TRUE(refined.keywords.empty());
    // Income, Other and Transfer are never inferred; a merchant keeps the plan as it is.
    const QuestionPlan plain(Aggregate::sum, "income and other stuff");
    EXPECT_EQ(Spending::refinedPlan(plain, "income and other stuff", *store), plain);
    QuestionPlan withMerchant = plan;
    withMerchant.merchants = {"harbor"};
    EXPECT_EQ(Spending::refinedPlan(withMerchant, "groceries", *store), withMerchant);

    // Nothing places an item yet: nothing is counted.
    EXPECT_EQ(Spending::answer(refined, *store).cents, 0);
    // The rule places the statement line and the receipt's line alike; the receipt keeps the amount.
    store->categories().setMerchantRule("harbor fresh", groceries);
    EXPECT_EQ(Spending::answer(refined, *store).cents, 4200);
}

TEST(SpendingAnswerShape, LatestDocumentAndJson) {
    const SpendingAnswer answer{Aggregate::sum,
                                600,
                                3,
                                {{1, "a.pdf", "2026-01-01", "A", 100, Kind::purchase},
                                 {2, "b.pdf", std::nullopt, "B", 200, Kind::bill},
                                 {2, "b.pdf", "2026-02-01", "B", 300, Kind::fee},
                                 {0, "Checking", "2026-03-01", "C", 400, Kind::purchase}}};
    // Document 2 holds the latest date of any document, 1 February. Both its lines stay, the
    // undated one too, which makes 200 + 300 = 500 and a count of 2. The line of March is later,
    // but its id 0 marks it as having no document.
    const SpendingAnswer latest = answer.latestDocumentOnly();
    EXPECT_EQ(latest.cents, 500);
    EXPECT_EQ(latest.count, 2);
    // A missing date is left out of the JSON rather than written as null, and so is a missing
    // amount below.
    EXPECT_EQ(toJson(answer.items[1]).dump(),
              R"({"documentID":2,"name":"b.pdf","merchant":"B","cents":200,"kind":"bill"})");
    EXPECT_EQ(toJson(SpendingAnswer{Aggregate::count, std::nullopt, 4, {}}).dump(),
              R"({"aggregate":"count","count":4,"items":[]})");
    // With no document among the items there is nothing to narrow to, and the answer stays whole
    // instead of becoming empty.
    const SpendingAnswer bankOnly{Aggregate::sum, 400, 1, {{0, "Checking", "2026-03-01", "C", 400, Kind::purchase}}};
    EXPECT_EQ(bankOnly.latestDocumentOnly(), bankOnly);
}

} // namespace
} // namespace qor::test
