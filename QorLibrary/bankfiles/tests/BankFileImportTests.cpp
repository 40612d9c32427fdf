// A bank file's review and import against a real library: the first read guessed or remembered,
// reads under changed mappings against the chosen account, and the import, whose new account and
// lines go in together or not at all.
#include "testing/BooksTestSupport.h"

#include <base/HomeCurrency.h>
#include <bankfiles/BankFileImport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace qor::test {
namespace {

// A card's export: charges positive, the payment negative, dates month first.
const std::string cardFile = "Date,Description,Amount\n02/13/2024,CORNER BAKERY,6.25\n"
                             "02/14/2024,CITY PARKING,14.00\n02/16/2024,AUTOPAY PAYMENT,-200.00\n";

class BankFileImportTest : public BooksTest {
protected:
    void SetUp() override {
        BooksTest::SetUp();
        HomeCurrency::setCachedCode("USD");
    }
    void TearDown() override {
        HomeCurrency::setCachedCode(std::nullopt);
        BooksTest::TearDown();
    }

    BankFileImport importOf(const std::string& bytes) {
        return BankFileImport(BankFile::fromBytes("statement.csv", bytes),
                              {[this](const std::string& key) -> std::optional<std::string> {
                                   const auto found = kept.find(key);
                                   if (found == kept.end()) return std::nullopt;
                                   return found->second;
                               },
                               [this](const std::string& key, const std::string& json) { kept[key] = json; }});
    }

    // The first read, then one for the account as the review makes it once the library is loaded.
    std::shared_ptr<const BankImportRead> readFor(const BankFileImport& import, std::optional<std::int64_t> account,
                                                  bool card = false) {
        BankImportOrder first;
        first.from = std::make_shared<const BankImportRead>();
        first.first = true;
        auto shown = std::make_shared<const BankImportRead>(import.read(first));
        const BankImportBooks books = BankFileImport::load(*store);
        BankImportOrder order;
        order.from = shown;
        order.mapping = shown->mapping;
        order.mapping.dayOrderKnown = true;
        order.guessSign = true;
        order.account = account;
        order.card = card;
        order.imports = books.imports;
        order.statements = books.statements;
        return std::make_shared<const BankImportRead>(import.read(order));
    }

    std::int64_t count(const std::string& sql) { return scalar(store->database(), sql); }

