/*
 * Runs small made-up bank files through the guessing of columns, the memory of confirmed mappings,
 * the choice of account and the guess at the amounts' sign. Amounts are written as text where a
 * file is parsed and as signed cents where lines are compared, with money out negative. Mappings
 * are stored in a plain map instead of real settings, so a test can look at the keys or spoil an
 * entry. Most cases sit in tables whose loops name or repeat the expected values. The home
 * currency is the one state set outside a test's own variables, and the test that sets it clears
 * it again.
 */
#include <bank/BankCSVStatus.h>
#include <bankfiles/BankColumnGuess.h>
#include <base/HomeCurrency.h>

#include <gtest/gtest.h>

#include <map>

namespace qor::test {
namespace {

// Both functions that memory() hands out hold a pointer to this object and work on the same map,
// so it must stay alive and in place while they are in use. A key not in the map reads as nullopt,
// and a second write under one key replaces the first.
struct MemoryDefaults {
    std::map<std::string, std::string> entries;
    BankMappingMemory memory() {
        return {[this](const std::string& key) -> std::optional<std::string> {
                    const auto found = entries.find(key);
                    if (found == entries.end()) return std::nullopt;
                    return found->second;
                },
                [this](const std::string& key, const std::string& json) { entries[key] = json; }};
    }
};

// The default description serves tests where only the day and the amount matter; the last field
// stays unset.
BankLine line(const std::string& date, std::int64_t cents, const std::string& description = "x") {
    return {date, description, cents, std::nullopt};
}

// Each file goes from text to guessed mapping to parsed lines, so a wrong column shows up as wrong
// cents. "-23,45" must come out as -2345, 12.40 under Money Out as -1240, and 45.10 marked Debit
// as -4510.
TEST(BankColumnGuess, RealBankLayoutsReadWithTheGuessedColumns) {
    HomeCurrency::setCachedCode("EUR");
    const struct {
        const char* layout;
        std::string text;
        std::optional<std::int64_t> headerRow;
        bool dayFirst;
        std::vector<BankLine> lines;
    } cases[] = {
        {"semicolons, decimal commas and a header below title lines",
         "Account statement;;;\nIBAN NL91 ABNA 0417 1643 00;;;\n;;;\n"
         "Date;Description;Amount;Balance\n"
         "05.03.2024;Albert Heijn 1234;-23,45;1.234,56\n"
         "07.03.2024;Salaris Maart;2.150,00;3.384,56\n",
         3,
         true,
         {line("2024-03-05", -2345, "Albert Heijn 1234"), line("2024-03-07", 215000, "Salaris Maart")}},
        {"money-out and money-in columns",
         "Date,Description,Money Out,Money In,Balance\n"
         "14/02/2024,TESCO STORES 3297,12.40,,1022.60\n"
         "15/02/2024,FASTER PAYMENT RECEIVED,,250.00,1272.60\n",
         std::nullopt,
         true,
         {line("2024-02-14", -1240, "TESCO STORES 3297"), line("2024-02-15", 25000, "FASTER PAYMENT RECEIVED")}},
        {"a direction column beside the amount",
         "Posting Date,Description,Amount,Debit/Credit\n"
         "03/15/2024,PAYROLL ACME CORP,2500.00,Credit\n"
         "03/16/2024,SHELL OIL 5744,45.10,Debit\n",
         std::nullopt,
         false,
         {line("2024-03-15", 250000, "PAYROLL ACME CORP"), line("2024-03-16", -4510, "SHELL OIL 5744")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        const BankCSVMapping mapping = guessedMapping(BankCSV::rows(c.text));
        EXPECT_TRUE(mapping.hasHeader);
        // Header rows count from zero, and a header on the very first row is given as nullopt.
        // Only the first layout, with three rows above its header, expects a number: 3.
        EXPECT_EQ(mapping.headerRow, c.headerRow);
        EXPECT_EQ(mapping.dayFirst, c.dayFirst);
        const BankCSVLines parsed = BankCSV::parse(c.text, mapping, "EUR");
        EXPECT_EQ(parsed.lines, c.lines);
        EXPECT_TRUE(parsed.rejected.empty());
    }
    // EXPECT failures do not leave the test, so this reset is still reached after one and later
    // tests do not inherit EUR.
    HomeCurrency::setCachedCode(std::nullopt);
}

TEST(BankColumnGuess, FilesWithoutAHeaderAreGuessedFromTheirFirstRow) {
    const struct {
        std::vector<std::vector<std::string>> rows;
        std::int64_t date, description;
        std::optional<std::int64_t> amount;
        bool hasHeader;
    } cases[] = {
        {{{"2024-01-05", "COFFEE SHOP", "-4.50"}}, 0, 1, 2, false},
        // No cell reads as an amount: column 2, which the row lacks.
        {{{"Coffee", "2024-01-05"}}, 1, 0, 2, false},
        {{{"Café Zoë", "12,50", "05.01.2024", "Ref 77"}}, 2, 0, 1, false},
        // Nothing to guess from.
        {{}, 0, 1, std::nullopt, true},
    };
    // With no rows at all the mapping keeps hasHeader true and has no amount column, unlike the
    // two-cell row, whose amount points one past its end.
    for (const auto& c : cases) {
        const BankCSVMapping mapping = guessedMapping(c.rows);
        EXPECT_EQ(mapping.date, c.date);
        EXPECT_EQ(mapping.description, c.description);
        EXPECT_EQ(mapping.amount, c.amount);
        EXPECT_EQ(mapping.hasHeader, c.hasHeader);
        EXPECT_FALSE(mapping.chargesPositive);
    }
    // A header further down than the rows searched is not found.
    std::vector<std::vector<std::string>> rows(25, std::vector<std::string>{"Exported by the bank"});
    // The 25 filler rows put this header at index 25.
    rows.push_back({"Date", "Description", "Amount"});
    rows.push_back({"2024-01-05", "Coffee", "-4.50"});
    EXPECT_FALSE(guessedMapping(rows).hasHeader);
}

// A day order belongs to the date column it was known for: another column is read by its own dates,
// and the order known before holds only when the same change turned it.
TEST(BankColumnGuess, AnotherDateColumnTakesTheDayOrderOfItsOwnDates) {
    // Booking days that read either way, value days written month first, and others either way.
    const BankRows rows = BankCSV::rows("Booking date,Value date,Entry date,Description,Amount\n"
                                        "03/04/2024,04/13/2024,05/06/2024,Rent,-900.00\n"
                                        "05/04/2024,05/14/2024,06/07/2024,Gym,-30.00\n");
    // The arguments are the date, description and amount columns, here Booking date, Description
    // and Amount.
    BankCSVMapping before = BankCSV::columns(0, 3, 4);
    before.dayFirst = true;
    before.dayOrderKnown = true;
    const struct {
        const char* change;
        std::int64_t date;
        bool dayFirst;
        bool expectDayFirst, expectKnown;
    } cases[] = {
        {"the same column keeps its order", 0, true, true, true},
        {"a column whose dates settle it takes theirs", 1, true, false, false},
        {"a column whose dates read either way leaves it to be asked", 2, true, true, false},
        {"an order turned with the column holds", 2, false, false, true},
    };
    // Every case starts from the same known day-first mapping and changes only the date column or
    // the order. Value dates hold 04/13, where 13 cannot be a month, so that column turns to month
    // first; 05/06 and 06/07 in Entry date settle nothing.
    for (const auto& c : cases) {
        BankCSVMapping after = before;
        after.date = c.date;
        after.dayFirst = c.dayFirst;
        const BankCSVMapping read = withColumnsChanged(rows, before, after);
        EXPECT_EQ(read.dayFirst, c.expectDayFirst) << c.change;
        EXPECT_EQ(read.dayOrderKnown, c.expectKnown) << c.change;
        // The user has to be asked only when the dates read either way and the order is not known.
        // Column 0 is just as ambiguous but keeps its known order, so only the third case
        // qualifies.
        EXPECT_EQ(dayOrderOf(rows, read) == DayOrder::either && !read.dayOrderKnown, c.date == 2 && c.dayFirst)
            << c.change;
    }
}

TEST(BankColumnGuess, ConfirmedMappingsAreFoundAgainByTheirHeaderRow) {
    MemoryDefaults defaults;
    BankCSVMapping confirmed = BankCSV::columns(0, 2, 1);
    confirmed.chargesPositive = true;
    // The header cell "Amount " has a trailing space that the key must not keep, or the later
    // file, which writes it without one, would not find the mapping.
    rememberMapping(confirmed, {{"Date", "Amount ", "Payee"}, {"2024-01-05", "4.50", "Coffee"}}, defaults.memory());
    ASSERT_EQ(defaults.entries.count("bankCSVColumns.Date,Amount,Payee"), 1u);

    const BankRows later = {{"Card export"}, {""}, {"Date", "Amount", "Payee"}, {"2024-02-01", "9.00", "Tea"}};
    const auto found = rememberedMapping(later, defaults.memory());
    ASSERT_TRUE(found);
    // The header row comes from the file being read, not from the one remembered: the mapping was
    // confirmed with its header on the first row and is found here at index 2, below the title
    // lines.
    EXPECT_EQ(found->headerRow, 2);
    EXPECT_TRUE(found->chargesPositive);
    EXPECT_EQ(found->description, 2);
    EXPECT_EQ(rememberedMapping({{"Date", "Amount", "Payee"}}, defaults.memory())->headerRow, std::nullopt);

    // Stored data that does not decode counts as none.
    defaults.entries["bankCSVColumns.Date,Amount,Payee"] = "{\"date\": \"zero\"}";
    // The date is a word where a column number belongs, so the entry exists but gives no mapping.
    EXPECT_FALSE(rememberedMapping(later, defaults.memory()));
}

TEST(BankColumnGuess, OnlyMappingsWithAHeaderRowThatExistsAreKept) {
    MemoryDefaults defaults;
    const BankRows rows = {{"a"}, {"b"}, {"c"}, {"Date", "Payee", "Amount"}};
    BankCSVMapping noHeader = BankCSV::columns(0, 1, 2);
    noHeader.hasHeader = false;
    rememberMapping(noHeader, rows, defaults.memory());
    BankCSVMapping beyond = BankCSV::columns(0, 1, 2);
    beyond.headerRow = 9;
    rememberMapping(beyond, rows, defaults.memory());
    // Checked before the valid mapping is stored, so that neither the headerless one nor the one
    // pointing at row 9 of four can hide behind its entry.
    EXPECT_TRUE(defaults.entries.empty());
    BankCSVMapping third = BankCSV::columns(0, 1, 2);
    // Index 3 is the last row, the highest that still exists.
    third.headerRow = 3;
    rememberMapping(third, rows, defaults.memory());
    EXPECT_EQ(defaults.entries.count("bankCSVColumns.Date,Payee,Amount"), 1u);
}

TEST(BankColumnGuess, TheAccountHoldingTheLinesOrMatchingThemIsSuggested) {
    const std::vector<BankLine> file = {line("2024-03-01", -450, "Coffee"), line("2024-03-02", -1200, "Books"),
                                        line("2024-03-03", 5000, "Refund")};
    // Accounts 9 and 4 each hold two of the lines (one of 4's with the sign turned); the lower id wins.
    const std::vector<BankImport> imports = {{1, 9, "2024-03-01", "Coffee", -450, {}},
                                             {2, 9, "2024-03-02", "Books", -1200, {}},
                                             {3, 4, "2024-03-01", "Coffee", 450, {}},
                                             {4, 4, "2024-03-03", "Refund", 5000, {}},
                                             {5, 2, "2024-03-09", "Other", -1, {}}};
    EXPECT_EQ(accountHoldingLines(file, imports, std::nullopt), (HeldLines{4, 2}));
    // The third argument leaves an account out: without 4, account 9 is next with its two lines.
    EXPECT_EQ(accountHoldingLines(file, imports, 4), (HeldLines{9, 2}));
    EXPECT_EQ(suggestedAccount(file, imports, {}), 4);

    // Statement lines of a card match the file's lines once their sign is turned, a day apart.
    const std::map<std::int64_t, std::vector<BankLine>> statements = {
        {7, {line("2024-03-02", 450), line("2024-03-03", 1200)}}, {3, {line("2024-03-01", -450)}}};
    // Account 7 pairs twice with turned signs, 450 on 2 March with -450 on 1 March and 1200 with
    // -1200 likewise, which outweighs account 3's single exact match.
    EXPECT_EQ(suggestedAccount(file, {}, statements), 7);
    EXPECT_EQ(suggestedAccount(file, {}, {}), std::nullopt);
    // The amount is the same but the days are 50 apart, so no account is suggested.
    EXPECT_EQ(suggestedAccount(file, {}, {{5, {line("2024-04-20", -450)}}}), std::nullopt);
}

TEST(BankColumnGuess, LeavingOutLinesFarFromTheFileChangesNoStatus) {
    const std::vector<BankLine> file = {line("2024-03-10", -450, "Coffee"), line("2024-03-12", 1200, "Books"),
                                        line("2024-03-20", -999, "Gym"), line("2024-03-25", -300, "Tea")};
    std::vector<BankImport> imports;
    std::int64_t id = 0;
    // The same amounts on far days, then a duplicate, a turned sign, a near day and one unreadable date.
    for (const char* day : {"2023-03-10", "2024-01-01", "2024-03-06", "2024-06-30"})
        for (std::int64_t cents : {-450, -1200, -999, -300}) imports.push_back({++id, 1, day, "Far", cents, {}});
    imports.push_back({++id, 1, "2024-03-10", "Coffee", -450, {}});
    imports.push_back({++id, 1, "2024-03-12", "Books", -1200, {}});
    imports.push_back({++id, 1, "2024-03-22", "Gym", -999, {}});
    imports.push_back({++id, 1, "someday", "Tea", -300, {}});
    const std::vector<BankImport> near = importsNear(file, imports);
    // Sixteen of the twenty imports lie on far days, the nearest of them four days before the
    // file's first line.
    EXPECT_EQ(near.size(), 4u);
    // Filtering may only save work: the statuses must equal those from the full list. The next
    // check pins them down, since two equally wrong lists would pass this one. Gym counts as a
    // duplicate two days off, while Tea stays new because its only counterpart has no readable
    // date.
    EXPECT_EQ(BankCSV::statuses(file, bankLinesOf(near), true), BankCSV::statuses(file, bankLinesOf(imports), true));
    EXPECT_EQ(BankCSV::statuses(file, bankLinesOf(near), true),
              (std::vector<BankCSV::Status>{BankCSV::Status::duplicate, BankCSV::Status::flipped,
                                            BankCSV::Status::duplicate, BankCSV::Status::new_}));
    EXPECT_TRUE(importsNear({}, imports).empty());
}

// Known lines decide first, whatever the card flag says: 1250 pairs with -1250 two days earlier
// only when turned, so charges look positive. Without known lines a card needs more positive
// amounts than negative ones, so three against two is enough and two against two is not. Other
// accounts stay as read even when every amount is positive.
TEST(BankColumnGuess, ChargesLookPositiveByTheKnownLinesElseForACardByMostAmounts) {
    const std::vector<BankLine> known = {line("2024-03-01", -1250)};
    EXPECT_TRUE(chargesLookPositive({line("2024-03-03", 1250)}, known, false));
    EXPECT_FALSE(chargesLookPositive({line("2024-03-03", -1250)}, known, true));
    EXPECT_FALSE(chargesLookPositive({line("2024-03-09", 1250)}, known, true)); // a tie at no pairs
    const auto amounts = [](std::vector<std::int64_t> cents) {
        std::vector<BankLine> lines;
        for (std::int64_t c : cents) lines.push_back(line("2024-03-01", c));
        return lines;
    };
    EXPECT_TRUE(chargesLookPositive(amounts({100, 200, 300, -5, -6}), {}, true));
    EXPECT_FALSE(chargesLookPositive(amounts({100, 200, -5, -6}), {}, true));
    EXPECT_FALSE(chargesLookPositive(amounts({100, 200, 300}), {}, false));
}

} // namespace
} // namespace qor::test
