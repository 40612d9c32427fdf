/*
 * Checks the card model in memory and as JSON: how a transaction's direction is decided, how texts
 * map to kinds, what the decoder accepts, and how part cards merge. Most JSON tests build a card,
 * write it with toJson and compare what cardFromJson returns, often going through dumped text
 * because parsing can change how a number is held. The amount test fills every amount field with
 * one helper, finds them again by key name with another, and then pushes them past the limit one
 * at a time. The mutation test starts from the seed cards and requires each parsed text to give
 * either a card that round-trips or a CardDecodingError.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tests/support/Mutations.h>

#include "testing/CardTestSupport.h"

namespace qor {
namespace {

using B = CardTransaction::BankType;
using K = CardTransaction::Kind;
using test::transaction;

// The bank type decides when it implies a direction, so a refund typed as a purchase is no credit.
// With no type, or a neutral one such as other or ach, the kind decides. Interest is a credit on a
// bank account but not on a card, and an untyped payment is the reverse.
TEST(CardTransactionTest, SignRuleDecidesByTypeThenKind) {
    struct Case {
        K kind;
        std::optional<B> type;
        bool onBank, onCard;
    } cases[] = {
        {K::purchase, B::interest, true, false},   {K::payment, std::nullopt, false, true},
        {K::payment, B::withdrawal, false, false}, {K::refund, B::purchase, false, false},
        {K::deposit, B::other, true, true},        {K::purchase, B::refund, true, true},
        {K::bill, B::transfer, false, false},      {K::refund, B::ach, true, true},
        {K::fee, B::deposit, true, true},
    };
    for (const auto& c : cases) {
        // The amount is positive in every case, so the direction can come only from the type, the
        // kind and the account flag.
        auto t = transaction(100, c.kind, c.type);
        EXPECT_EQ(t.isCredit(false), c.onBank) << rawValue(c.kind);
        EXPECT_EQ(t.isCredit(true), c.onCard) << rawValue(c.kind);
    }
}

// Everything but digits is dropped and the last four are kept, so "12-3" has too few and gives
// nothing. Digits of other scripts count too: the Arabic-Indic case is four characters but eight
// bytes in UTF-8, so cutting by bytes would break it.
TEST(CardStatementTest, AccountLastFourKeepsNumbersOnly) {
    struct Case {
        std::optional<std::string> number;
        std::optional<std::string> lastFour;
    } cases[] = {{"XXXX-XXXX-1234", "1234"}, {"Acct 0123456789", "6789"},
                 {"12-3", std::nullopt},     {std::nullopt, std::nullopt},
                 {"4821", "4821"},           {"**** \u0661\u0662\u0663\u0664", "\u0661\u0662\u0663\u0664"}};
    for (const auto& c : cases) {
        CardStatement s;
        s.accountNumber = c.number;
        EXPECT_EQ(s.accountLastFour(), c.lastFour) << c.number.value_or("(none)");
    }
}

TEST(CaseSetTest, RawStringsAreExact) {
    // The stored text is "subscription_ends"; the enumerator's own spelling and a change of case
    // are both unknown texts. Expiry::parse turns unknown or missing text into expires, whereas
    // fromRawValue below reports it as nullopt.
    EXPECT_EQ(Expiry::parse(std::string("subscription_ends")), ExpiryKind::subscriptionEnds);
    EXPECT_EQ(Expiry::parse(std::string("subscriptionEnds")), ExpiryKind::expires);
    EXPECT_EQ(Expiry::parse(std::string("Return_By")), ExpiryKind::expires);
    EXPECT_EQ(Expiry::parse(std::nullopt), ExpiryKind::expires);
    EXPECT_EQ(fromRawValue<K>("Purchase"), std::nullopt);
    EXPECT_EQ(fromRawValue<B>("ATM"), std::nullopt);
    EXPECT_EQ(fromRawValue<B>("atm"), B::atm);
    // These bank types have no matching transaction kind, so callers of kindOf must handle an
    // empty result.
    for (B type : {B::interest, B::atm, B::check, B::other}) EXPECT_EQ(kindOf(type), std::nullopt);
    EXPECT_EQ(kindOf(B::refund), K::refund);
    EXPECT_EQ(Expiry::readingKinds().size(), 7u);
    EXPECT_EQ(Expiry::readingKinds().back(), ExpiryKind::subscriptionEnds);
    EXPECT_EQ(Expiry::verbs(ExpiryKind::subscriptionRenews).second, "Renewed");
    EXPECT_EQ(Expiry::title(ExpiryKind::returnBy), "Return by");
    EXPECT_EQ(rawValue(ExpiryKind::returnBy), "return_by");
}

// Returns a new object on each call, so a test can erase or overwrite keys without affecting
// another.
nlohmann::json blankJson() { return toJson(DocumentCard::blank()); }

// A card's kind is written as its text and read back as itself; a text that names no kind reads
// as other, as the reading and the stores read one.
TEST(CaseSetTest, EveryKindRoundTripsAsItsText) {
    // A new kind changes this count and the one after the loop. The second count is of distinct
    // texts, so it also fails if two kinds share one.
    ASSERT_EQ(DocumentKind::all().size(), 22u);
    std::set<std::string> texts;
    for (DocumentKind kind : DocumentKind::all()) {
        DocumentCard card;
        card.type = kind;
        const nlohmann::json written = toJson(card);
        ASSERT_TRUE(written.at("type").is_string());
        const std::string text = written.at("type").get<std::string>();
        EXPECT_EQ(text, kind.text());
        EXPECT_EQ(DocumentKind::namedOrOther(text), kind) << text;
        EXPECT_EQ(cardFromJson(nlohmann::json::parse(written.dump())).type, kind) << text;
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), 22u);
    // Nothing is normalised before the lookup: a capital, a space in place of the underscore or a
    // trailing space is enough to make the kind other.
    for (const char* unknown : {"", "Receipt", "statement", "bank statement", "receipt "}) {
        nlohmann::json written = toJson(DocumentCard::blank());
        written["type"] = unknown;
        EXPECT_EQ(cardFromJson(written).type, DocumentKind::other) << unknown;
        EXPECT_EQ(DocumentKind::namedOrOther(unknown), DocumentKind::other) << unknown;
    }
    EXPECT_EQ(blankJson().at("type"), "other");
}

// Absent optional fields are left out instead of being written as null, while lists are written
// even when empty. The decoder depends on that: it refuses a card without "tags".
TEST(CardJSONTest, BlankCardHoldsOnlyRequiredKeys) {
    auto j = blankJson();
    std::set<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.insert(it.key());
    EXPECT_EQ(keys, (std::set<std::string>{"type", "issuer", "title", "summary", "keyNumbers", "transactions", "items",
                                           "payments", "tags", "holdings", "activity"}));
}

TEST(CardJSONTest, FullCardRoundTrips) {
    DocumentCard card;
    card.type = DocumentKind::cardStatement;
    card.date = CardDay::fromText("2025-03-31");
    card.totalCents = -1250;
    card.summary = "Caf\u00e9 charges.";
    card.keyNumbers = {"1,234.56"};
    // The reference holds a quote and one of the tags below a backslash, so the round trip also
    // covers string escaping.
    auto t = transaction(1999, K::purchase, B::pos);
    t.balanceCents = 12;
    t.reference = "A\"1";
    card.transactions = {t};
    CardItem i = test::item("Bananas", 250);
    // The comparison at the end is exact, which works for fractions like this because the JSON
    // library writes doubles with enough digits to read back the same value.
    i.quantity = 1.32;
    i.savingsCents = 50;
    card.items = {i};
    card.payments = {test::payment("Visa", 1250)};
    card.tags = {"food", "q\\uote\""};
    // The kind of expiry is kept on the card as free text, so a word that names no ExpiryKind
    // still survives the round trip.
    card.expiresKind = "anything";
    card.statement = CardStatement{};
    card.statement->purchaseAPR = 24.99;
    card.statement->rewardsBalance = "1,200 pts";
    card.holdings = {CardHolding{"AAPL", std::nullopt, "Apple", "stock", 10.125, 1, 2, 3, -4, -1.5}};
    card.activity = {
        CardActivity{CardDay::fromText("2025-03-02"), std::nullopt, "buy", "Bought", "AAPL", -2.0, 100, -200}};
    auto back = cardFromJson(nlohmann::json::parse(toJson(card).dump()));
    EXPECT_EQ(back, card);
}

TEST(CardJSONTest, DaysTheCalendarLacksWriteBackAsTheyWereRead) {
    // Every day member of a card and its records, each holding a text that names no day.
    const nlohmann::json in = nlohmann::json::parse(R"({
        "type": "card_statement", "date": "2025-02-30", "issuer": "", "title": "", "summary": "", "keyNumbers": [],
        "transactions": [{"date": "2025-02-29", "merchant": "M", "cents": 5, "kind": "purchase",
                          "postDate": "2025-04-31"}],
        "items": [], "payments": [{"method": "Visa", "cents": 5, "date": "2025-13-01"}],
        "dueDate": "2025-10-00", "tags": [], "expiresAt": "2025-10-99", "startsAt": "next spring",
        "statement": {"periodStart": "2025-06-31", "periodEnd": "2025-2-28"},
        "holdings": [], "activity": [{"date": "2025-09-31", "settleDate": "", "type": "buy", "description": "B"}]})");
    const DocumentCard card = cardFromJson(in);
    for (const auto& day : {card.date, card.dueDate, card.expiresAt, card.startsAt, card.transactions[0].date,
                            card.transactions[0].postDate, card.payments[0].date, card.statement->periodStart,
                            card.statement->periodEnd, card.activity[0].date, card.activity[0].settleDate}) {
        // The text is present but yields no calendar day. That holds for the empty settleDate,
        // which is not the same as an absent one, and for "2025-2-28", which lacks the leading
        // zero although the day exists.
        ASSERT_TRUE(day);
        EXPECT_EQ(day->day(), std::nullopt) << day->text();
    }
    // The dumps can be compared as text because nlohmann::json sorts object keys, so the order in
    // which the input lists them doesn't matter.
    EXPECT_EQ(toJson(card).dump(), in.dump());
    EXPECT_EQ(cardFromJson(toJson(card)), card);

    DocumentCard real = card;
    // 2024 is a leap year, so this 29 February is a real day, unlike the 2025 one in the
    // transaction above.
    real.date = CardDay::fromText("2024-02-29");
    EXPECT_EQ(dayOf(cardFromJson(toJson(real)).date), CalendarDay::of(2024, 2, 29));
    EXPECT_NE(real, card);
}

TEST(CardJSONTest, ReadingIsStrict) {
    auto j = blankJson();
    // A missing list is an error even though an empty one is fine. Null for an optional field
    // reads as absent, and an unknown key is ignored.
    j.erase("tags");
    EXPECT_THROW(cardFromJson(j), CardDecodingError);
    j["tags"] = nlohmann::json::array();
    j["statement"] = nullptr;
    j["unknown"] = 1;
    EXPECT_FALSE(cardFromJson(j).statement);

    // Wraps one transaction in an otherwise blank card, so a refusal can only come from that
    // transaction.
    auto withTransaction = [&](nlohmann::json t) {
        auto c = blankJson();
        c["transactions"] = nlohmann::json::array({t});
        return c;
    };
    // "transfer" is a bank type but not a transaction kind, so it is refused under "kind" and
    // accepted under "type" a few lines down.
    nlohmann::json t = {{"merchant", "Shop"}, {"cents", 1250}, {"kind", "transfer"}};
    EXPECT_THROW(cardFromJson(withTransaction(t)), CardDecodingError);
    t["kind"] = "payment";
    t["type"] = "transfer";
    EXPECT_NO_THROW(cardFromJson(withTransaction(t)));
    // Amounts must be JSON integers: a fraction isn't rounded and a numeric string isn't
    // converted.
    t["cents"] = 12.5;
    EXPECT_THROW(cardFromJson(withTransaction(t)), CardDecodingError);
    t["cents"] = "1250";
    EXPECT_THROW(cardFromJson(withTransaction(t)), CardDecodingError);
    // Decodes again to look at the message, which has to name the field by its path. The
    // expectation just before already established that this input throws.
    try {
        cardFromJson(withTransaction(t));
    } catch (const CardDecodingError& e) {
        EXPECT_NE(std::string(e.what()).find("transactions[0].cents"), std::string::npos);
    }
}

// A card with every amount field of every record present, each set to cents.
DocumentCard cardWithEveryAmount(Cents cents) {
    // Optional amounts left unset would be missing from the JSON, and findAmounts could not find
    // them. A new amount field therefore has to be set here as well, or the limit test skips it.
    DocumentCard card;
    card.type = DocumentKind::receipt;
    card.totalCents = card.subtotalCents = card.taxCents = card.tipCents = cents;
    auto t = transaction(cents, K::purchase);
    t.balanceCents = cents;
    card.transactions = {t};
    CardItem i = test::item("Caf\u00e9 cr\u00e8me", cents);
    i.unitCents = i.regularCents = i.savingsCents = cents;
    card.items = {i};
    card.payments = {test::payment("Visa", cents)};
    CardStatement s;
    for (auto* field : {&s.openingCents, &s.closingCents, &s.depositsCents, &s.withdrawalsCents, &s.feesCents,
                        &s.interestCents, &s.minimumPaymentCents, &s.creditLimitCents, &s.availableCreditCents})
        *field = cents;
    card.statement = s;
    card.holdings = {CardHolding{"ACME", std::nullopt, "Acme", "stock", 1.5, cents, cents, cents, cents, 0.5}};
    card.activity = {
        CardActivity{CardDay::fromText("2025-03-02"), std::nullopt, "buy", "Bought", "ACME", 1.5, cents, cents}};
    return card;
}

// Every amount in a card's JSON (keys "cents" and those ending in "Cents"), with the path the
// decoder names it by.
void findAmounts(const nlohmann::json& j, const nlohmann::json::json_pointer& at, const std::string& path,
                 std::vector<std::pair<nlohmann::json::json_pointer, std::string>>& found) {
    // Each place is tracked in two forms during the descent: a JSON pointer for changing the
    // value, such as /items/0/cents, and the decoder's path for checking the message, such as
    // items[0].cents.
    if (j.is_array())
        for (std::size_t i = 0; i < j.size(); ++i)
            findAmounts(j[i], at / i, path + "[" + std::to_string(i) + "]", found);
    // Plain values end the descent here, as do arrays, whose elements were visited above.
    if (!j.is_object()) return;
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string named = path.empty() ? it.key() : path + "." + it.key();
        // The suffix test is case-sensitive, so the bare key "cents" needs its own comparison.
        // Requiring an integer keeps out any other value stored under such a name.
        if (it->is_number_integer() && (it.key() == "cents" || it.key().ends_with("Cents")))
            found.emplace_back(at / it.key(), named);
        findAmounts(*it, at / it.key(), named, found);
    }
}

TEST(CardJSONTest, AmountsBeyondTheLimitAreRefusedInEveryField) {
    // The limit itself is allowed, with either sign; refusal starts one beyond it.
    for (Cents edge : {cardAmountLimit, -cardAmountLimit}) {
        const DocumentCard card = cardWithEveryAmount(edge);
        EXPECT_EQ(cardFromJson(nlohmann::json::parse(toJson(card).dump())), card) << edge;
    }
    // Every amount starts at 1, so the one changed below is the only value out of range and the
    // path in the error is known in advance.
    const nlohmann::json j = toJson(cardWithEveryAmount(1));
    std::vector<std::pair<nlohmann::json::json_pointer, std::string>> amounts;
    findAmounts(j, nlohmann::json::json_pointer(), "", amounts);
    // The card itself has 4, the transaction 2, the item 4, the payment 1, the statement 9, the
    // holding 4 and the activity 2.
    EXPECT_EQ(amounts.size(), 26u) << "every amount field of the seven records";
    for (const auto& [pointer, path] : amounts)
        for (Cents beyond : {cardAmountLimit + 1, -cardAmountLimit - 1}) {
            // Works on a new copy each time, so an earlier field's bad value can't be the one that
            // gets reported.
            nlohmann::json changed = j;
            changed[pointer] = beyond;
            // Parsed text holds a positive number as unsigned, a built value as signed: both are read.
            for (const auto& form : {changed, nlohmann::json::parse(changed.dump())}) try {
                    cardFromJson(form);
                    ADD_FAILURE() << path << " took " << beyond;
                } catch (const CardDecodingError& e) {
                    EXPECT_EQ(std::string(e.what()), "Card JSON at \"" + path + "\": the amount is out of range.");
                }
        }

    // Two lines whose sum passes the 64-bit limit, and the largest numbers JSON integers hold.
    for (const char* items : {R"([{"description":"a","cents":9223372036854775807},{"description":"b","cents":1}])",
                              R"([{"description":"a","cents":-9223372036854775808}])",
                              R"([{"description":"a","cents":18446744073709551615}])"}) {
        // The last amount, 18446744073709551615, fits only an unsigned 64-bit integer. Converted
        // to signed before the check it would become -1 and pass as in range, so the limit has to
        // be tested on the unsigned value.
        nlohmann::json card = blankJson();
        card["items"] = nlohmann::json::parse(items);
        EXPECT_THROW(cardFromJson(card), CardDecodingError) << items;
    }
}

// Cards as the reading and the importer write them: a receipt with non-ASCII names (one written
// with \u escapes and nulls for absent fields), an invoice with items, statements with lines and positions.
const std::vector<std::string>& cardSeeds() {
    // Built once, on first use, and shared by reference. The literals need the json delimiter
    // because an item description ends in a bracket right before its closing quote, which would
    // end a plain raw string. Their line breaks fall between JSON tokens; a raw one inside a
    // string would make the seed invalid.
    static const std::vector<std::string> seeds{
        R"json({"type":"receipt","date":"2025-03-14","totalCents":2461,"issuer":"Café Müller & Söhne","title":"Café Müller receipt",
"summary":"Lunch for two in München.","keyNumbers":["24,61","Bon-Nr. 0815"],"transactions":[{"date":"2025-03-14","merchant":"Café Müller & Söhne",
"cents":2461,"kind":"purchase"}],"items":[{"description":"Crème brûlée","quantity":2,"cents":1180,"unitCents":590,"taxCode":"B"},
{"description":"Äpfelschorle 0,5 l","cents":690,"department":"Getränke"},{"description":"Rabatt Stammgast","cents":-200},
{"description":"MwSt 19%","cents":301}],"payments":[{"method":"Visa","lastFour":"4821","cents":2461,"date":"2025-03-14"}],"time":"13:45",
"location":"München 80331","subtotalCents":1670,"taxCents":301,"tipCents":490,"category":"Dining","currency":"EUR","tags":["lunch","café"],
"expiresAt":"2025-04-13","expiresKind":"return_by","holdings":[],"activity":[]})json",
        R"json({"type":"receipt","issuer":"\u30ed\u30fc\u30bd\u30f3 \u6e0b\u8c37\u5e97","title":"Lawson \ud83c\udf59","summary":"","keyNumbers":[],
"transactions":[],"items":[{"description":"\u304a\u306b\u304e\u308a \u9bad","cents":16000,"quantity":null},{"description":"T AX","cents":1280}],
"payments":[{"method":"Cash","cents":20000}],"totalCents":17280,"subtotalCents":null,"currency":"JPY","tags":[],"statement":null,
"holdings":[],"activity":[]})json",
        R"json({"type":"invoice","date":"2025-02-01","dueDate":"2025-03-03","totalCents":162000,"issuer":"Nordlicht Webdesign GmbH","title":"Invoice 2025-017",
"summary":"Website work for February.","keyNumbers":["2025-017","DE89 3704 0044 0532 0130 00"],"transactions":[{"merchant":"Nordlicht Webdesign GmbH",
"cents":162000,"kind":"bill"}],"items":[{"description":"Design (12 h à 95,00 €)","quantity":12,"cents":114000,"unitCents":9500,"code":"D-1"},
{"description":"Hosting Q1","quantity":1,"cents":22000,"unitCents":22000,"regularCents":25000,"savingsCents":3000},
{"description":"USt 19 %","cents":26000}],"payments":[{"method":"deposit","cents":0}],"reference":"2025-017","subtotalCents":136000,
"taxCents":26000,"recipient":"Ana Quill","currency":"EUR","tags":["web","invoice"],"holdings":[],"activity":[]})json",
        R"json({"type":"bank_statement","date":"2025-03-31","issuer":"Caixa Geral de Depósitos","title":"March statement","summary":"Checking account.",
"keyNumbers":["PT50 0035 0000 1234 5678 901 54"],"transactions":[{"date":"2025-03-02","merchant":"Salário","cents":250000,"kind":"deposit",
"type":"deposit","balanceCents":350000},{"date":"2025-03-05","postDate":"2025-03-06","merchant":"Pingo Doce","cents":4590,"kind":"purchase",
"type":"pos","reference":"AUT 55120","balanceCents":345410},{"date":"2025-03-28","merchant":"Comissão de manutenção","cents":500,"kind":"fee",
"type":"fee","balanceCents":344910}],"items":[],"payments":[],"tags":["bank"],"statement":{"accountNumber":"****-****-9012","accountHolder":"Ana Quill",
"institution":"CGD","accountType":"checking","periodStart":"2025-03-01","periodEnd":"2025-03-31","openingCents":100000,"closingCents":344910,
"depositsCents":250000,"withdrawalsCents":4590,"feesCents":500,"interestCents":0},"holdings":[],"activity":[]})json",
        R"json({"type":"card_statement","issuer":"Harbor Card","title":"Card statement","summary":"","keyNumbers":[],"transactions":[
{"date":"2025-03-03","merchant":"Bäckerei Ölmann","cents":1250,"kind":"purchase","type":"purchase"},{"date":"2025-03-20","merchant":"Payment",
"cents":50000,"kind":"payment"},{"merchant":"Interest","cents":312,"kind":"fee","type":"interest"}],"items":[],"payments":[],"tags":[],
"statement":{"openingCents":50000,"closingCents":1562,"minimumPaymentCents":2500,"creditLimitCents":500000,"availableCreditCents":498438,
"purchaseAPR":24.99,"cashAPR":29.99,"rewardsEarned":"1,250 pts"},"holdings":[{"symbol":"VTI","name":"Vanguard Total","shares":10.125,
"priceCents":25010,"valueCents":253226,"costCents":200000,"gainCents":53226,"gainPct":26.6}],"activity":[{"date":"2025-03-02","type":"buy",
"description":"Bought VTI","symbol":"VTI","shares":2.5,"priceCents":24800,"amountCents":-62000}]})json",
    };
    return seeds;
}

struct CardJSONFuzzTest : test::InDollars {};

TEST_F(CardJSONFuzzTest, MutatedCardsDecodeOrFailClearly) {
    // Every seed must decode unchanged first, so that a refusal in the loop is the result of a
    // mutation.
    for (const auto& seed : cardSeeds()) EXPECT_NO_THROW(cardFromJson(nlohmann::json::parse(seed))) << seed;
    std::size_t decoded = 0, refused = 0;
    const std::size_t ran =
        testing::fuzzLoop(cardSeeds(), 4000, std::chrono::seconds(3), 20250314, [&](const std::string& text) {
            // With exceptions turned off, parse returns a discarded value for broken JSON. Such
            // texts never reach the decoder and count as neither decoded nor refused.
            const auto j = nlohmann::json::parse(text, nullptr, false);
            if (j.is_discarded()) return;
            DocumentCard card;
            try {
                card = cardFromJson(j);
            } catch (const CardDecodingError& e) {
                // Searching backwards from position 0 can match only at the start, so this checks
                // that the message begins with "Card JSON". Only CardDecodingError is caught;
                // another exception type would escape the callback.
                EXPECT_EQ(std::string(e.what()).rfind("Card JSON", 0), 0u) << e.what();
                ++refused;
                return;
            }
            ++decoded;
            // Both problem lists hold at most three entries, however many things a mutated card
            // gets wrong.
            EXPECT_LE(card.statementProblems().size(), 3u);
            EXPECT_LE(card.amountProblems().size(), 3u);
            // Whatever the decoder accepts must also be writable and come back equal, including
            // odd values that a mutation produced.
            EXPECT_EQ(cardFromJson(toJson(card)), card);
        });
    // These guard against an empty success: without them the test would pass even if no mutated
    // text got as far as the decoder, or if all of them ended the same way.
    EXPECT_GT(ran, 500u);
    EXPECT_GT(decoded, 0u);
    EXPECT_GT(refused, 0u);
}

TEST(CardJSONTest, NonFiniteFloatingFieldsRefuseToWrite) {
    DocumentCard card;
    card.items = {test::item("x", 1)};
    // JSON has no infinity, and the library would dump it as null, which reads back as an absent
    // quantity. Throwing keeps the value from being lost without notice.
    card.items[0].quantity = std::numeric_limits<double>::infinity();
    EXPECT_THROW(toJson(card), CardEncodingError);
}

TEST(CardEqualityTest, CanonicalTextsAndOrderMatter) {
    DocumentCard a, b;
    // One text uses a single é and the other an e followed by a combining accent. Their bytes
    // differ, but they are canonically equivalent in Unicode, so the cards count as equal.
    a.issuer = "Caf\u00e9";
    b.issuer = "Cafe\u0301";
    EXPECT_EQ(a, b);
    a.tags = {"x", "y"};
    b.tags = {"y", "x"};
    EXPECT_NE(a, b);
    DocumentCard c, d;
    // A statement with no fields set is still a statement, so this card differs from one that has
    // none.
    c.statement = CardStatement{};
    EXPECT_NE(c, d);
}

// The cards of a long document's parts joined into one.
TEST(DocumentCard, PartCardsFillWhatTheFirstCardLacks) {
    // The first card has no issuer or due date, so those come from the part. It already has an
    // expiry date, and the part's later one must not replace it.
    DocumentCard first;
    first.type = DocumentKind::bankStatement;
    first.tags = {"a", "b"};
    first.keyNumbers = {"1"};
    CardItem item;
    item.description = "first";
    first.items = {item};
    first.expiresAt = CardDay::fromText("2025-01-01");
    DocumentCard part;
    part.issuer = "Bank";
    part.dueDate = CardDay::fromText("2024-05-01");
    part.tags = {"b", "c"};
    part.keyNumbers = {"1", "2"};
    // The list above holds its own copy of the item, so renaming this one doesn't change the first
    // card.
    item.description = "second";
    part.items = {item};
    part.expiresAt = CardDay::fromText("2026-01-01");
    part.expiresKind = "warranty";
    part.transactions.emplace_back().merchant = "Shop";

    const DocumentCard merged = mergePartCards(first, {part});
    EXPECT_EQ(merged.type, DocumentKind::bankStatement);
    EXPECT_EQ(merged.issuer, "Bank");
    EXPECT_EQ(textOf(merged.dueDate), "2024-05-01");
    // Tags and key numbers are joined without repeats, in order of first appearance: a, b and then
    // b, c give a, b, c. Items are simply appended after the first card's.
    EXPECT_THAT(merged.tags, ::testing::ElementsAre("a", "b", "c"));
    EXPECT_THAT(merged.keyNumbers, ::testing::ElementsAre("1", "2"));
    ASSERT_EQ(merged.items.size(), 2u);
    EXPECT_EQ(merged.items[1].description, "second");
    EXPECT_EQ(merged.transactions.size(), 1u);
    // The expiry date stays the first card's, and so does its (absent) kind.
    EXPECT_EQ(textOf(merged.expiresAt), "2025-01-01");
    // The kind describes its date, so the two move together. Filling in only the part's "warranty"
    // would attach it to the first card's 2025-01-01, a date it was never given for.
    EXPECT_FALSE(merged.expiresKind);
    // With no parts to join, the first card comes back unchanged.
    EXPECT_EQ(mergePartCards(first, {}), first);
}

} // namespace
} // namespace qor
