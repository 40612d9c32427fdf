// Stored card columns, page texts and the recorded home currency, on a real library file.
#include <gtest/gtest.h>

#include "cards/CardColumns.h"
#include "testing/CardTestSupport.h"
#include "documents/HomeCurrencyStore.h"
#include "reading/PageTexts.h"
#include "testing/StorageTestSupport.h"
#include "store/documents/DocumentStore.h"

namespace qor {
namespace {

// Gives each test an open store holding one document, whose id the helpers below bind into their
// SQL. There is no card row until a test calls write, and read queries the database on each call,
// so the values compared have been through the stored columns.
struct StoredCardsTest : test::LibraryFolder {
    void SetUp() override {
        LibraryFolder::SetUp();
        HomeCurrency::setCachedCode(std::string("USD"));
        store = openStore();
        store->documents().addDocument(std::string(64, 'a'), "scan.pdf", 10, "saved", "test", {});
        // The query has no WHERE clause and relies on the document just added being the only one.
        documentID = test::scalar(store->database(), "SELECT id FROM documents");
    }
    void TearDown() override {
        // The store goes first, so this fixture no longer holds the database open when the base
        // class tears down the folder.
        store.reset();
        LibraryFolder::TearDown();
    }

    // Writes the card as the card writer does: its own columns, then the detail columns.
    void write(const DocumentCard& card) {
        // The column names are spliced into the SQL as they are, so they must be real columns of
        // the cards table; the values are bound.
        auto pairs = cardColumnValues(card);
        std::string names = "document_id, type, issuer, title, summary, key_numbers, seconds",
                    marks = "?1, ?2, ?3, ?4, ?5, ?6, ?7";
        std::vector<SQLValue> values{
            documentID, std::string(card.type.text()), card.issuer, card.title, card.summary, "[]", 0.0};
        for (auto& [name, value] : pairs) {
            names += ", " + name;
            // The value is pushed before its mark is built, because the mark's number is the new
            // size of the list: after the seven fixed values the first detail column gets ?8.
            values.push_back(value);
            marks += ", ?" + std::to_string(values.size());
        }
        store->database().withConnection([&](const SQLConnection& c) {
            // A second write for the same document replaces its row, so columns filled by an
            // earlier write don't linger and the counts below stay at 1.
            c.execute("INSERT OR REPLACE INTO cards (" + names + ") VALUES (" + marks + ")", values);
        });
    }

    // The card is taken by value and returned, so a caller can pass one with fields already set
    // and compare the result with its own untouched copy.
    DocumentCard read(DocumentCard card = {}) {
        store->database().withConnection([&](const SQLConnection& c) { readCardColumns(card, documentID, c); });
        return card;
    }

    void execute(const std::string& sql, const std::vector<SQLValue>& arguments = {}) {
        store->database().withConnection([&](const SQLConnection& c) { c.execute(sql, arguments); });
    }

