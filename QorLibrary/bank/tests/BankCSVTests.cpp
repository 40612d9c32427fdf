/*
 * Checks how a bank's exported text becomes dated, signed amounts in minor units: reading amounts
 * and currencies, splitting rows, guessing columns from header words, and naming why a row was
 * refused or set aside. Most tests loop over a table of cases and add the case's text to the
 * failure message. The parsing tests get a mapping from detect() or columns(), adjust its fields,
 * and pass it to parse(), line() or problem(). The home currency's cached code outlives a single
 * call, so tests that set it do so through a guard object that clears it again.
 */
#include "bank/BankCSV.h"
#include "base/HomeCurrency.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

// Sets the cached home currency for one test and clears it when the scope ends, also when an
// ASSERT returns early. It must be a named variable, as a temporary would be gone after its own
// statement. It clears the code and does not restore an earlier one, so two of them should not be
// nested.
struct HomeCurrencyIs {
    explicit HomeCurrencyIs(const std::string& code) { HomeCurrency::setCachedCode(code); }
    ~HomeCurrencyIs() { HomeCurrency::setCachedCode(std::nullopt); }
};

// A lone dot before three digits is ambiguous with two decimals, so "1.234" reads as nothing,
// while the repeated dots of "1.234.567" can only group thousands and give 123456700. A lone comma
// before three digits does count as grouping: "1,234" gives 123400. With three decimals the dot is
// a decimal mark, and "1.234" gives 1234.
TEST(BankCSVAmounts, ReadTheDecimalMarkAndSignRules) {
    struct Case {
        const char* text;
        // Minor units in one whole unit: 100 for a currency with two decimals, 1000 for one with
        // three.
        std::int64_t minor;
        // Tips the reading of a lone comma when there are three decimals: "1,234" is 1234 with it
        // set and 1234000 without.
        bool semicolon;
        // None means the text must be refused, which is different from an amount of zero.
        std::optional<std::int64_t> cents;
    };
    // The edges to keep: brackets and a minus cancel out, so "(-5.00)" is 500; thirteen digits
    // before the decimal mark still read and fourteen do not; digits of other scripts are refused.
    // A currency code counts only in capitals here, so "usd 12.50" is refused although "USD 12.50"
    // reads.
    const Case cases[] = {
        {"-1,234.56", 100, false, -123456},
        {"(45.00)", 100, false, -4500},
        {"45.00-", 100, false, -4500},
        {"1.234,56", 100, false, 123456},
        {"12,5", 100, false, 1250},
        {"1,234", 100, false, 123400},
        {"1.234.567", 100, false, 123456700},
        {"$12.50", 100, false, 1250},
        {"USD 12.50", 100, false, 1250},
        {"12.50 EUR", 100, false, 1250},
        {"1.234", 100, false, std::nullopt},
        {"", 100, false, std::nullopt},
        {"1 234,50", 100, true, 123450},
        {"1'234.50", 100, false, 123450},
        {"1’234.50", 100, false, 123450},
        {"1.234", 1000, false, 1234},
        {"1,234", 1000, false, 1234000},
        {"1,234", 1000, true, 1234},
        {"(-5.00)", 100, false, 500},
        {"12.345", 100, false, std::nullopt},
        {"12345678901234", 100, false, std::nullopt},
        {"1234567890123", 100, false, 123456789012300},
        {"usd 12.50", 100, false, std::nullopt},
        {"12EUR€", 100, false, 1200},
        {"€ 1.234,56", 100, true, 123456},
        {"-", 100, false, std::nullopt},
        {"12.5.1", 100, false, std::nullopt},
        {"+7", 100, false, 700},
        {"１２", 100, false, std::nullopt},
        {"\u0661\u0662", 100, false, std::nullopt},
        {"9,999,999,999,999.99", 100, false, 999'999'999'999'999},
        {"(9999999999999.99)", 100, false, -999'999'999'999'999},
        {"9999999999999.999", 1000, false, 9'999'999'999'999'999},
        {"-9.999.999.999.999,999", 1000, true, -9'999'999'999'999'999},
        {"99999999999999999999", 100, false, std::nullopt},
        {"0.12345678901234567890", 100, false, std::nullopt},
        // Currency signs of other scripts go as "$" does, with the direction marks beside them.
        {"\u200F-45.50 \u0631.\u0633\u200F", 100, false, -4550},
        {"\u200F\u20AA -89.90", 100, false, -8990},
        {"-45,99 z\u0142", 100, true, -4599},
        {"1 250,00 K\u010D", 100, true, 125000},
        {"\u0440\u0443\u0431. 100", 100, false, 10000},
        {"12.50 kr", 100, false, 1250},
        {"45.00 CR", 100, false, std::nullopt}, // a credit mark is no currency
        {"245,50 TL", 100, true, 24550},
        {"-1 250,00 RUR", 100, true, -125000},
    };
    for (const Case& c : cases) EXPECT_EQ(BankCSV::parseCents(c.text, c.minor, c.semicolon), c.cents) << c.text;
}

TEST(BankCSVAmounts, CurrencyOfCellsAndRows) {
    EXPECT_EQ(BankCSV::currency("€12"), "EUR");
    EXPECT_EQ(BankCSV::currency("us$ 5"), "USD");
    EXPECT_EQ(BankCSV::currency("12.50 gbp"), "GBP");
    // Several currencies use this sign, so it names none, although parseCents() accepts it beside
    // an amount.
    EXPECT_EQ(BankCSV::currency("$5"), std::nullopt);
    EXPECT_EQ(BankCSV::currency("12"), std::nullopt);
    EXPECT_EQ(BankCSV::currency("-45.50 \u0631.\u0633"), "SAR");
    EXPECT_EQ(BankCSV::currency("\u200F12 z\u0142"), "PLN");
    EXPECT_EQ(BankCSV::currency("\u20B8500"), "KZT");
    EXPECT_EQ(BankCSV::currency("100 kr"), std::nullopt); // the crowns of several countries
    BankCSVMapping mapping = BankCSV::columns(0, 1, 2);
    mapping.currency = 3;
    // The currency column is asked first, trimmed and in either case, so " eur " wins over the
    // pound sign in the amount cell.
    EXPECT_EQ(BankCSV::rowCurrency({"2024-01-01", "x", "£3", " eur "}, mapping), "EUR");
    // "euro" is no currency code, so the sign in the amount cell decides.
    EXPECT_EQ(BankCSV::rowCurrency({"2024-01-01", "x", "£3", "euro"}, mapping), "GBP");
    // The row ends before its amount and currency cells; missing cells must read as no currency.
    EXPECT_EQ(BankCSV::rowCurrency({"2024-01-01", "x"}, mapping), std::nullopt);
    // Codes banks write for a currency besides its own read as that currency.
    EXPECT_EQ(BankCSV::rowCurrency({"2024-01-01", "x", "-1 250,00", "RUR"}, mapping), "RUB");
    EXPECT_EQ(BankCSV::rowCurrency({"2024-01-01", "x", "88.00", "rmb"}, mapping), "CNY");
    // The other codes are also understood when they stand beside the amount, not only in a column
    // of their own.
    EXPECT_EQ(BankCSV::currency("-1 250,00 RUR"), "RUB");
    EXPECT_EQ(BankCSV::currency("245,50 TL"), "TRY");
    EXPECT_EQ(BankCSV::currency("12,00 YTL"), "TRY");
    EXPECT_EQ(BankCSV::currency("12.00 LTL"), "LTL"); // a withdrawn currency is its own, not another's
}

TEST(BankCSVRows, QuotesDelimitersAndLineBreaks) {
    // One text for many rules. The byte order mark is dropped, a doubled quote inside quotes
    // becomes one, and a quoted line break stays in its cell. A quote after the start of a cell is
    // plain text, so x"y" keeps its quotes, while text after a closing quote is joined on: "ab"cd
    // gives abcd. A blank line is a row of one empty cell, and the last line break opens no
    // further row.
    EXPECT_EQ(BankCSV::rows("\xEF\xBB\xBF"
                            "a,\"1,234.56\",\"say \"\"hi\"\"\"\r\n"
                            "\"two\nlines\",x\"y\",\"ab\"cd\r\n\r\n"
                            "é́,z\n"),
              (std::vector<std::vector<std::string>>{
                  {"a", "1,234.56", "say \"hi\""}, {"two\nlines", "x\"y\"", "abcd"}, {""}, {"é́", "z"}}));
    // The first line decides: its two semicolons beat its one comma, though the second line has
    // four commas.
    EXPECT_EQ(BankCSV::delimiter("a;b;c,d\n1,2,3,4,5"), ";");
    // One of each is a tie, which goes to the comma.
    EXPECT_EQ(BankCSV::delimiter("a;b,c\n"), ",");
    // The Unicode line separator ends a row as well, and a tab stays in its cell when the
    // semicolon is the separator.
    EXPECT_EQ(BankCSV::rows("a\tb;c\u2028d;e"), (std::vector<std::vector<std::string>>{{"a\tb", "c"}, {"d", "e"}}));
    EXPECT_TRUE(BankCSV::rows("").empty());
    // The commas in the description and in the amount must not split a file separated by tabs.
    const std::string tabs = "Date\tDescription\tAmount\n2024-03-14\tRENT, MARCH\t-1,250.00\n";
    EXPECT_EQ(BankCSV::delimiter(tabs), "\t");
    EXPECT_EQ(BankCSV::rows(tabs)[1], (std::vector<std::string>{"2024-03-14", "RENT, MARCH", "-1,250.00"}));
    BankCSVMapping chosen = BankCSV::columns(0, 1, 2);
    // A separator set in the mapping beats the guess, even where it occurs nowhere in the text.
    chosen.delimiter = ";";
    EXPECT_EQ(BankCSV::delimiter(tabs, chosen), ";");
}

// A row of a million separators would cost the column guesses hundreds of bytes a column: the
// split stops at the first row past the limit, and says which row it was.
TEST(BankCSVRows, ARowOfMoreColumnsThanAnExportHasIsRefusedByItsNumber) {
    // A row of count empty cells takes count - 1 separators: three cells are ",," and a line
    // break.
    const auto cells = [](std::size_t count, char separator) { return std::string(count - 1, separator) + "\n"; };
    const std::string header = "Date,Description,Amount\n";
    struct Case {
        std::string what, text;
        std::optional<std::string> delimiter;
        // Counted from 1, with the header as row 1.
        std::optional<std::size_t> refusedRow; // none: every row reads, the last of lastCells cells
        std::size_t lastCells = 0;
    };
    // The limit itself passes and one cell more does not. The 5000 commas in quotes are text, so
    // that row has three cells. With ";" chosen, the lines with commas are single cells and the
    // wide row is the third. The last case has no final line break, so the limit has to hold at
    // the end of the text too.
    const std::vector<Case> cases{
        {"as many as may be", header + cells(BankCSV::maxColumns, ','), std::nullopt, std::nullopt,
         BankCSV::maxColumns},
        {"one more", header + cells(BankCSV::maxColumns + 1, ','), std::nullopt, 2},
        {"a million", header + "2024-01-01,x,1.00" + std::string(1'000'000, ',') + "\n", std::nullopt, 2},
        {"the header itself", cells(BankCSV::maxColumns + 1, ',') + "2024-01-01,x,1.00\n", std::nullopt, 1},
        {"separators in quotes", header + "2024-01-01,\"" + std::string(5000, ',') + "\",1.00\n", std::nullopt,
         std::nullopt, 3},
        {"at the separator chosen", header + "a,b\n" + cells(BankCSV::maxColumns + 1, ';'), ";", 3},
        {"no line end after it", header + std::string(BankCSV::maxColumns, '\t'), "\t", 2},
    };
    for (const Case& c : cases) {
        try {
            const auto rows = BankCSV::rows(c.text, c.delimiter);
            // Reached only when nothing was thrown, so a case that expects a refusal fails here.
            EXPECT_FALSE(c.refusedRow) << c.what << " read " << rows.size() << " rows";
            EXPECT_EQ(rows.back().size(), c.lastCells) << c.what;
        } catch (const BankCSV::RowTooWide& refused) {
            // An ASSERT, because the lines below read the expected row number, which a case that
            // should have passed does not have.
            ASSERT_TRUE(c.refusedRow) << c.what << ": " << refused.what();
            // The limit is written out here while the cases take it from maxColumns, so a new
            // limit that shows in the message has to be changed in this text too.
            EXPECT_EQ(std::string(refused.what()),
                      "Row " + std::to_string(*c.refusedRow) +
                          " of this file splits into more than 1000 columns, far more than a bank or card export "
                          "has. Choose the CSV file of one account's statement.")
                << c.what;
        }
    }
    // The header of a file that cannot be read is none, never a failure.
    EXPECT_EQ(BankCSV::columns(0, 1, 2).headerRowIn(header + cells(BankCSV::maxColumns + 1, ',')), std::nullopt);
}

// A row costs some seventy bytes however little it holds: 256 MB of line breaks took 20 GB. A
// file of as many rows as may be reads, one of a row more is refused.
TEST(BankCSVRows, AFileOfMoreRowsThanAnExportHasIsRefused) {
    // Each line break ends one empty row and nothing follows the last, so the count of breaks is
    // the count of rows.
    EXPECT_EQ(BankCSV::rows(std::string(BankCSV::maxRows, '\n')).size(), BankCSV::maxRows);
    try {
        // The header is a row as well, which brings this text to exactly one row over the limit.
        const auto rows = BankCSV::rows("Date,Description,Amount\n" + std::string(BankCSV::maxRows, '\n'));
        ADD_FAILURE() << "read " << rows.size() << " rows";
    } catch (const BankCSV::FileTooLong& refused) {
        EXPECT_EQ(std::string(refused.what()), "This file has more than 4000000 rows, far more than a bank or card "
                                               "export has. Choose the CSV file of one account's statement.");
    }
}

TEST(BankCSVMappings, DetectHeaders) {
    const auto plain = BankCSV::detect({"Date", "Description", "Amount"});
    ASSERT_TRUE(plain);
    // columns() takes the positions of date, description and amount, counted from 0.
    EXPECT_EQ(*plain, BankCSV::columns(0, 1, 2));
    const auto split = BankCSV::detect({"Transaction Date", "Payee", "Paid out", "Paid in"});
    ASSERT_TRUE(split);
    // With no single amount column the third argument is empty, and the next two are the positions
    // of money out and money in.
    EXPECT_EQ(*split, BankCSV::columns(0, 1, std::nullopt, 2, 3));
    // A header cell that names both ways is a direction column and must not be taken for a debit
    // column.
    const auto direction = BankCSV::detect({"Date", "Details", "Debit/Credit", "Amount"});
    ASSERT_TRUE(direction);
    EXPECT_EQ(direction->amount, 3);
    EXPECT_EQ(direction->direction, 2);
    EXPECT_FALSE(direction->debit);
    // A file can have a single amount column and a debit and credit pair; the single amount is the
    // one to be found.
    const auto exact = BankCSV::detect({"Date", "Memo", "Debit", "Credit", "Amount", "Currency"});
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->amount, 4);
    EXPECT_EQ(exact->currency, 5);
    // The money's own day before a statement's, net before the amount, outflow and inflow as a pair.
    EXPECT_EQ(BankCSV::detect({"Statement Date", "Transaction Date", "Description", "Amount"})->date, 1);
    EXPECT_EQ(BankCSV::detect({"Date", "Name", "Gross", "Fee", "Net"})->amount, 4);
    EXPECT_EQ(*BankCSV::detect({"Date", "Payee", "Outflow", "Inflow"}), BankCSV::columns(0, 1, std::nullopt, 2, 3));
    // Two-word header words only match a whole cell, so these columns name no money.
    EXPECT_FALSE(BankCSV::detect({"Date", "Name", "Money Out (GBP)", "Money In (GBP)"}));
    // A description without money is not enough, and neither is a direction with no amount for it
    // to sign. The last row is data and must not pass for a header.
    EXPECT_FALSE(BankCSV::detect({"Date", "Description"}));
    EXPECT_FALSE(BankCSV::detect({"Date", "Description", "Debit/Credit"}));
    EXPECT_FALSE(BankCSV::detect({"2024-01-01", "Coffee", "-4.50"}));
}

// The booking or transaction day has to win over the value date wherever it stands: "Data valuta"
// comes first in its header, yet the date is column 1. The same word can mean two things, as in
// the header with both "Valutadag", a day, and "Valuta", the currency.
TEST(BankCSVMappings, HeaderWordsOfTheLanguagesBanksWrite) {
    const struct {
        std::vector<std::string> header;
        // Positions count from 0; an empty pair of braces stands for a column that must not be
        // found.
        std::int64_t date, description;
        std::optional<std::int64_t> amount, debit, credit, direction, balance, currency;
    } cases[] = {
        {{"Boekdatum", "Omschrijving", "Af Bij", "Bedrag (EUR)", "Saldo na mutatie"}, 0, 1, 3, {}, {}, 2, 4, {}},
        {{"Buchungstag", "Valutadatum", "Empf\u00E4nger", "Soll", "Haben", "W\u00E4hrung"}, 0, 2, {}, 3, 4, {}, {}, 5},
        {{"Date de valeur", "Date op\u00E9ration", "Libell\u00E9", "D\u00E9bit", "Cr\u00E9dit", "Solde"},
         1,
         2,
         {},
         3,
         4,
         {},
         5,
         {}},
        {{"Data valuta", "Data contabile", "Descrizione", "Dare", "Avere", "Divisa"}, 1, 2, {}, 3, 4, {}, {}, 5},
        {{"Fecha valor", "Fecha operaci\u00F3n", "Concepto", "Importe", "Saldo", "Divisa"}, 1, 2, 3, {}, {}, {}, 4, 5},
        {{"Data valor", "Data movimento", "Descri\u00E7\u00E3o", "D\u00E9bito", "Cr\u00E9dito", "Moeda"},
         1,
         2,
         {},
         3,
         4,
         {},
         {},
         5},
        {{"Bokf\u00F6ringsdag", "Valutadag", "Text", "Belopp", "Saldo", "Valuta"}, 0, 2, 3, {}, {}, {}, 4, 5},
        {{"Bogf\u00F8ringsdato", "Tekst", "Bel\u00F8b", "Saldo", "Valuta"}, 0, 1, 2, {}, {}, {}, 3, 4},
        {{"Kirjausp\u00E4iv\u00E4", "Arvop\u00E4iv\u00E4", "Saaja/Maksaja", "M\u00E4\u00E4r\u00E4", "Valuutta"},
         0,
         2,
         3,
         {},
         {},
         {},
         {},
         4},
        {{"Data", "Paskirtis", "Suma", "D/K", "Valiuta"}, 0, 1, 2, {}, {}, 3, {}, 4},
        {{"Datums", "Apraksts", "Debets", "Kred\u012Bts", "Atlikums", "Val\u016Bta"}, 0, 1, {}, 2, 3, {}, 4, 5},
        {{"Kuup\u00E4ev", "Selgitus", "Summa", "Deebet/Kreedit", "Valuuta"}, 0, 1, 2, {}, {}, 3, {}, 4},
        // A purchase's original currency is no currency of the account's.
        {{"Date", "Description", "Amount", "Original currency"}, 0, 1, 2, {}, {}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header.front());
        const auto mapping = BankCSV::detect(c.header);
        // An ASSERT, since the mapping is read right below; a header that is not recognised ends
        // the test and leaves the later ones unchecked.
        ASSERT_TRUE(mapping);
        EXPECT_EQ(mapping->date, c.date);
        EXPECT_EQ(mapping->description, c.description);
        EXPECT_EQ(mapping->amount, c.amount);
        // The pair is compared only where no amount column is expected, so a case with an amount
        // says nothing about debit and credit.
        if (!c.amount) {
            EXPECT_EQ(mapping->debit, c.debit);
            EXPECT_EQ(mapping->credit, c.credit);
        }
        EXPECT_EQ(mapping->direction, c.direction);
        EXPECT_EQ(mapping->balance, c.balance);
        EXPECT_EQ(mapping->currency, c.currency);
    }
}

TEST(BankCSVWords, DirectionsSummariesAndStatusesInTheLanguagesBanksWrite) {
    using BankWords::Direction;
    // Case, accents and spaces around the word do not matter, and single letters count as well. A
    // word that names neither way, and an empty cell, must give none and not a default.
    const struct {
        const char* cell;
        std::optional<Direction> way;
    } directions[] = {
        {"Af", Direction::out},
        {"Bij", Direction::in},
        {"S", Direction::out},
        {"H", Direction::in},
        {"D\u00E9bit", Direction::out},
        {"Avere", Direction::in},
        {" cargo ", Direction::out},
        {"Abono", Direction::in},
        {"D\u00E9bito", Direction::out},
        {"Kred\u012Bts", Direction::in},
        {"K", Direction::in},
        {"Uttag", Direction::out},
        {"Transfer", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& d : directions) EXPECT_EQ(BankWords::direction(d.cell), d.way) << d.cell;
    using BankWords::Summary;
    // A phrase still counts with a date behind it, as in "Saldo iniziale al 01/03/2024". Single
    // words match as words and not as beginnings, so "Totalmente nuovo" is no total.
    const struct {
        const char* cell;
        std::optional<Summary> kind;
        // Compared only when a kind is found; for the other cases the value here has no effect.
        bool bare;
    } summaries[] = {
        {"Opening balance", Summary::opening, false},
        {"Saldo iniziale al 01/03/2024", Summary::opening, false},
        {"Ing\u00E5ende saldo", Summary::opening, false},
        {"L\u00F5ppsaldo", Summary::closing, false},
        {"Summe Soll", Summary::moneyOut, false},
        {"Kred\u012Bta apgroz\u012Bjums", Summary::moneyIn, false},
        {"Totale", Summary::total, true},
        {"Saldo", Summary::balance, true},
        {"Saldos", std::nullopt, false},
        {"TOTAL ERG STAZIONE", Summary::total, true}, // bare: only on a row without a date
        {"Totalmente nuovo", std::nullopt, false},
        {"Coffee", std::nullopt, false},
    };
    for (const auto& s : summaries) {
        const auto word = BankWords::summary(s.cell);
        EXPECT_EQ(word ? std::optional<Summary>(word->kind) : std::nullopt, s.kind) << s.cell;
        if (word) {
            EXPECT_EQ(word->bare, s.bare) << s.cell;
        }
    }
    for (const char* pending : {"Pending", "Vorgemerkt", "en attente", "In sospeso", "V\u00E4ntande", "Ootel"})
        EXPECT_TRUE(BankWords::notBooked(pending)) << pending;
    // An empty status cell must not hold a line back, and neither must a word for a booked one.
    for (const char* booked : {"Booked", "Gebucht", "Completed", ""}) EXPECT_FALSE(BankWords::notBooked(booked));
}

// The plain fields must all be present and of the right type. Optional ones may be left out or
// null, but a wrong type throws even there.
TEST(BankCSVMappings, JsonFormIsStrictAboutThePlainFields) {
    BankCSVMapping mapping = BankCSV::columns(0, 2, 3);
    mapping.dayFirst = true;
    const nlohmann::json json = toJson(mapping);
    // Compared as parsed values, so the order of the keys does not matter here.
    EXPECT_EQ(json,
              nlohmann::json::parse(
                  R"({"date":0,"description":2,"amount":3,"hasHeader":true,"chargesPositive":false,"dayFirst":true})"));
    EXPECT_EQ(bankCSVMappingFromJson(json), mapping);
    // A null column reads the same as one left out.
    EXPECT_EQ(
        bankCSVMappingFromJson(
            nlohmann::json::parse(
                R"({"date":0,"description":1,"debit":null,"hasHeader":false,"chargesPositive":true,"dayFirst":false})"))
            .debit,
        std::nullopt);
    // The day order is missing, and that must throw and not fall back on a default.
    EXPECT_ANY_THROW(bankCSVMappingFromJson(
        nlohmann::json::parse(R"({"date":0,"description":1,"hasHeader":true,"chargesPositive":false})")));
    // A column position written as text is refused and not converted.
    EXPECT_ANY_THROW(bankCSVMappingFromJson(nlohmann::json::parse(
        R"({"date":"0","description":1,"hasHeader":true,"chargesPositive":false,"dayFirst":false})")));
    // The separator, the date pattern and a known day order are written only when set.
    BankCSVMapping read = mapping;
    read.delimiter = "\t";
    read.datePattern = "dd/yyyy/MM";
    read.dayOrderKnown = true;
    read.datePatternTyped = true;
    // Comparing the dumped text also fixes the order of the keys, so a field written in another
    // place breaks this check.
    EXPECT_EQ(toJson(read).dump(),
              R"({"date":0,"description":2,"amount":3,"hasHeader":true,"chargesPositive":false,)"
              R"("dayFirst":true,"delimiter":"\t","datePattern":"dd/yyyy/MM","datePatternTyped":true,)"
              R"("dayOrderKnown":true})");
    EXPECT_EQ(bankCSVMappingFromJson(toJson(read)), read);
    EXPECT_ANY_THROW(bankCSVMappingFromJson(nlohmann::json::parse(
        R"({"date":0,"description":1,"hasHeader":true,"chargesPositive":false,"dayFirst":false,"datePattern":7})")));
    // So are the balance, status and record-type columns and what a person chose of directions and types.
    BankCSVMapping directed = mapping;
    directed.direction = 4;
    directed.debitValue = "Afschrijving";
    directed.creditValue = "Bijschrijving";
    directed.balance = 5;
    directed.status = 6;
    directed.amountsInMinorUnits = true;
    directed.recordType = 7;
    directed.lineRecordType = 22;
    directed.recordTypeChosen = true;
    EXPECT_EQ(toJson(directed).dump(),
              R"({"date":0,"description":2,"amount":3,"direction":4,"hasHeader":true,"chargesPositive":false,)"
              R"("dayFirst":true,"balance":5,"status":6,"recordType":7,"lineRecordType":22,"recordTypeChosen":true,)"
              R"("amountsInMinorUnits":true,"debitValue":"Afschrijving","creditValue":"Bijschrijving"})");
    // Reading the text back shows that each of these fields is read as well as written; one
    // forgotten on the way in would leave the two mappings unequal.
    EXPECT_EQ(bankCSVMappingFromJson(toJson(directed)), directed);
    // And the fee column with the way it is written; a mapping kept before without them reads no fee.
    BankCSVMapping charged = mapping;
    charged.fee = 4;
    charged.feeTakenOff = true;
    EXPECT_EQ(toJson(charged).dump(),
              R"({"date":0,"description":2,"amount":3,"hasHeader":true,"chargesPositive":false,)"
              R"("dayFirst":true,"fee":4,"feeTakenOff":true})");
    EXPECT_EQ(bankCSVMappingFromJson(toJson(charged)), charged);
    EXPECT_EQ(bankCSVMappingFromJson(json), mapping);
    EXPECT_ANY_THROW(bankCSVMappingFromJson(nlohmann::json::parse(
        R"({"date":0,"description":1,"hasHeader":true,"chargesPositive":false,"dayFirst":false,"fee":"4"})")));
    // And which way the rows run, where the person said; kept only when known.
    BankCSVMapping ordered = mapping;
    // Not set and false are different states here: false is a known order and is written, while
    // the mappings above leave the key out.
    ordered.newestFirst = false;
    EXPECT_EQ(toJson(ordered).dump(),
              R"({"date":0,"description":2,"amount":3,"hasHeader":true,"chargesPositive":false,)"
              R"("dayFirst":true,"newestFirst":false})");
    EXPECT_EQ(bankCSVMappingFromJson(toJson(ordered)), ordered);
    // The number 1 does not pass for true.
    EXPECT_ANY_THROW(bankCSVMappingFromJson(nlohmann::json::parse(
        R"({"date":0,"description":1,"hasHeader":true,"chargesPositive":false,"dayFirst":false,"newestFirst":1})")));
}

TEST(BankCSVParsing, CommaFileWithRejectedSkippedAndZeroRows) {
    HomeCurrencyIs usd("USD");
    const std::string text = "Date,Description,Amount\n"
                             "2024-03-05,COFFEE   SHOP ,-4.50\n"
                             ",,\n"
                             "not a day,Bad,1.00\n"
                             "2024-03-06,Nothing,0.00\n"
                             "2024-03-07,,\"1,234.56\"\n"
                             "2024-03-08,Short\n";
    const BankCSVLines parsed = BankCSV::parse(text, *BankCSV::detect({"Date", "Description", "Amount"}), "USD");
    // Runs of spaces in a description shrink to one and its ends are trimmed; an empty description
    // gets a text of its own. The row of 1,234.56 is quoted in the file, so its comma groups
    // thousands and does not split the cell.
    EXPECT_EQ(parsed.lines, (std::vector<BankLine>{{"2024-03-05", "COFFEE SHOP", -450, std::nullopt},
                                                   {"2024-03-07", "No description", 123456, std::nullopt}}));
    // Rows count from 1 with the header as the first: row 4 has no readable day, and row 7 ends
    // before its amount. Row 3 holds nothing but separators and appears in none of the lists.
    EXPECT_EQ(parsed.rejected, (std::vector<std::int64_t>{4, 7}));
    EXPECT_TRUE(parsed.foreign.empty());
    // The row of 0.00 is no line, and is counted as one set aside.
    EXPECT_EQ(parsed.setAside, (std::map<std::int64_t, BankRowAside>{{5, BankRowAside::zero}}));
    // Runs parallel to the lines and gives the file row of each.
    EXPECT_EQ(parsed.lineRows, (std::vector<std::int64_t>{2, 6}));
}

TEST(BankCSVParsing, RealExportLayouts) {
    HomeCurrencyIs eur("EUR");
    // A semicolon export with an account title above the header, day-first dates and decimal commas.
    const std::string german = "Konto;DE12 3456;;\n"
                               "Date;Payee;Amount;Currency\n"
                               "05.03.2024;Bäckerei Müller;-4,50;EUR\n"
                               "06.03.2024;Gehalt;\"2.345,67\";eur\n"
                               "07.03.2024;Hotel London;-120,00;GBP\n";
    // The positions are placeholders; this mapping only carries the header's row to headerRowIn().
    // That row counts from 0, so 1 is the second line, below the account title.
    BankCSVMapping header = BankCSV::columns(0, 0, 0);
    header.headerRow = 1;
    BankCSVMapping mapping = *BankCSV::detect(*header.headerRowIn(german));
    // detect() sees only the header's cells, so the row has to be set again on the mapping it
    // returns.
    mapping.headerRow = 1;
    // Needed because 05.03.2024 is a real day either way round: 5 March with this set, 3 May
    // without.
    mapping.dayFirst = true;
    const BankCSVLines parsed = BankCSV::parse(german, mapping, "EUR");
    EXPECT_EQ(parsed.lines, (std::vector<BankLine>{{"2024-03-05", "Bäckerei Müller", -450, std::nullopt},
                                                   {"2024-03-06", "Gehalt", 234567, std::nullopt}}));
    // The hotel row is in another currency than the account, so it is listed by its file row, 5,
    // and is neither a line nor rejected. The "eur" in small letters still counts as the account's
    // own currency.
    EXPECT_EQ(parsed.foreign, (std::map<std::int64_t, std::string>{{5, "GBP"}}));

    // Separate money-out and money-in columns with quoted thousands.
    const std::string split = "Transaction Date;Payee;Paid out;Paid in\n"
                              "2024-03-05;Rent;\"1.200,00\";\n"
                              "2024-03-06;Salary;;\"3.000,00\"\n"
                              "2024-03-07;Refund;12,50-;\n";
    const BankCSVLines splitLines = BankCSV::parse(split, *BankCSV::detect(BankCSV::rows(split)[0]), "EUR");
    ASSERT_EQ(splitLines.lines.size(), 3u);
    // The column gives the sign: 1.200,00 under "Paid out" becomes -120000, and 3.000,00 under
    // "Paid in" stays positive.
    EXPECT_EQ(splitLines.lines[0].cents, -120000);
    EXPECT_EQ(splitLines.lines[1].cents, 300000);
    // The trailing minus in the money-out column does not turn the amount round a second time: it
    // stays money out.
    EXPECT_EQ(splitLines.lines[2].cents, -1250);

    // A direction column; US month-first dates; a card export with charges written positive.
    const std::string directed = "Date,Details,Debit/Credit,Amount\n"
                                 "03/05/2024,Deposit,CR,25.00\n"
                                 "03/06/24,Card,DR,-7.00\n"
                                 "03/07/2024,Odd,Transfer,5.00\n";
    const BankCSVLines directedLines = BankCSV::parse(directed, *BankCSV::detect(BankCSV::rows(directed)[0]), "EUR");
    // "DR" beside -7.00 makes one minus and not two, so the line is -700.
    EXPECT_EQ(directedLines.lines, (std::vector<BankLine>{{"2024-03-05", "Deposit", 2500, std::nullopt},
                                                          {"2024-03-06", "Card", -700, std::nullopt}}));
    // "Transfer" names neither way, so the row is refused and its amount is not taken with a
    // guessed sign.
    EXPECT_EQ(directedLines.rejected, std::vector<std::int64_t>{4});
    BankCSVMapping card = BankCSV::columns(0, 1, 2);
    // The file writes a charge of 12.00 without a sign; with this set it becomes -1200, money out.
    card.chargesPositive = true;
    EXPECT_EQ(BankCSV::parse("Date,Description,Amount\n2024-03-05,Shop,12.00\n", card, "EUR").lines[0].cents, -1200);
}

// Every printed form the day reader knows reaches the books through a bank file, not only numbers.
TEST(BankCSVParsing, ReadsEveryDateFormTheDayReaderKnows) {
    HomeCurrencyIs usd("USD");
    struct Case {
        const char* cell;
        bool dayFirst;
        const char* day;
    };
    // The day order matters only for forms that can be read both ways: "03/05/2026" with the month
    // first and "05/03/2026" with the day first are both 5 March, while "2026/3/5" is the same day
    // under either. A time does not shift the day: 23:30 at -08:00 is already 6 March in UTC, yet
    // the written day, 5 March, is kept.
    const Case cases[] = {
        {"2026-03-05", false, "2026-03-05"},
        {"2026/3/5", true, "2026-03-05"},
        {"20260305", true, "2026-03-05"},
        {"03/05/2026", false, "2026-03-05"},
        {"05/03/2026", true, "2026-03-05"},
        {"5.3.26", true, "2026-03-05"},
        {"3/5/26", false, "2026-03-05"},
        {"Mar 5, 2026", false, "2026-03-05"},
        {"March 5, 2026", false, "2026-03-05"},
        {"5 Mar 2026", true, "2026-03-05"},
        {"5-Mar-2026", false, "2026-03-05"},
        {"05-Mar-26", false, "2026-03-05"},
        {"Mar 5, 26", false, "2026-03-05"},
        {"5 Sept 2026", false, "2026-09-05"},
        {"Sept 5, 2026 at 10:00", false, "2026-09-05"},
        {"2026-03-05T23:30:00-08:00", false, "2026-03-05"},
        {"2026-03-05 23:30", false, "2026-03-05"},
        {"\xC2\xA0Mar 5, 2026 ", false, "2026-03-05"},
    };
    for (const Case& c : cases) {
        BankCSVMapping mapping = BankCSV::columns(0, 1, 2);
        mapping.dayFirst = c.dayFirst;
        // The cell is quoted because forms such as "Mar 5, 2026" contain the separator.
        const std::string text = std::string("Date,Description,Amount\n\"") + c.cell + "\",Coffee,-4.50\n";
        const BankCSVLines parsed = BankCSV::parse(text, mapping, "USD");
        // An ASSERT, as the next line reads the first element.
        ASSERT_EQ(parsed.lines.size(), 1u) << c.cell;
        EXPECT_EQ(parsed.lines[0].date, c.day) << c.cell;
        EXPECT_TRUE(parsed.rejected.empty()) << c.cell;
    }
}

TEST(BankCSVParsing, EachRejectedRowCarriesItsReason) {
    HomeCurrencyIs usd("USD");
    // The comma in "Mar 32, 2026" is not quoted, so that row splits into four cells and its amount
    // cell holds "Typo". Both cells are unreadable and the date is the problem reported, so the
    // date is judged before the amount.
    const std::string text = "Date,Description,Amount\n"
                             "Mar 32, 2026,Typo,-1.00\n"
                             ",No day,-1.00\n"
                             "2026-03-05,No money,\n"
                             "2026-03-05,Bad money,12.3.4\n"
                             "2026-03-05,Short\n";
    const BankCSVLines parsed = BankCSV::parse(text, BankCSV::columns(0, 1, 2), "USD");
    EXPECT_EQ(parsed.rejected, (std::vector<std::int64_t>{2, 3, 4, 5, 6}));
    // An amount cell that is empty (row 4) and one the row never reaches (row 6) give the same
    // reason, apart from a cell with text that is no amount (row 5).
    EXPECT_EQ(parsed.problems, (std::map<std::int64_t, BankRowProblem>{{2, BankRowProblem::date},
                                                                       {3, BankRowProblem::noDate},
                                                                       {4, BankRowProblem::noAmount},
                                                                       {5, BankRowProblem::amount},
                                                                       {6, BankRowProblem::noAmount}}));
    // With two money columns, both must be empty for the amount to count as missing; text that
    // cannot be read in either is a bad amount.
    BankCSVMapping split = BankCSV::columns(0, 1, std::nullopt, 2, 3);
    EXPECT_EQ(BankCSV::problem({"2026-03-05", "x", "", ""}, split, false), BankRowProblem::noAmount);
    EXPECT_EQ(BankCSV::problem({"2026-03-05", "x", "", "abc"}, split, false), BankRowProblem::amount);
    // The amount is the fourth cell here, as the direction stands before it.
    BankCSVMapping directed = BankCSV::columns(0, 1, 3);
    directed.direction = 2;
    EXPECT_EQ(BankCSV::problem({"2026-03-05", "x", "Transfer", "5.00"}, directed, false), BankRowProblem::direction);
    EXPECT_EQ(BankCSV::problem({"2026-03-05", "x", "CR", "5.00"}, directed, false), std::nullopt);
}

// A sign written on a line is read as written: a credit or debit marker in its amount or beside it,
// a "+" where other amounts carry no sign. Turning the file's amounts turns only the other lines.
TEST(BankCSVParsing, SignsWrittenOnALineAreReadAsWritten) {
    HomeCurrencyIs usd("USD");
    // The marker may stand before or after the amount, in either case, and with a dot. It
    // overrules a minus, so "-12.00 CR" is 1200. Letters that are no marker leave the cell unread,
    // and a cell without one reads as a plain amount.
    EXPECT_EQ(BankCSV::markedCents("45.10 DR", 100), -4510);
    EXPECT_EQ(BankCSV::markedCents("2,500.00CR", 100), 250000);
    EXPECT_EQ(BankCSV::markedCents("2,500.00 Cr.", 100), 250000);
    EXPECT_EQ(BankCSV::markedCents("CR 12.00", 100), 1200);
    EXPECT_EQ(BankCSV::markedCents("-12.00 CR", 100), 1200);
    EXPECT_EQ(BankCSV::markedCents("12.00 XR", 100), std::nullopt);
    EXPECT_EQ(BankCSV::markedCents("12.00", 100), 1200);
    const struct {
        const char* kind;
        std::string text;
        std::optional<std::int64_t> direction;
        std::vector<std::int64_t> cents; // with charges read as positive
        // True where the line's own mark settled the sign, so that turning the file's amounts
        // leaves it alone.
        std::vector<bool> written;
    } cases[] = {
        {"a plus beside unsigned amounts, and a marker in the cell",
         "Date,Description,Amount\n2024-03-05,Shop,12.00\n2024-03-06,Payment,+ 100.00\n2024-03-07,Refund,5.00 CR\n",
         std::nullopt,
         {-1200, 10000, 500},
         {false, true, true}},
        {"every amount signed: the plus is the file's way of writing money in, and is turned with the rest",
         "Date,Description,Amount\n2024-03-05,Shop,+12.00\n2024-03-06,Payment,-100.00\n",
         std::nullopt,
         {-1200, 10000},
         {false, false}},
        {"a column that marks the credits only",
         "Date,Description,Amount,\n2024-03-05,Shop,12.00,\n2024-03-06,Payment,100.00,CR\n",
         3,
         {-1200, 10000},
         {false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        BankCSVMapping mapping = BankCSV::columns(0, 1, 2);
        mapping.direction = c.direction;
        mapping.chargesPositive = true;
        // Charges are read as positive in all the cases, so 12.00 becomes -1200 and -100.00
        // becomes 10000, while "5.00 CR" stays 500.
        const BankCSVLines parsed = BankCSV::parse(c.text, mapping, "USD");
        std::vector<std::int64_t> cents;
        for (const BankLine& line : parsed.lines) cents.push_back(line.cents);
        EXPECT_EQ(cents, c.cents);
        // One entry for each line, in the same order as the lines.
        EXPECT_EQ(parsed.signWritten, c.written);
        EXPECT_TRUE(parsed.rejected.empty());
    }
}

// A fee beside the amount is in the line's money as the mapping says the file writes it; an empty
// fee cell is none, and one that reads as no amount leaves the row unread.
TEST(BankCSVParsing, AFeeIsAppliedToTheAmountAsTheFileWritesIt) {
    HomeCurrencyIs usd("USD");
    // With the fee taken off, it is subtracted from the signed amount: 100.00 less 3.20 is 9680,
    // and -50.00 less 1.00 is -5100. Otherwise it is added with its own sign: 100.00 and -3.20
    // also make 9680.
    const struct {
        std::vector<std::string> row;
        // A direction applies before the fee: 50.00 marked "D" is -50.00, and less 1.00 gives
        // -5100; the other order would give -4900. Where charges are positive, 50.00 and 1.00 are
        // both charges and end as -5100 together.
        bool takenOff, directed, chargesPositive;
        std::optional<std::int64_t> cents;
    } cases[] = {
        {{"2026-03-05", "Sale", "100.00", "-3.20"}, false, false, false, 9680},
        {{"2026-03-05", "Sale", "100.00", "3.20"}, true, false, false, 9680},
        {{"2026-03-05", "Refund", "-100.00", "-3.20"}, true, false, false, -9680}, // its fee given back
        {{"2026-03-05", "Cash", "-50.00", "1.00"}, true, false, false, -5100},
        {{"2026-03-05", "Sale", "100.00", ""}, true, false, false, 10000},
        {{"2026-03-05", "Sale", "100.00"}, true, false, false, 10000}, // a short row has no fee
        {{"2026-03-05", "Cash", "50.00", "1.00", "D"}, true, true, false, -5100},
        {{"2026-03-05", "Charge", "50.00", "1.00"}, false, false, true, -5100},
        {{"2026-03-05", "Sale", "100.00", "n/a"}, true, false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        BankCSVMapping mapping = BankCSV::columns(0, 1, 2);
        mapping.fee = 3;
        mapping.feeTakenOff = c.takenOff;
        mapping.chargesPositive = c.chargesPositive;
        // Only the directed case has a fifth cell to read.
        if (c.directed) mapping.direction = 4;
        const std::optional<BankLine> line = BankCSV::line(c.row, mapping, false);
        EXPECT_EQ(line ? std::optional(line->cents) : std::nullopt, c.cents) << c.row[1] << " " << c.row[2];
        // When line() gives nothing, problem() has to name a reason for the same row; an
        // unreadable fee counts as a bad amount.
        if (!c.cents) {
            EXPECT_EQ(BankCSV::problem(c.row, mapping, false), BankRowProblem::amount);
        }
    }
}

// A spreadsheet takes a cell that begins with "=" for a formula, so such text gets an apostrophe
// in front. An amount like -12.50 is left alone, since with an apostrophe it would no longer be a
// number.
TEST(BankCSVFields, GuardFormulasAndQuote) {
    EXPECT_EQ(BankCSV::csvField("-12.50"), "-12.50");
    EXPECT_EQ(BankCSV::csvField("$1,200"), "\"$1,200\"");
    EXPECT_EQ(BankCSV::csvField("=SUM(A1)"), "'=SUM(A1)");
    EXPECT_EQ(BankCSV::csvField("@cmd"), "'@cmd");
    // A comma, a quote or a line break puts the cell in quotes, with inner quotes doubled;
    // accented letters alone do not.
    EXPECT_EQ(BankCSV::csvField("a,b"), "\"a,b\"");
    EXPECT_EQ(BankCSV::csvField("say \"hi\"\n"), "\"say \"\"hi\"\"\n\"");
    EXPECT_EQ(BankCSV::csvField("Café"), "Café");
}

} // namespace
} // namespace qor