    std::map<std::string, std::string> kept;
};

TEST_F(BankFileImportTest, ACardFileGoesIntoANewCardAccountAndItsMappingIsReadNextTime) {
    const BankFileImport import = importOf(cardFile);
    const auto read = readFor(import, std::nullopt, true);
    EXPECT_TRUE(read->mapping.chargesPositive) << "most amounts of a card file with no known lines are charges";
    EXPECT_EQ(*read->statuses, std::vector<BankCSV::Status>(3, BankCSV::Status::new_));

    const BankImportDone done = import.commit(*store, *read, {std::nullopt, "Amex", true});
    EXPECT_EQ(done.summary, "Imported 3 transactions");
    EXPECT_EQ(scalarText(store->database(), "SELECT name || ' ' || type FROM accounts WHERE id = ?1", {done.account}),
              "Amex Card liability");
    EXPECT_EQ(count("SELECT sum(cents) FROM bank_imports"), -625 - 1400 + 20000);
    EXPECT_TRUE(done.mapping.dayOrderKnown);
    import.remember(done, *read);
    ASSERT_EQ(kept.size(), 1u);

    // The same file again: its mapping is the one kept, the account the one that holds its lines,
    // and every line a duplicate there.
    const BankFileImport again = importOf(cardFile);
    const auto second = readFor(again, done.account, true);
    EXPECT_EQ(second->mapping, done.mapping);
    EXPECT_EQ(BankFileImport::suggestedTarget(*second, BankFileImport::load(*store)), done.account);
    EXPECT_EQ(*second->statuses, std::vector<BankCSV::Status>(3, BankCSV::Status::duplicate));
    EXPECT_FALSE(second->held);
    // Read for another account, the lines are another account's, and new there.
    const auto elsewhere = readFor(again, account("1000"));
    ASSERT_TRUE(elsewhere->held);
    EXPECT_EQ(elsewhere->held->account, done.account);
    EXPECT_EQ(elsewhere->held->count, 3);
}

// A change that reads the lines alike keeps the rows and the lines read; a change of separator
// splits the file anew and guesses its columns again.
TEST_F(BankFileImportTest, AReadAgainKeepsWhatTheChangedMappingLeavesAlike) {
    const BankFileImport import = importOf("Date;Description;Amount\n2024-03-05;Rent;-900,00\n2024-03-06;Gym;-30,00\n");
    const auto first = readFor(import, account("1000"));
    ASSERT_EQ(first->file.parsed->lines.size(), 2u);

    BankImportOrder turned;
    turned.from = first;
    turned.mapping = first->mapping;
    turned.mapping.chargesPositive = !first->mapping.chargesPositive;
    const BankImportRead signed_ = import.read(turned);
    EXPECT_EQ(signed_.rows, first->rows);
    EXPECT_EQ(signed_.unturned.parsed, first->unturned.parsed);
    EXPECT_EQ(signed_.file.parsed->lines.front().cents, -first->file.parsed->lines.front().cents);

    BankImportOrder comma = turned;
    comma.mapping.delimiter = ",";
    comma.guess = true;
    const BankImportRead split = import.read(comma);
    EXPECT_NE(split.rows, first->rows);
    EXPECT_EQ(split.delimiter, ",");
    EXPECT_EQ(split.mapping.delimiter, ",");
    EXPECT_EQ(split.rows->front().size(), 1u) << "no comma in the header";

    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(import.read(turned, stop.get_token()), BankReadStopped);
}

// The new account and its lines are one transaction: whichever write fails, the library is left
// as it was, and the account is made by the import that succeeds.
TEST_F(BankFileImportTest, AFailedImportIntoANewAccountLeavesNothingBehind) {
    const struct {
        const char* refused;
        const char* trigger;
    } cases[] = {
        {"the lines",
         "CREATE TEMP TRIGGER refuse BEFORE INSERT ON bank_imports BEGIN SELECT RAISE(ABORT, 'full'); END"},
        {"the custody record, after the lines",
         "CREATE TEMP TRIGGER refuse BEFORE INSERT ON custody_events BEGIN SELECT RAISE(ABORT, 'full'); END"},
        {"the account's name", "CREATE TEMP TRIGGER refuse BEFORE INSERT ON funding_accounts BEGIN SELECT "
                               "RAISE(ABORT, 'full'); END"},
    };
    const BankFileImport import = importOf(cardFile);
    const auto read = readFor(import, std::nullopt);
    const std::int64_t accounts = count("SELECT count(*) FROM accounts");
    const std::int64_t events = count("SELECT count(*) FROM custody_events");
    for (const auto& each : cases) {
        SCOPED_TRACE(each.refused);
        store->database().withConnection([&](const SQLConnection& c) { c.execute(each.trigger); });
        EXPECT_NE(failureText([&] { import.commit(*store, *read, {std::nullopt, "Chase", false}); }), "");
        store->database().withConnection([](const SQLConnection& c) { c.execute("DROP TRIGGER temp.refuse"); });
        EXPECT_EQ(count("SELECT count(*) FROM accounts"), accounts);
        EXPECT_EQ(count("SELECT count(*) FROM funding_accounts"), 0);
        EXPECT_EQ(count("SELECT count(*) FROM bank_imports"), 0);
        EXPECT_EQ(count("SELECT count(*) FROM custody_events"), events);
    }
    const BankImportDone done = import.commit(*store, *read, {std::nullopt, "Chase", false});
    EXPECT_EQ(scalarText(store->database(), "SELECT name FROM accounts WHERE id = ?1", {done.account}),
              "Chase Account");
    EXPECT_EQ(done.result.added, 3);
    EXPECT_EQ(count("SELECT count(*) FROM funding_accounts"), 1);
}

TEST_F(BankFileImportTest, AnImportIntoAnAccountThatTakesNoBankLinesIsRefused) {
    const BankFileImport import = importOf(cardFile);
    const auto read = readFor(import, account("6110"));
    EXPECT_EQ(failureText([&] {
                  import.commit(*store, *read, {account("6110"), "", false});
              }),
              "Import into a bank or card account.");
    EXPECT_EQ(count("SELECT count(*) FROM bank_imports"), 0);
}

// A file fetched with no one to review it is read and checked as the review reads it, with the
// mapping its site keeps, and goes in only when its own balances and totals bear out its amounts.
TEST_F(BankFileImportTest, AFetchedFileGoesInOnlyWhenItsOwnFiguresBearOutItsAmounts) {
    const std::string balanced = "Date,Description,Amount,Balance\n"
                                 "2024-03-14,Corner shop,-4.35,995.65\n"
                                 "2024-03-15,Salary,2410.00,3405.65\n"
                                 "2024-03-18,Water board,-118.20,3287.45\n";
    BankCSVMapping kept = BankCSV::columns(0, 1, 2); // kept before balances were checked
    BankCSVMapping positive = kept;
    positive.chargesPositive = true;
    // Fee rows with no text under a code of their own, which the guess takes for a record type.
    const std::string fees = "Date,Description,Code,Amount\n"
                             "2024-03-01,,5,-2.50\n"
                             "2024-03-14,Corner shop,1,-4.35\n"
                             "2024-03-15,Salary,1,2410.00\n"
                             "2024-03-31,,5,-1.20\n";
    BankCSVMapping noRecordType = BankCSV::columns(0, 1, 3);
    noRecordType.recordTypeChosen = true;
    const struct {
        const char* kind;
        std::string bytes;
        BankCSVMapping mapping;
        std::int64_t added;                    // lines imported; 0 and held back when the figures part
        std::vector<std::int64_t> disagreeing; // rows whose amount the balance does not take along
        bool statedAgree = true;
        bool runningBalance = true;
    } cases[] = {
        {"amounts the running balance takes along", balanced, kept, 3, {}},
        {"one amount the balance does not take along",
         "Date,Description,Amount,Balance\n"
         "2024-03-14,Corner shop,-4.35,995.65\n"
         "2024-03-15,Salary,2410.00,3405.65\n"
         "2024-03-18,Water board,-118.20,3300.00\n",
         kept,
         0,
         {4}},
        {"a kept sign that turns every amount against the balance", balanced, positive, 0, {}},
        {"lines of one day, whose signs only an order of the rows nothing shows could tell",
         "Date,Description,Amount,Balance\n"
         "2024-03-14,Corner shop,-4.35,995.65\n"
         "2024-03-14,Salary,2410.00,3405.65\n",
         kept,
         0,
         {}},
        {"a closing balance under its record type the lines do not reach, in Windows-1252",
         "Satzart;Buchungstag;Verwendungszweck;Betrag\n"
         "1;01.03.2024;;1.000,00\n"
         "2;14.03.2024;B\xE4"
         "ckerei;-3,80\n"
         "2;15.03.2024;Lohn;2.150,00\n"
         "2;18.03.2024;Stadtwerke;-51,00\n"
         "3;31.03.2024;;3.100,00\n",
         [] {
             BankCSVMapping m = BankCSV::columns(1, 2, 3);
             m.dayFirst = true;
             return m;
         }(),
         0,
         {},
         false,
         false},
        {"fee rows under a code the person said is no record type", fees, noRecordType, 4, {}, true, false},
        {"the same rows under a mapping kept with no word on record types",
         fees,
         BankCSV::columns(0, 1, 3),
         0,
         {},
         false,
         false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.kind);
        store->database().withConnection([](const SQLConnection& c) { c.execute("DELETE FROM bank_imports"); });
        const FetchedBankImport fetched = BankFileImport(BankFile::fromBytes("activity.csv", each.bytes), {})
                                              .importFetched(*store, each.mapping, account("1000"));
        EXPECT_EQ(fetched.done.has_value(), each.added > 0);
        if (fetched.done) {
            EXPECT_EQ(fetched.done->result.added, each.added);
        }
        EXPECT_EQ(count("SELECT count(*) FROM bank_imports"), each.added);
        ASSERT_EQ(fetched.balances.has_value(), each.runningBalance);
        if (fetched.balances) {
            EXPECT_EQ(fetched.balances->disagreeing, each.disagreeing);
        }
        EXPECT_EQ(std::all_of(fetched.stated.begin(), fetched.stated.end(),
                              [](const BankStatedCheck& c) { return c.agrees(); }),
                  each.statedAgree);
    }
}

// A file whose row splits into more columns than any export has is refused by its first read, for
// the review and for a fetch alike, before the columns are guessed and with nothing imported.
TEST_F(BankFileImportTest, ARowWiderThanAnyExportFailsTheReadWithItsSentenceAndImportsNothing) {
    const std::string wide = cardFile + "02/17/2024,FLORIST,12.00" + std::string(1'000'000, ',') + "\n";
    const std::string sentence = "Row 5 of this file splits into more than 1000 columns, far more than a bank or card "
                                 "export has. Choose the CSV file of one account's statement.";
    const BankFileImport import = importOf(wide);
    BankImportOrder first;
    first.from = std::make_shared<const BankImportRead>();
    first.first = true;
    EXPECT_EQ(failureText([&] { import.read(first); }), sentence);
    EXPECT_EQ(failureText([&] { import.importFetched(*store, BankCSV::columns(0, 1, 2), account("1000")); }), sentence);
    EXPECT_EQ(count("SELECT count(*) FROM bank_imports"), 0);
    // The separators a remembered mapping is looked for under are no split of the file: a cell of
    // many semicolons in a file split at commas reads.
    const BankFileImport semicolons = importOf(cardFile + "02/17/2024,\"" + std::string(5000, ';') + "\",12.00\n");
    BankImportRead read;
    EXPECT_EQ(failureText([&] { read = semicolons.read(first); }), "");
    EXPECT_EQ(read.rows->size(), 5u);
}

// Lines of the largest amount each: a hundred move as much as a file may, one more fails the read
// with nothing imported, and ten thousand, whose sums passed 64 bits, fail alike.
TEST_F(BankFileImportTest, LinesThatMoveMoreThanAFileMayFailTheReadAndImportNothing) {
    const auto linesOf = [](std::size_t count) {
        std::string bytes = "Date,Description,Amount\n";
        for (std::size_t i = 0; i < count; ++i)
            bytes +=
                "2024-03-" + std::to_string(10 + i % 18) + ",Transfer " + std::to_string(i) + ",-9999999999999.99\n";
        return bytes;
    };
    for (const std::size_t count : {100, 101, 10'000}) {
        SCOPED_TRACE(count);
        const BankFileImport import = importOf(linesOf(count));
        std::shared_ptr<const BankImportRead> read;
        const std::string failure = failureText([&] { read = readFor(import, account("1000")); });
        if (count == 100) {
            ASSERT_EQ(failure, "");
            EXPECT_EQ(read->file.parsed->lines.size(), 100u);
            EXPECT_EQ(read->file.parsed->lines.front().cents, -999'999'999'999'999);
        } else {
            EXPECT_EQ(failure, "The amounts are too large.");
        }
    }
    EXPECT_EQ(count("SELECT count(*) FROM bank_imports"), 0);
}

} // namespace
} // namespace qor::test