    std::unique_ptr<ImportStore> store;
    std::int64_t documentID = 0;
};

TEST_F(StoredCardsTest, DetailColumnsRoundTrip) {
    DocumentCard card;
    card.type = DocumentKind::cardStatement;
    card.time = "14:05";
    // Tags share one column as a JSON array, so quotes, backslashes and non-ASCII letters have to
    // survive the escaping both ways.
    card.tags = {"say \"hi\"", "back\\slash", "café"};
    card.subtotalCents = 1250;
    card.currency = "EUR";
    card.expiresKind = "return_by";
    card.statement = CardStatement{};
    card.statement->rewardsBalance = "1,200 pts";
    card.statement->purchaseAPR = 24.99;
    // SQLite can store an infinite REAL, so this rate comes back as it was; it turns a NaN into
    // NULL, which the second write below relies on.
    card.statement->cashAPR = std::numeric_limits<double>::infinity();
    write(card);
    auto back = read();
    EXPECT_EQ(back.time, card.time);
    EXPECT_EQ(back.tags, card.tags);
    EXPECT_EQ(back.subtotalCents, 1250);
    EXPECT_EQ(back.currency, "EUR");
    EXPECT_EQ(back.expiresKind, "return_by");
    EXPECT_EQ(back.statement, card.statement);

    card.statement = CardStatement{};
    card.statement->rewardsBalance = "50";
    card.statement->purchaseAPR = std::nan("");
    card.tags.clear();
    write(card);
    EXPECT_EQ(test::scalar(store->database(), "SELECT count(*) FROM cards WHERE purchase_apr IS NULL AND tags = '[]'"),
              1);
    back = read();
    // The expected statement is built afresh because card.statement still holds the NaN, while the
    // one read back has no rate at all.
    CardStatement onlyRewards;
    onlyRewards.rewardsBalance = "50";
    EXPECT_EQ(back.statement, onlyRewards) << "one field is enough for a statement; a NaN rate reads back absent";

    card.statement.reset();
    write(card);
    EXPECT_EQ(
        test::scalar(store->database(), "SELECT count(*) FROM cards WHERE account_number IS NULL AND cash_apr IS NULL"),
        1);
    EXPECT_FALSE(read().statement);
}

TEST_F(StoredCardsTest, ValuesOfTheWrongKindReadAsAbsent) {
    write(DocumentCard{});
    // SQLite lets a column hold a value of another type, so a reader can meet each of these. The
    // two statement columns set here are both unusable and the others were never filled, so no
    // statement is built; the tags are valid JSON but an object, not an array.
    execute(
        "UPDATE cards SET subtotal_cents = 12.5, time = X'00', opening_cents = 'x', purchase_apr = 'high', tags = ?1",
        {"{\"a\":1}"});
    auto back = read();
    EXPECT_FALSE(back.subtotalCents);
    EXPECT_FALSE(back.time);
    EXPECT_FALSE(back.statement);
    EXPECT_TRUE(back.tags.empty());
    // These are spliced in as SQL literals, which is why the text ones carry their own single
    // quotes.
    for (const char* tags : {"NULL", "7", "'[1, 2]'", "'not json'"}) {
        execute(std::string("UPDATE cards SET tags = ") + tags);
        EXPECT_TRUE(read().tags.empty()) << tags;
    }
}

TEST_F(StoredCardsTest, MissingRowLeavesTheCard) {
    DocumentCard card;
    card.time = "09:00";
    card.tags = {"kept"};
    // The document exists but has no card row, and then the reader changes nothing: even the tags
    // stay, where a row with NULL tags gives an empty list.
    EXPECT_EQ(read(card), card);
}

// The stored type wins unless it is absent, "other" or "financial_report"; in those cases the
// second argument is used. A specific stored type also holds against a second argument of "other".
TEST_F(StoredCardsTest, StoredTypeRule) {
    EXPECT_EQ(storedCardType(std::string("financial_report"), "investment_statement"), "investment_statement");
    EXPECT_EQ(storedCardType(std::string("other"), "investment_statement"), "investment_statement");
    EXPECT_EQ(storedCardType(std::string("bank_statement"), "investment_statement"), "bank_statement");
    EXPECT_EQ(storedCardType(std::nullopt, "receipt"), "receipt");
    EXPECT_EQ(storedCardType(std::string("receipt"), "other"), "receipt");
}

TEST_F(StoredCardsTest, MarkedPageTexts) {
    auto page = [&](int number, const std::optional<std::string>& elements, const std::string& text) {
        execute("INSERT INTO pages (document_id, page, text, seconds, elements) VALUES (?1, ?2, ?3, 0, ?4)",
                {documentID, number, text, elements});
    };
    // Elements take precedence over the page's plain text, so "ignored" must not turn up in the
    // result.
    page(1, R"([{"text":"Dear Ana","type":"print"},{"text":"see you","type":"handwritten"}])", "ignored");
    // "Total" ends at 160 and "12.00" starts at 170 at nearly the same height, so they share a
    // line with a bar between them. The handwritten piece gets its own labelled line.
    page(
        2,
        R"([{"text":"Total","box":[100,200,160,220],"type":"print"},{"text":"12.00","box":[170,201,220,221],"type":"printed"},)"
        R"({"text":"Paid","type":"handwritten"}])",
        "");
    page(
        3,
        R"([{"text":"PAID","type":"stamp"},{"text":"x","type":"mark"},{"text":"AQ","box":[1,2,30,20],"type":"initials"}])",
        "");
    // The only element has no text, so the page's plain text is used, and here the double spaces
    // between columns become tabs. Page 7 also has a double space, but its text stays as it is.
    page(4, R"([{"text":"","type":"picture"}])", "Item  Qty  Price\nApples  2  1.00\nPears  3  2.00\nThanks");
    // Elements that don't parse fall back to the plain text, while the empty but valid list on
    // page 6 gives an empty page and leaves "hidden" out.
    page(5, "not json", "plain");
    page(6, "[]", "hidden");
    page(7, std::nullopt, "a  b\nc");
    auto texts = PageTexts::markedPageTexts(store->documents().pageElements(documentID));
    EXPECT_EQ(texts, (std::vector<std::string>{"Dear Ana\n[handwritten] see you", "Total | 12.00\n[handwritten] Paid",
                                               "[stamp] PAID\n[mark] x\n[initials] AQ",
                                               "Item\tQty\tPrice\nApples\t2\t1.00\nPears\t3\t2.00\nThanks", "plain", "",
                                               "a  b\nc"}));
}

TEST_F(StoredCardsTest, JoinedPrintedRows) {
    auto piece = [](std::string text, Box box, std::string type = "print") {
        return PageElement{std::move(text), std::move(box), std::move(type)};
    };
    // Boxes run left, top, right, bottom, and each right piece is tried against "Total" at 100 to
    // 160 across and 200 to 220 down. An overlap of 5 (155 against 160) still joins and one of 50
    // doesn't; a top at 215 or a height of 50 against 20 also keeps the pieces apart.
    struct Case {
        const char* name;
        PageElement right;
        bool joins;
    } cases[] = {
        {"side by side", piece("12.00", {170, 201, 220, 221}), true},
        {"overlapping a little", piece("12.00", {155, 201, 220, 221}), true},
        {"too far left", piece("12.00", {110, 201, 220, 221}), false},
        {"on the next line", piece("12.00", {170, 215, 220, 235}), false},
        {"much taller", piece("12.00", {170, 190, 220, 240}), false},
        {"handwriting", piece("12.00", {170, 201, 220, 221}, "handwritten"), false},
    };
    for (const auto& c : cases) {
        auto rows = ProsePrompt::joinedPrintedRows({piece("Total", {100, 200, 160, 220}), c.right});
        EXPECT_EQ(rows.size() == 1, c.joins) << c.name;
    }
    // A left piece that already ends in a bar doesn't get a second one, and the joined box is the
    // smallest that covers both pieces.
    auto rows =
        ProsePrompt::joinedPrintedRows({piece("Total |", {100, 200, 160, 220}), piece("12.00", {170, 201, 220, 221})});
    EXPECT_EQ(rows[0].text, "Total | 12.00");
    EXPECT_EQ(*rows[0].box, (Box{100, 200, 220, 221}));
}

TEST_F(StoredCardsTest, HomeCurrencyIsRecordedOnceAndGuarded) {
    // The reader says EUR while the cached code is USD, so the assertions show that the recorded
    // currency comes from the reader. Reading alone records nothing.
    HomeCurrency::setDefaultsReader([] { return std::optional<std::string>("EUR"); });
    EXPECT_EQ(HomeCurrencyStore::recordedHomeCurrency(*store), std::nullopt);
    EXPECT_EQ(HomeCurrencyStore::ensureHomeCurrencyRecorded(*store), "EUR");
    EXPECT_EQ(HomeCurrencyStore::ensureHomeCurrencyRecorded(*store), "EUR");
    auto events = [&] {
        return test::scalar(store->database(), "SELECT count(*) FROM custody_events WHERE type = 'home_currency'");
    };
    EXPECT_EQ(events(), 1);

    // " eur " is trimmed and upper-cased to the currency already recorded, and "XYZ" is not taken
    // up; neither throws or adds an event.
    HomeCurrencyStore::changeHomeCurrency(*store, " eur ");
    HomeCurrencyStore::changeHomeCurrency(*store, "XYZ");
    EXPECT_EQ(events(), 1);
    try {
        // Amounts are stored as whole numbers of the smallest unit, so 1250 would turn from 12.50
        // EUR into 1.250 KWD. The change is refused while the library has data, and no event is
        // written.
        HomeCurrencyStore::changeHomeCurrency(*store, "kwd");
        ADD_FAILURE() << "a change of scale in a library with data";
    } catch (const HomeCurrencyChangeError& e) {
        EXPECT_EQ(e.errorDescription, "KWD has a different number of decimals than EUR, and amounts aren't converted. "
                                      "Choose it in a new library.");
    }
    EXPECT_EQ(events(), 1);
    // The document is still there, so the guard treats JPY as having the same scale as EUR.
    HomeCurrencyStore::changeHomeCurrency(*store, "JPY");
    EXPECT_EQ(HomeCurrencyStore::recordedHomeCurrency(*store), "JPY");
    EXPECT_EQ(test::scalar(store->database(), "SELECT count(*) FROM custody_events WHERE type = 'home_currency' AND "
                                              "json_extract(payload, '$.from') = 'EUR'"),
              1);

    // Without documents there are no amounts to misread, so the change refused above now goes
    // through.
    execute("DELETE FROM documents");
    EXPECT_FALSE(HomeCurrencyStore::libraryHasData(*store));
    HomeCurrencyStore::changeHomeCurrency(*store, "KWD");
    EXPECT_EQ(HomeCurrencyStore::recordedHomeCurrency(*store), "KWD");
    // The reader was installed outside the store and would otherwise stay in place for later
    // tests.
    HomeCurrency::setDefaultsReader(nullptr);
}

} // namespace
} // namespace qor
