/*
 * Pins down the rules a card keeps: when an amount counts as a credit, which raw strings are
 * accepted, what JSON is written and read, and when two cards are equal. The sign and account
 * tests run a table of cases through one loop, while the JSON tests build a card or a blank JSON
 * object, change it and pass it through toJson or cardFromJson. The tests share no mutable state,
 * so they can run in any order.
 */
#include <gtest/gtest.h>

#include "CardTestSupport.h"

namespace qor {
namespace {

using B = CardTransaction::BankType;
using K = CardTransaction::Kind;
using test::transaction;

// A type with a direction of its own overrides the kind: a purchase typed as refund is a credit on
// both accounts. With no type, or one such as ach or other, the kind decides. Interest and an
// untyped payment depend on the account: interest is a credit at the bank only, the payment on a
// card only.
TEST(CardTransactionTest, SignRuleDecidesByTypeThenKind)
{
    struct Case {
        K kind;
        std::optional<B> type;
        bool onBank, onCard;
    } cases[] = {
        {K::purchase, B::interest, true, false}, {K::payment, std::nullopt, false, true}, {K::payment, B::withdrawal, false, false},
        {K::refund, B::purchase, false, false},  {K::deposit, B::other, true, true},     {K::purchase, B::refund, true, true},
        {K::bill, B::transfer, false, false},    {K::refund, B::ach, true, true},        {K::fee, B::deposit, true, true},
    };
    for (const auto& c : cases) {
        // The amount is 100 in each case, so a differing result can only come from the kind, the
        // type or the account.
        auto t = transaction(100, c.kind, c.type);
        EXPECT_EQ(t.isCredit(false), c.onBank) << rawValue(c.kind);
        EXPECT_EQ(t.isCredit(true), c.onCard) << rawValue(c.kind);
    }
}

// Separators and letters are dropped before the last four digits are taken, so "12-3" leaves three
// digits and gives nothing. Digits of other scripts count too and come back as written.
TEST(CardStatementTest, AccountLastFourKeepsNumbersOnly)
{
    struct Case {
        std::optional<std::string> number;
        std::optional<std::string> lastFour;
    } cases[] = {{"XXXX-XXXX-1234", "1234"}, {"Acct 0123456789", "6789"}, {"12-3", std::nullopt}, {std::nullopt, std::nullopt}, {"4821", "4821"},
                 {"**** \u0661\u0662\u0663\u0664", "\u0661\u0662\u0663\u0664"}};
    for (const auto& c : cases) {
        CardStatement s;
        s.accountNumber = c.number;
        EXPECT_EQ(s.accountLastFour(), c.lastFour) << c.number.value_or("(none)");
    }
}

// Matching is by exact spelling and case. An unknown expiry string falls back to expires, whereas
// an unknown transaction kind or type gives nothing.
TEST(CaseSetTest, RawStringsAreExact)
{
    EXPECT_EQ(Expiry::parse(std::string("subscription_ends")), ExpiryKind::subscriptionEnds);
    EXPECT_EQ(Expiry::parse(std::string("subscriptionEnds")), ExpiryKind::expires);
    EXPECT_EQ(Expiry::parse(std::string("Return_By")), ExpiryKind::expires);
    EXPECT_EQ(Expiry::parse(std::nullopt), ExpiryKind::expires);
    EXPECT_EQ(fromRawValue<K>("Purchase"), std::nullopt);
    EXPECT_EQ(fromRawValue<B>("ATM"), std::nullopt);
    EXPECT_EQ(fromRawValue<B>("atm"), B::atm);
    // These types match no single kind, so kindOf leaves the choice open instead of picking a
    // default.
    for (B type : {B::interest, B::atm, B::check, B::other}) EXPECT_EQ(kindOf(type), std::nullopt);
    EXPECT_EQ(kindOf(B::refund), K::refund);
    EXPECT_EQ(Expiry::readingKinds().size(), 7u);
    EXPECT_EQ(Expiry::readingKinds().back(), ExpiryKind::subscriptionEnds);
    EXPECT_EQ(Expiry::verbs(ExpiryKind::subscriptionRenews).second, "Renewed");
    EXPECT_EQ(Expiry::title(ExpiryKind::returnBy), "Return by");
    EXPECT_EQ(rawValue(ExpiryKind::returnBy), "return_by");
}

nlohmann::json blankJson() { return toJson(DocumentCard::blank()); }

TEST(CardJSONTest, BlankCardHoldsOnlyRequiredKeys)
{
    auto j = blankJson();
    std::set<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.insert(it.key());
    // Comparing the whole set also catches an extra key: an absent optional field must be left
    // out, not written as null, while empty lists are still written.
    EXPECT_EQ(keys, (std::set<std::string>{"type", "issuer", "title", "summary", "keyNumbers", "transactions", "items", "payments", "tags",
                                           "holdings", "activity"}));
}

TEST(CardJSONTest, FullCardRoundTrips)
{
    DocumentCard card;
    card.type = "card_statement";
    card.date = "2025-03-31";
    card.totalCents = -1250;
    card.summary = "Caf\u00e9 charges.";
    card.keyNumbers = {"1,234.56"};
    auto t = transaction(1999, K::purchase, B::pos);
    t.balanceCents = 12;
    t.reference = "A\"1";
    card.transactions = {t};
    CardItem i = test::item("Bananas", 250);
    i.quantity = 1.32;
    i.savingsCents = 50;
    card.items = {i};
    card.payments = {test::payment("Visa", 1250)};
    card.tags = {"food", "q\\uote\""};
    card.expiresKind = "anything";
    card.statement = CardStatement{};
    card.statement->purchaseAPR = 24.99;
    card.statement->rewardsBalance = "1,200 pts";
    card.holdings = {CardHolding{"AAPL", std::nullopt, "Apple", "stock", 10.125, 1, 2, 3, -4, -1.5}};
    card.activity = {CardActivity{"2025-03-02", std::nullopt, "buy", "Bought", "AAPL", -2.0, 100, -200}};
    // Going through dump and parse, not just the JSON object, also tests the escaping of quotes,
    // backslashes and accents and the printing of fractions such as 10.125.
    auto back = cardFromJson(nlohmann::json::parse(toJson(card).dump()));
    EXPECT_EQ(back, card);
}

TEST(CardJSONTest, ReadingIsStrict)
{
    auto j = blankJson();
    // A list is required even when it is empty, so its absence is an error. A null statement reads
    // as absent and an unknown key is ignored.
    j.erase("tags");
    EXPECT_THROW(cardFromJson(j), CardDecodingError);
    j["tags"] = nlohmann::json::array();
    j["statement"] = nullptr;
    j["unknown"] = 1;
    EXPECT_FALSE(cardFromJson(j).statement);

    auto withTransaction = [&](nlohmann::json t) {
        auto c = blankJson();
        c["transactions"] = nlohmann::json::array({t});
        return c;
    };
    nlohmann::json t = {{"merchant", "Shop"}, {"cents", 1250}, {"kind", "transfer"}};
    EXPECT_THROW(cardFromJson(withTransaction(t)), CardDecodingError);
    // The word "transfer" is a type but not a kind, so it failed as the kind above and passes as
    // the type here.
    t["kind"] = "payment";
    t["type"] = "transfer";
    EXPECT_NO_THROW(cardFromJson(withTransaction(t)));
    // Cents must be a JSON integer: neither a fraction nor a number in quotes is converted.
    t["cents"] = 12.5;
    EXPECT_THROW(cardFromJson(withTransaction(t)), CardDecodingError);
    t["cents"] = "1250";
    EXPECT_THROW(cardFromJson(withTransaction(t)), CardDecodingError);
    try {
        cardFromJson(withTransaction(t));
    } catch (const CardDecodingError& e) {
        EXPECT_NE(std::string(e.what()).find("transactions[0].cents"), std::string::npos);
    }
}

// JSON has no infinity, and the library's dump would print null in its place, so toJson has to
// throw before the value is lost.
TEST(CardJSONTest, NonFiniteFloatingFieldsRefuseToWrite)
{
    DocumentCard card;
    card.items = {test::item("x", 1)};
    card.items[0].quantity = std::numeric_limits<double>::infinity();
    EXPECT_THROW(toJson(card), CardEncodingError);
}

TEST(CardEqualityTest, CanonicalTextsAndOrderMatter)
{
    // One name uses a single accented character, the other an e followed by a combining accent.
    // They are canonically equal, so the cards are equal though their bytes differ.
    DocumentCard a, b;
    a.issuer = "Caf\u00e9";
    b.issuer = "Cafe\u0301";
    EXPECT_EQ(a, b);
    a.tags = {"x", "y"};
    b.tags = {"y", "x"};
    EXPECT_NE(a, b);
    DocumentCard c, d;
    // An empty statement is still a statement, so it differs from having none.
    c.statement = CardStatement{};
    EXPECT_NE(c, d);
}

}
}
