// The card request and schema, and the conversion of an answer into the card's vocabulary.
#include "reading/CardPrompt.h"
#include "reading/TypePrompt.h"
#include "reading/ReplyCard.h"
#include "reading/ReceiptItems.h"
#include "reading/CardLines.h"
#include "base/HomeCurrency.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>

namespace qor {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;

// The home currency is a cached code shared by the tests and decides how many decimals an amount
// has. It is set before each test and put back afterwards, because the cents test switches it to
// KWD and would otherwise change the amounts of whatever runs next.
class CardPromptTest : public ::testing::Test {
protected:
    void SetUp() override { HomeCurrency::setCachedCode(std::string("USD")); }
    void TearDown() override { HomeCurrency::setCachedCode(std::string("USD")); }
};

// An answer with few members, which tests extend or overwrite. The summary carries white space at
// both ends so that a card made from it shows the trimming.
json reply() {
    return {{"document_type", "receipt"},
            {"issuer", "Corner Market"},
            {"title", "Receipt"},
            {"key_numbers", json::array({"12.50"})},
            {"summary", "  A receipt.\n"}};
}

// Quantity, prices, savings and the other optional members stay unset, so a test states just the
// ones its case depends on.
CardPrompt::ReplyItem item(const std::string& description, double amount) {
    CardPrompt::ReplyItem out;
    out.description = description;
    out.amount = amount;
    return out;
}

// Pins the prompt by its size in bytes, in which a sign such as € counts as three. Any edit to the
// text, even of one letter added, has to be matched here.
TEST_F(CardPromptTest, PromptIsTheFixedText) {
    const std::string prompt = CardPrompt::documentPrompt;
    EXPECT_EQ(prompt.size(), 12996u);
    EXPECT_EQ(std::count(prompt.begin(), prompt.end(), '\n'), 13);
    EXPECT_EQ(prompt.back(), '.');
    EXPECT_THAT(prompt, HasSubstr("(EUR for €, GBP for £"));
}

// The hint narrows the schema only on an exact match. Counts are pinned so that a type, kind or
// required key added to the schema shows up here.
TEST_F(CardPromptTest, SchemaFollowsTheTypeHint) {
    const std::string full = CardPrompt::schema(std::nullopt, CardPrompt::categoryNames());
    const json parsed = json::parse(full);
    const auto& properties = parsed["properties"];
    EXPECT_EQ(properties["document_type"]["enum"].size(), 22u);
    EXPECT_EQ(properties["expires_kind"]["anyOf"][0]["enum"].size(), 7u);
    EXPECT_EQ(properties["category"]["anyOf"][0]["enum"], json(CardPrompt::categoryNames()));
    EXPECT_EQ(properties["items"]["items"]["properties"]["category"]["enum"], json(CardPrompt::categoryNames()));
    EXPECT_EQ(properties["holdings"], json::parse(CardPrompt::holdingsSchema()));
    EXPECT_EQ(parsed["required"].size(), 28u);
    EXPECT_EQ(properties["transactions"]["items"]["properties"]["type"]["anyOf"][0]["enum"].size(), 14u);

    // These three are easily taken for one another, so each hint leaves the same four types open
    // instead of fixing the hinted one.
    for (const char* hint : {"receipt", "invoice", "quote"})
        EXPECT_THAT(CardPrompt::schema(std::string(hint), CardPrompt::categoryNames()),
                    HasSubstr(R"("enum":["invoice","quote","receipt","utility_bill"]})"));
    // utility_bill is among the four narrowed types, yet as a hint it narrows nothing. A capital
    // letter or a leading space also makes the hint unknown, which gives the full schema rather
    // than an error.
    for (const char* hint : {"utility_bill", "Receipt", " receipt"})
        EXPECT_EQ(CardPrompt::schema(std::string(hint), CardPrompt::categoryNames()), full) << hint;

    // A bank statement keeps the holdings key but may not fill it: maxItems is 0. The choice of
    // document type stays at all 22.
    const json bank = json::parse(CardPrompt::schema(std::string("bank_statement"), CardPrompt::categoryNames()));
    EXPECT_EQ(bank["properties"]["holdings"]["maxItems"], 0);
    EXPECT_EQ(bank["properties"]["document_type"]["enum"].size(), 22u);
    EXPECT_EQ(json::parse(CardPrompt::moreSchema(std::string("investment_statement")))["properties"]["activity"],
              json::parse(CardPrompt::activitySchema()));
    // The follow-up schema requires all three lists even for a card statement, so the shape of the
    // answer does not vary with the hint.
    EXPECT_EQ(json::parse(CardPrompt::moreSchema(std::string("card_statement")))["required"],
              json({"holdings", "activity", "transactions"}));
}

TEST_F(CardPromptTest, RequestCarriesTheLibrarysCategoriesAndCutsTheText) {
    // An empty category list stands for the built-in names, and then the user message is the bare
    // text without a category list in front.
    const auto defaults = CardPrompt::documentRequest("Total 12.50", 4096, std::nullopt, {});
    ASSERT_EQ(defaults.messages.size(), 2u);
    EXPECT_EQ(defaults.messages[0].content, CardPrompt::documentPrompt);
    EXPECT_EQ(defaults.messages[1].content, "Total 12.50");
    EXPECT_EQ(defaults.jsonSchema, CardPrompt::schema(std::nullopt, CardPrompt::categoryNames()));
    EXPECT_EQ(defaults.maxTokens, 4096);
    EXPECT_EQ(defaults.cachedPrefixMessages, 1);
    EXPECT_TRUE(defaults.compactJSON);
    EXPECT_EQ(defaults.repeatPenalty, 1.0f);
    EXPECT_EQ(defaults.id.size(), 36u);
    // Two requests with equal arguments still differ in their id, which is 36 characters long, the
    // length of a UUID in text form.
    EXPECT_NE(defaults.id, CardPrompt::documentRequest("Total 12.50", 4096, std::nullopt, {}).id);

    // A name with quotes and a backslash shows the two treatments: the message carries it as
    // written, while the schema needs it JSON-escaped or the schema itself would not parse.
    std::vector<std::string> mine = CardPrompt::categoryNames();
    mine.push_back(R"(Kids "School" \ Fees)");
    const auto custom = CardPrompt::documentRequest("x", 10, std::nullopt, mine);
    EXPECT_THAT(custom.messages[1].content, HasSubstr(R"(; Other; Kids "School" \ Fees)"
                                                      "\n\nx"));
    EXPECT_THAT(*custom.jsonSchema, HasSubstr(R"("Other","Kids \"School\" \\ Fees"])"));

    // The limit counts characters. Of 30,000 two-byte letters, 24,000 are kept, which makes 48,000
    // bytes.
    std::string longText;
    for (int i = 0; i < 30000; ++i) longText += "é";
    EXPECT_EQ(CardPrompt::documentRequest(longText, 10, std::nullopt, {}).messages[1].content.size(), 48000u);
}

TEST_F(CardPromptTest, CentsComeFromTheWrittenDecimal) {
    // 0.125 is 12.5 cents and the half rounds up to 13.
    EXPECT_EQ(CardLines::cents(0.125), 13);
    // The double nearest to 1.005 lies slightly below it, so multiplying by 100 and rounding could
    // give 100. Working from the shortest decimal that names the value gives 101.
    EXPECT_EQ(CardLines::cents(1.005), 101);
    EXPECT_EQ(CardLines::cents(-45.1), -4510);
    EXPECT_EQ(CardLines::cents(12.5), 1250);
    EXPECT_EQ(CardLines::cents(0.004), 0);
    // Amounts too large are held at the limit with their sign, but infinity counts as no amount
    // and becomes 0.
    EXPECT_EQ(CardLines::cents(1e300), HomeCurrency::amountLimit);
    EXPECT_EQ(CardLines::cents(-1e300), -HomeCurrency::amountLimit);
    EXPECT_EQ(CardLines::cents(std::numeric_limits<double>::infinity()), 0);
    // The dinar has three decimals, so 12.5 becomes 12500 smallest units instead of 1250.
    HomeCurrency::setCachedCode(std::string("KWD"));
    EXPECT_EQ(CardLines::cents(12.5), 12500);
    EXPECT_EQ(CardLines::cents(1.5), 1500);
}

// The bank type, when there is one, overrides the kind the model gave. Amounts lose their sign
// because the kind tells the direction, while balances keep theirs.
TEST_F(CardPromptTest, StatementLinesTakeTheirDirectionFromTheBankType) {
    CardPrompt::ReplyEntry purchase{"03/05/2024", "  ", -45.10,       CardTransaction::Kind::purchase,
                                    "2024-03-06", "  ", std::nullopt, -120.5};
    auto withType = [&](CardTransaction::BankType type) {
        auto e = purchase;
        e.type = type;
        return e;
    };
    // An exact zero and an amount that only rounds to zero cents go in together. Six entries go in
    // and five lines come out, the last of them with 0 cents.
    auto zero = purchase;
    zero.amount = 0;
    auto tiny = purchase;
    tiny.amount = 0.004;
    const auto lines = CardLines::transactions({purchase, withType(CardTransaction::BankType::refund),
                                                withType(CardTransaction::BankType::withdrawal),
                                                withType(CardTransaction::BankType::deposit), zero, tiny});
    ASSERT_EQ(lines.size(), 5u);
    // The entry has no bank type, so its kind stands and -45.10 becomes 4510.
    EXPECT_EQ(lines[0].cents, 4510);
    // A blank merchant is kept as it is, whereas a blank reference becomes no reference.
    EXPECT_EQ(lines[0].merchant, "  ");
    EXPECT_FALSE(lines[0].reference);
    // 03/05/2024 could be March or May, and it is read as no date rather than guessed.
    EXPECT_FALSE(lines[0].date);
    EXPECT_EQ(textOf(lines[0].postDate), "2024-03-06");
    EXPECT_EQ(lines[0].balanceCents, -12050);
    EXPECT_EQ(lines[1].kind, CardTransaction::Kind::refund);
    // A withdrawal counts as money spent, so it maps to the purchase kind.
    EXPECT_EQ(lines[2].kind, CardTransaction::Kind::purchase);
    EXPECT_EQ(lines[3].kind, CardTransaction::Kind::deposit);
    EXPECT_EQ(lines[4].cents, 0);

    // The last four digits are taken from whatever the model wrote, so "1234 5678" gives 5678.
    // Text without digits gives an empty string, which differs from the missing value of the Amex
    // line. The Gift line is dropped because its amount is zero.
    const auto paid = CardLines::payments({{"Visa", "**** 1234", 10, std::nullopt},
                                           {"Visa", "1234 5678", -10, "2024-03-05"},
                                           {"Cash", "none", 1, std::nullopt},
                                           {"Amex", std::nullopt, 1, std::nullopt},
                                           {"Gift", "1", 0, std::nullopt}});
    ASSERT_EQ(paid.size(), 4u);
    EXPECT_EQ(paid[0].lastFour, "1234");
    EXPECT_EQ(paid[1].lastFour, "5678");
    EXPECT_EQ(paid[1].cents, 1000);
    EXPECT_EQ(paid[2].lastFour, "");
    EXPECT_FALSE(paid[3].lastFour);

    // An overdrawn opening balance stays negative. A date with the year first is accepted with
    // slashes and single digits and comes out padded, but "March 31" has no year and gives none.
    CardPrompt::ReplyStatement summary;
    summary.openingBalance = -250.0;
    summary.periodStart = "2024/3/1";
    summary.periodEnd = "March 31";
    summary.institution = "\n Harborlight \t";
    const CardStatement s = CardLines::statement(summary);
    EXPECT_EQ(s.openingCents, -25000);
    EXPECT_EQ(textOf(s.periodStart), "2024-03-01");
    EXPECT_FALSE(s.periodEnd);
    EXPECT_EQ(s.institution, "Harborlight");
}

// A receipt may print a discount both inside an item's price and as a line of its own. These cases
// fix when the separate line is folded into the item or dropped, and when it must stay.
TEST_F(CardPromptTest, ReceiptDiscountsCountOnce) {
    auto milk = item("MILK", 4.00);
    milk.quantity = 1;
    milk.unitPrice = 5.00;
    // One unit at 5.00 less the 1.00 saved is the 4.00 charged, so the savings line is already in
    // the price. It is folded into the item, and 5.00 becomes the regular price.
    const auto folded = ReceiptItems::items({milk, item("Savings", -1.00)}, std::nullopt, 0);
    ASSERT_EQ(folded.size(), 1u);
    EXPECT_EQ(folded[0].cents, 400);
    EXPECT_EQ(folded[0].unitCents, 500);
    EXPECT_EQ(folded[0].regularCents, 500);
    EXPECT_EQ(folded[0].savingsCents, 100);

    // Two units at 5.00 are 10.00, which less 1.00 is not 4.00. The line explains nothing about
    // the item and is kept.
    auto twoMilk = milk;
    twoMilk.quantity = 2;
    EXPECT_EQ(ReceiptItems::items({twoMilk, item("Savings", -1.00)}, std::nullopt, 0).size(), 2u);

    // A saving the item already lists accounts for one coupon line of that amount. A second equal
    // coupon has no saving left to match and stays.
    auto a = item("A", 4.00);
    a.savings = std::vector<double>{1.00};
    EXPECT_EQ(ReceiptItems::items({a, item("Coupon", -1.00)}, std::nullopt, 0).size(), 1u);
    EXPECT_EQ(ReceiptItems::items({a, item("Coupon", -1.00), item("Coupon", -1.00)}, std::nullopt, 0).size(), 2u);

    // The item's savings may match as a sum, 0.30 + 0.70 against one coupon of 1.00, or one by
    // one, as the two halves below do.
    auto split = item("A", 4.00);
    split.savings = std::vector<double>{0.30, 0.70};
    EXPECT_EQ(ReceiptItems::items({split, item("Coupon", -1.00)}, std::nullopt, 0).size(), 1u);
    auto halves = item("A", 4.00);
    halves.savings = std::vector<double>{0.50, 0.50};
    EXPECT_EQ(ReceiptItems::items({halves, item("C", -0.50), item("C", -0.50)}, std::nullopt, 0).size(), 1u);

    // Dropping the coupon would miss the printed total: the full list stays.
    auto five = item("A", 5.00);
    five.savings = std::vector<double>{1.00};
    // The printed total is 4.00, which 5.00 - 1.00 meets with the coupon kept; without it the
    // items would come to 5.00.
    EXPECT_EQ(ReceiptItems::items({five, item("Coupon", -1.00)}, 400, 0).size(), 2u);

    // The regular price is recognised as a price per unit: 3 × 2.50 = 7.50, and less the 1.50
    // saved that is the 6.00 paid. The card therefore stores 750 for the whole line.
    auto perUnit = item("Pens", 6.00);
    perUnit.regularPrice = 2.50;
    perUnit.quantity = 3;
    perUnit.savings = std::vector<double>{1.50};
    EXPECT_EQ(ReceiptItems::cardItem(perUnit).regularCents, 750);
    EXPECT_EQ(ReceiptItems::cardItem(perUnit).savingsCents, 150);
    // A regular price below the price paid contradicts the saving, so neither value is kept.
    auto below = item("B", 5.00);
    below.regularPrice = 3.00;
    below.savings = std::vector<double>{1.0};
    EXPECT_FALSE(ReceiptItems::cardItem(below).regularCents);
    EXPECT_FALSE(ReceiptItems::cardItem(below).savingsCents);
    // With no regular price given, it is worked out: 2 × 2.00 = 4.00, which equals the 3.00 paid
    // plus the 1.00 saved.
    auto derived = item("D", 3.00);
    derived.unitPrice = 2.00;
    derived.quantity = 2;
    derived.savings = std::vector<double>{1.00};
    derived.department = "   ";
    derived.description = "   ";
    derived.category = " Not A Category ";
    const CardItem d = ReceiptItems::cardItem(derived);
    EXPECT_EQ(d.regularCents, 400);
    // A blank department becomes none but a blank description stays. The category is trimmed and
    // not compared with the known names at this step.
    EXPECT_FALSE(d.department);
    EXPECT_EQ(d.description, "   ");
    EXPECT_EQ(d.category, "Not A Category");
}

TEST_F(CardPromptTest, ModelAmountsThatAddUpPastSixtyFourBitsMatchNothing) {
    // Each amount stops at the limit; 9,223 of them still fit in 64 bits and 9,224 do not.
    const double most = 1e13;
    // 9,223 amounts of 10^15 cents come to 9.223 × 10^18, just under the signed 64-bit maximum of
    // about 9.2234 × 10^18.
    const Cents fitting = 9223 * HomeCurrency::amountLimit;
    auto fits = item("Gold", 5.00);
    fits.savings = std::vector<double>(9223, most);
    EXPECT_EQ(ReceiptItems::cardItem(fits).savingsCents, fitting);
    auto past = fits;
    past.savings->push_back(most);
    // When the sum no longer fits, the saving is left out altogether instead of being stored
    // wrapped or capped.
    EXPECT_FALSE(ReceiptItems::cardItem(past).savingsCents);

    const std::vector<CardPrompt::ReplyItem> lines(9223, item("Gold bar", most));
    EXPECT_TRUE(ReceiptItems::itemsMatchTotal(lines, fitting, 0));
    // One more line takes the sum out of range. The wrapped value is formed in unsigned
    // arithmetic, where wrapping is defined; adding the signed values would be undefined behaviour
    // in the test itself.
    std::vector<CardPrompt::ReplyItem> more = lines;
    more.push_back(item("Gold bar", most));
    // What a wrapping sum came to: it must not match.
    const Cents wrapped =
        static_cast<Cents>(static_cast<std::uint64_t>(fitting) + static_cast<std::uint64_t>(HomeCurrency::amountLimit));
    EXPECT_FALSE(ReceiptItems::itemsMatchTotal(more, wrapped, 0));
    // A sum that stopped at the largest value must not count as a match either.
    EXPECT_FALSE(ReceiptItems::itemsMatchTotal(more, std::numeric_limits<Cents>::max(), 0));
}

// The steak at 8.00 and the tax of 2.00 already make the total of 10.00. Counting the -2.00 line
// as well would give 8.00, so that line repeats the saving the steak carries and is dropped.
TEST_F(CardPromptTest, FinishedReceiptLosesSavingsLinesThatItsItemsCarry) {
    DocumentCard receipt;
    receipt.type = DocumentKind::receipt;
    receipt.totalCents = 1000;
    receipt.taxCents = 200;
    CardItem kept;
    kept.description = "Steak";
    kept.cents = 800;
    kept.savingsCents = 200;
    CardItem savings;
    savings.description = "Your savings";
    savings.cents = -200;
    receipt.items = {kept, savings};
    EXPECT_EQ(ReceiptItems::droppingSavingsLines(receipt).items.size(), 1u);
    // The same items stay complete on an invoice, and also on a receipt without a total, since
    // there is nothing to check the sum against.
    DocumentCard invoice = receipt;
    invoice.type = DocumentKind::invoice;
    EXPECT_EQ(ReceiptItems::droppingSavingsLines(invoice).items.size(), 2u);
    DocumentCard untotalled = receipt;
    untotalled.totalCents.reset();
    EXPECT_EQ(ReceiptItems::droppingSavingsLines(untotalled).items.size(), 2u);
}

// Values outside the vocabulary do not fail the answer: each falls back on its own, the type to
// other and the rest to empty or none.
TEST_F(CardPromptTest, AnswerBecomesACardInTheClosedVocabulary) {
    json r = reply();
    r["document_type"] = "Receipt";
    r["issuer"] = " N/A ";
    r["title"] = "unknown shop receipt";
    r["currency"] = " eur ";
    r["category"] = "groceries";
    // Tags are trimmed and lower-cased and blank ones dropped, but repeats stay. The list ends at
    // eight, so h and i are cut.
    r["tags"] = {"A", " b ", "", "c", "c", "D", "e", "f", "g", "h", "i"};
    r["expires_at"] = "2025-01-01";
    r["expires_kind"] = "subscription_starts";
    r["total_amount"] = 0.125;
    const DocumentCard c = ReplyCard::card(r.dump());
    EXPECT_EQ(c.type, "other");
    EXPECT_EQ(c.issuer, "");
    EXPECT_EQ(c.title, "unknown shop receipt");
    EXPECT_EQ(c.summary, "A receipt.");
    EXPECT_EQ(c.currency, "EUR");
    EXPECT_FALSE(c.category);
    EXPECT_EQ(c.tags, (std::vector<std::string>{"a", "b", "c", "c", "d", "e", "f", "g"}));
    EXPECT_EQ(textOf(c.expiresAt), "2025-01-01");
    EXPECT_FALSE(c.expiresKind);
    EXPECT_EQ(c.totalCents, 13);

    // Spaces around a currency code are trimmed, as with " eur " above, but a line break makes it
    // invalid. An expiry that is no date leaves no expiry kind behind.
    json bad = reply();
    bad["currency"] = "EUR\n";
    bad["expires_at"] = "soon";
    bad["expires_kind"] = "warranty";
    EXPECT_FALSE(ReplyCard::card(bad.dump()).currency);
    EXPECT_FALSE(ReplyCard::card(bad.dump()).expiresKind);

    // A receipt takes its date from its lines when they all agree, and the start date the model
    // gave is not kept beside it.
    json dated = reply();
    const json line = {{"date", "2024-03-05"}, {"merchant", "Corner Market"}, {"amount", 4}, {"kind", "purchase"}};
    dated["transactions"] = {line, line};
    dated["starts_at"] = "2024-03-05";
    const DocumentCard receipt = ReplyCard::card(dated.dump());
    EXPECT_EQ(textOf(receipt.date), "2024-03-05");
    EXPECT_FALSE(receipt.startsAt);
    // Two different days leave the receipt undated although starts_at is still set, so the date
    // does come from the lines. An invoice gets none even from lines that agree.
    json later = line;
    later["date"] = "2024-03-06";
    dated["transactions"] = {line, later};
    EXPECT_FALSE(ReplyCard::card(dated.dump()).date);
    dated["transactions"] = {line, line};
    dated["document_type"] = "invoice";
    EXPECT_FALSE(ReplyCard::card(dated.dump()).date);
}

// The sizes pin the assembled texts: the retype prompt is the type question plus the 16 bytes of "
// Answer as JSON.", and its schema adds 78 bytes around the 331 of the type list.
TEST_F(CardPromptTest, ClassificationQuestionsAndAnswers) {
    EXPECT_EQ(TypePrompt::typeQuestion().size(), 1654u);
    EXPECT_EQ(TypePrompt::retypePrompt().size(), 1670u);
    EXPECT_EQ(TypePrompt::pagePrompt().size(), 1837u);
    EXPECT_EQ(TypePrompt::typeSchema().size(), 331u);
    EXPECT_EQ(TypePrompt::retypeRequest("").jsonSchema->size(), 409u);
    EXPECT_EQ(TypePrompt::pageRequest({}).jsonSchema->size(), 511u);
    EXPECT_THAT(TypePrompt::typeQuestion(), ::testing::EndsWith("other (only a photo, a blank page or a document no "
                                                                "other type fits)."));

    const auto page = TypePrompt::pageRequest(Bytes{1, 2, 3});
    EXPECT_EQ(page.messages[1].content, "Classify this document page.");
    EXPECT_EQ(page.cachedPrefixMessages, 0);
    EXPECT_EQ(page.maxTokens, 48);
    EXPECT_EQ(page.image, (Bytes{1, 2, 3}));
    std::string longText;
    for (int i = 0; i < 10000; ++i) longText += "ß";
    const auto text = TypePrompt::retypeRequest(longText);
    EXPECT_EQ(text.messages[1].content.size(), 12000u);
    EXPECT_EQ(text.cachedPrefixMessages, 1);
    EXPECT_EQ(text.maxTokens, 32);

    const auto answers =
        TypePrompt::pageAnswers(R"({"document_type":"invoice","has_handwriting":true,"is_document":false})");
    ASSERT_TRUE(answers);
    EXPECT_EQ(answers->at("document_type"), (std::map<std::string, double>{{"invoice", 1.0}}));
    EXPECT_EQ(answers->at("has_handwriting"), (std::map<std::string, double>{{"true", 1.0}, {"false", 0.0}}));
    EXPECT_EQ(answers->at("is_document"), (std::map<std::string, double>{{"true", 0.0}, {"false", 1.0}}));
    // One bad member spoils the whole page answer: a type in the wrong case, a missing member, a
    // boolean in quotes, or text that is no JSON.
    for (const char* bad : {R"({"document_type":"Invoice","has_handwriting":true,"is_document":true})",
                            R"({"document_type":"invoice","has_handwriting":true})",
                            R"({"document_type":"invoice","has_handwriting":"true","is_document":true})", "not json"})
        EXPECT_FALSE(TypePrompt::pageAnswers(bad)) << bad;
    EXPECT_EQ(TypePrompt::retype(R"({"document_type":"bank_statement","why":"rows"})"), "bank_statement");
    EXPECT_FALSE(TypePrompt::retype(R"({"document_type":"bank"})"));
    // Walks all the kinds, so a kind added later must stay out of the recheck set or this
    // expectation has to change.
    for (DocumentKind kind : DocumentKind::all())
        EXPECT_EQ(TypePrompt::recheckTypes().contains(kind),
                  kind == DocumentKind::other || kind == DocumentKind::financialReport)
            << kind.text();
}

} // namespace
} // namespace qor
