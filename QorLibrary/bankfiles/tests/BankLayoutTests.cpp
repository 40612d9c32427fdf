// Exports laid out as banks, payment services and money apps write them, read through the sheet's
// path (the file's bytes decoded, its rows split, the columns guessed, then every row read). Each row
// is read right, or refused with its reason, or the sheet asks before anything is read: none is read
// wrong without a word.
#include <bankfiles/BankColumnGuess.h>
#include <bankfiles/BankFile.h>
#include <base/HomeCurrency.h>

#include "BankLinePrint.h"
#include "BankRowsCounted.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace qor::test {
namespace {

// What the sheet asks before it reads the rows, and how the person answers.
enum class Asks { nothing, dayOrder, dateColumn };

// One export and everything expected of it. The table below fills the fields by position, so a new
// field belongs at the end with a default; placed in the middle it would shift the values of the
// cases already written. The row numbers in refused and foreign count the file's lines from 1, the
// header among them: the 31/02/2024 row is the fourth line of its file and stands under 4.
struct Layout {
    const char* kind;
    // Bytes as they would lie on disk, not text. The French and German cases hold single-byte
    // letters, such as 0xE9, that are not valid UTF-8, so decoding is part of what they test.
    std::string bytes;
    // Used twice in the loop: as the cached home code before the columns are guessed, and as an
    // argument of the parse. A row in another currency is expected in foreign and not in lines,
    // like the EUR 120.00 payment when the home is USD.
    std::string home = "USD";
    Asks asks = Asks::nothing;
    // Stays empty where nothing is asked. Calling an empty std::function throws, so the loop tests
    // it before the call.
    std::function<void(BankCSVMapping&)> answer = {};
    // Kept in the order of the file, because whole vectors are compared: a line in the wrong place
    // fails just as a wrong amount does.
    std::vector<BankLine> lines = {};
    std::map<std::int64_t, BankRowProblem> refused = {};
    std::map<std::int64_t, std::string> foreign = {};
};

// The amount is a whole number of the currency's small units, negative for money out. With two
// decimals -45.10 is written -4510; the dinar case has three, so -12.250 is written -12250.
BankLine line(const char* date, const char* description, std::int64_t cents) {
    // The fourth member is left empty. PrintTo in BankLinePrint.h writes only the date, the
    // description and the cents, so two lines that differ in this member alone would look the same
    // in a failure message.
    return {date, description, cents, std::nullopt};
}

const auto dayFirst = [](BankCSVMapping& m) { m.dayFirst = true; };
// Sets false outright, so the case does not depend on which order the guess left in the mapping of
// a file it could not settle.
const auto monthFirst = [](BankCSVMapping& m) { m.dayFirst = false; };

// Several cases pair up to hold a rule from both sides. Where net is filled on every row it wins
// over gross, so 100.00 less a fee of 3.20 is expected as 9680; where net is filled on one row
// only, the amount column wins and the payout is 10000, not 9680. The created times sit near
// midnight UTC, 23:59 on 15 March and 00:05 on 18 March, so a shift of an hour either way would
// move one of them to another day.
std::vector<Layout> layouts() {
    return {
        {"a US checking export whose dates all read either way",
         "Details,Posting Date,Description,Amount,Type,Balance,Check or Slip #\r\n"
         "DEBIT,03/04/2024,\"SHELL OIL 57444\",-45.10,DEBIT_CARD,1954.90,,\r\n"
         "CREDIT,03/05/2024,\"PAYROLL ACME CORP\",2500.00,ACH_CREDIT,4454.90,,\r\n"
         "DEBIT,04/01/2024,\"CHECK 1042\",-120.00,CHECK_PAID,4334.90,1042,\r\n",
         "USD",
         Asks::dayOrder,
         monthFirst,
         {line("2024-03-04", "SHELL OIL 57444", -4510), line("2024-03-05", "PAYROLL ACME CORP", 250000),
          line("2024-04-01", "CHECK 1042", -12000)}},
        {"a UK current account, paid out and paid in, dates all read either way",
         "Date,Type,Description,Paid out,Paid in,Balance\n"
         "05/03/2024,DEB,TESCO STORES 3297,23.45,,1976.55\n"
         "06/03/2024,FPI,ACME LTD SALARY,,\"2,150.00\",4126.55\n"
         "11/03/2024,DD,THAMES WATER,33.34,,4093.21\n",
         "GBP",
         Asks::dayOrder,
         dayFirst,
         {line("2024-03-05", "TESCO STORES 3297", -2345), line("2024-03-06", "ACME LTD SALARY", 215000),
          line("2024-03-11", "THAMES WATER", -3334)}},
        {"a day above 12 settles the order, and an impossible day is refused",
         "Date,Description,Amount\n"
         "12/03/2024,CORNER CAFE,-3.80\n"
         "25/03/2024,RENT MARCH,-950.00\n"
         "31/02/2024,GHOST ROW,-1.00\n",
         "GBP",
         Asks::nothing,
         {},
         {line("2024-03-12", "CORNER CAFE", -380), line("2024-03-25", "RENT MARCH", -95000)},
         {{4, BankRowProblem::date}}},
        {"a statement's start date beside each transaction's own",
         "Statement Date,Transaction Date,Description,Amount\n"
         "01/03/2024,14/03/2024,AMAZON MKTPLACE,-19.99\n"
         "01/03/2024,15/03/2024,REFUND AMAZON,19.99\n"
         "01/03/2024,18/03/2024,UBER TRIP,-12.30\n",
         "GBP",
         Asks::nothing,
         {},
         {line("2024-03-14", "AMAZON MKTPLACE", -1999), line("2024-03-15", "REFUND AMAZON", 1999),
          line("2024-03-18", "UBER TRIP", -1230)}},
        {"a report date repeated on every row before the booking dates",
         "Report Date;Booking;Payee;Amount\n"
         "31.03.2024;04.03.2024;Albert Heijn 1234;-23,45\n"
         "31.03.2024;07.03.2024;Salaris Maart;2.150,00\n",
         "EUR",
         Asks::nothing,
         {},
         {line("2024-03-04", "Albert Heijn 1234", -2345), line("2024-03-07", "Salaris Maart", 215000)}},
        {"no header, a reference number between the date and the payee",
         "14/03/2024,000123456,TESCO STORES 3297,-23.45,1976.55\n"
         "15/03/2024,000123457,PRET A MANGER,-6.95,1969.60\n"
         "18/03/2024,000123458,ACME LTD SALARY,2150.00,4119.60\n",
         "GBP",
         Asks::nothing,
         {},
         {line("2024-03-14", "TESCO STORES 3297", -2345), line("2024-03-15", "PRET A MANGER", -695),
          line("2024-03-18", "ACME LTD SALARY", 215000)}},
        {"the account holder's name on every row beside the transaction text",
         "Date,Account Name,Transaction,Amount\n"
         "2024-03-14,J SMITH CURRENT,CARD PAYMENT TO WAITROSE,-41.20\n"
         "2024-03-15,J SMITH CURRENT,BANK GIRO CREDIT ACME,1200.00\n"
         "2024-03-18,J SMITH CURRENT,DIRECT DEBIT VODAFONE,-25.00\n",
         "GBP",
         Asks::nothing,
         {},
         {line("2024-03-14", "CARD PAYMENT TO WAITROSE", -4120), line("2024-03-15", "BANK GIRO CREDIT ACME", 120000),
          line("2024-03-18", "DIRECT DEBIT VODAFONE", -2500)}},
        {"a payment service's gross, fee and net, one row in another currency",
         "\"Date\",\"Time\",\"TimeZone\",\"Name\",\"Type\",\"Status\",\"Currency\",\"Gross\",\"Fee\",\"Net\","
         "\"Balance\"\n"
         "\"3/14/2024\",\"09:30:11\",\"PDT\",\"Blue Bottle Coffee\",\"Express Checkout Payment\",\"Completed\","
         "\"USD\",\"-4.50\",\"0.00\",\"-4.50\",\"95.50\"\n"
         "\"3/15/2024\",\"10:02:44\",\"PDT\",\"Jane Doe\",\"Payment Received\",\"Completed\",\"USD\",\"100.00\","
         "\"-3.20\",\"96.80\",\"192.30\"\n"
         "\"3/16/2024\",\"11:15:00\",\"PDT\",\"Hotel Lyon\",\"Express Checkout Payment\",\"Completed\",\"EUR\","
         "\"-120.00\",\"0.00\",\"-120.00\",\"0.00\"\n",
         "USD",
         Asks::nothing,
         {},
         {line("2024-03-14", "Blue Bottle Coffee", -450), line("2024-03-15", "Jane Doe", 9680)},
         {},
         {{4, "EUR"}}},
        {"a payments export with a time since 1970 in its created column",
         "id,created,description,amount,fee,net,currency\n"
         "txn_1Ox,1710408600,Order 1001,25.00,-1.03,23.97,usd\n"
         "txn_1Oy,1710547140,Order 1002,40.00,-1.46,38.54,usd\n"
         "txn_1Oz,1710720300,Refund 1001,-25.00,0.00,-25.00,usd\n",
         "USD",
         Asks::nothing,
         {},
         {line("2024-03-14", "Order 1001", 2397), line("2024-03-15", "Order 1002", 3854),
          line("2024-03-18", "Refund 1001", -2500)}},
        {"a budgeting app's outflow and inflow",
         "\"Account\",\"Flag\",\"Date\",\"Payee\",\"Category Group/Category\",\"Category Group\",\"Category\","
         "\"Memo\",\"Outflow\",\"Inflow\",\"Cleared\"\n"
         "\"Checking\",\"\",\"03/14/2024\",\"Trader Joe's\",\"Everyday: Groceries\",\"Everyday\",\"Groceries\","
         "\"\",$54.12,$0.00,\"Cleared\"\n"
         "\"Checking\",\"\",\"03/15/2024\",\"Employer Inc\",\"Inflow: Ready to Assign\",\"Inflow\","
         "\"Ready to Assign\",\"March pay\",$0.00,\"$2,400.00\",\"Cleared\"\n",
         "USD",
         Asks::nothing,
         {},
         {line("2024-03-14", "Trader Joe's", -5412), line("2024-03-15", "Employer Inc", 240000)}},
        {"a money app's timestamp column",
         "Timestamp,Type,Description,Amount,Balance\n"
         "2024-03-14 09:30:11,Card Payment,Corner Cafe,-4.50,95.50\n"
         "2024-03-15 18:02:40,Top-Up,Top-up by card,50.00,145.50\n",
         "EUR",
         Asks::nothing,
         {},
         {line("2024-03-14", "Corner Cafe", -450), line("2024-03-15", "Top-up by card", 5000)}},
        {"a header in another language, read by its cells",
         "Data operazione;Data valuta;Descrizione;Importo\n"
         "14/03/2024;15/03/2024;PAGAMENTO POS ESSELUNGA;-23,45\n"
         "18/03/2024;18/03/2024;STIPENDIO MARZO;1.850,00\n",
         "EUR",
         Asks::nothing,
         {},
         {line("2024-03-14", "PAGAMENTO POS ESSELUNGA", -2345), line("2024-03-18", "STIPENDIO MARZO", 185000)}},
        {"day/year/month dates no reading knows: the date column is asked for, with its pattern",
         "Fecha,Concepto,Importe\n"
         "14/2024/03,MERCADONA 0123,-23.45\n"
         "15/2024/03,NOMINA MARZO,1850.00\n",
         "EUR",
         Asks::dateColumn,
         [](BankCSVMapping& m) {
             // Columns count from 0, so this is Fecha. Only the date is answered: the description
             // and amount columns stay as guessed, and the expected lines show that the guess must
             // get them right even when it finds no date.
             m.date = 0;
             // The pattern gives the year in the middle: 14/2024/03 becomes 2024-03-14. Naming the
             // column alone would not be enough, as the case stands for dates that are not read
             // without a pattern.
             m.datePattern = "dd/yyyy/MM";
         },
         {line("2024-03-14", "MERCADONA 0123", -2345), line("2024-03-15", "NOMINA MARZO", 185000)}},
        {"a wide shop export with shipping and tax before the net amount",
         "Order Date,Order ID,Description,Shipping Amount,Tax Amount,Net Amount,Refund Amount\n"
         "2024-03-14,1001,Walnut desk,15.00,32.00,320.00,\n"
         "2024-03-15,1002,Desk lamp,5.00,4.80,48.00,\n"
         "2024-03-18,1003,Walnut desk return,0.00,0.00,-320.00,320.00\n",
         "USD",
         Asks::nothing,
         {},
         {line("2024-03-14", "Walnut desk", 32000), line("2024-03-15", "Desk lamp", 4800),
          line("2024-03-18", "Walnut desk return", -32000)}},
        {"a net column filled on one row only beside the amount",
         "Date,Description,Net,Amount\n"
         "2024-03-14,Coffee beans,,-18.00\n"
         "2024-03-15,Payout,96.80,100.00\n"
         "2024-03-18,Gym,,-30.00\n",
         "USD",
         Asks::nothing,
         {},
         {line("2024-03-14", "Coffee beans", -1800), line("2024-03-15", "Payout", 10000),
          line("2024-03-18", "Gym", -3000)}},
        {"a tab-separated export with grouped amounts",
         "Date\tDescription\tAmount\n"
         "2024-03-14\tMONTHLY RENT\t-1,250.00\n"
         "2024-03-15\tSALARY, ACME\t3,100.50\n",
         "USD",
         Asks::nothing,
         {},
         {line("2024-03-14", "MONTHLY RENT", -125000), line("2024-03-15", "SALARY, ACME", 310050)}},
        {"a French export in Windows-1252 with the euro sign",
         "Date;Libell\xE9;Montant\r\n"
         "14/03/2024;CAF\xC9 DE FLORE;-12,50 \x80\r\n"
         "15/03/2024;VIREMENT RE\xC7U;1 200,00 \x80\r\n",
         "EUR",
         Asks::nothing,
         {},
         {line("2024-03-14", "CAFÉ DE FLORE", -1250), line("2024-03-15", "VIREMENT REÇU", 120000)}},
        {"a German export in Latin-1 with dotted dates",
         "Buchungstag;Empf\xE4nger;Betrag\n"
         "04.03.2024;M\xFCller GmbH;-1.234,56\n"
         "07.03.2024;Gehalt M\xE4rz;2.150,00\n",
         "EUR",
         Asks::nothing,
         {},
         {line("2024-03-04", "Müller GmbH", -123456), line("2024-03-07", "Gehalt März", 215000)}},
        {"right-to-left riyal signs with direction marks, one row in another currency",
         "Date,Description,Amount\n"
         "2024-03-14,\u0628\u0646\u062F\u0647,\u200F-45.50 \u0631.\u0633\n"
         "2024-03-15,Salary,\"\u200F12,500.00 \u0631.\u0633\u200F\"\n"
         "2024-03-16,Dubai Mall,-200.00 \u062F.\u0625\n",
         "SAR",
         Asks::nothing,
         {},
         {line("2024-03-14", "\u0628\u0646\u062F\u0647", -4550), line("2024-03-15", "Salary", 1250000)},
         {},
         {{4, "AED"}}},
        {"shekel amounts with a mark of direction before the sign",
         "Date,Description,Amount\n"
         "2024-03-14,\u05E9\u05D5\u05E4\u05E8\u05E1\u05DC,\u200F\u20AA -89.90\n"
         "2024-03-15,Salary,\"\u200F\u20AA 9,800.00\"\n",
         "ILS",
         Asks::nothing,
         {},
         {line("2024-03-14", "\u05E9\u05D5\u05E4\u05E8\u05E1\u05DC", -8990), line("2024-03-15", "Salary", 980000)}},
        {"a three-decimal currency written with its Arabic sign",
         "Date,Description,Amount\n"
         "2024-03-14,Sultan Center,-12.250 \u062F.\u0643\n"
         "2024-03-15,Salary,\"1,500.000 \u062F.\u0643\"\n",
         "KWD",
         Asks::nothing,
         {},
         {line("2024-03-14", "Sultan Center", -12250), line("2024-03-15", "Salary", 1500000)}},
        {"zloty and koruna signs in letters",
         "Data;Opis;Kwota\n"
         "14.03.2024;Biedronka;-45,99 z\u0142\n"
         "15.03.2024;Praha hotel;-1 250,00 K\u010D\n",
         "PLN",
         Asks::nothing,
         {},
         {line("2024-03-14", "Biedronka", -4599)},
         {},
         {{3, "CZK"}}},
    };
}

// Walks each layout through the steps in the order they depend on each other: decode, split,
// guess, work out the question, apply the answer, parse. The checks are the non-fatal kind, so one
// bad layout does not hide the results of those after it.
TEST(BankLayouts, EveryRowIsReadRightRefusedWithItsReasonOrAskedAbout) {
    for (const Layout& layout : layouts()) {
        // Puts the layout's description into the message of each failure inside this turn of the
        // loop; without it a failed comparison would not say which export it came from.
        SCOPED_TRACE(layout.kind);
        // The cached code is state outside this test and has to be set before the guess, because
        // guessedColumns is given the rows and no currency.
        HomeCurrency::setCachedCode(layout.home);
        const BankFile file = BankFile::fromBytes("export.csv", layout.bytes);
        const BankRows rows = BankCSV::rows(file.text);
        const BankColumnGuess guess = guessedColumns(rows);
        // A copy, since the answer changes it while the guess stays as it was made.
        BankCSVMapping mapping = guess.mapping;
        Asks asked = Asks::nothing;
        // The date column comes first because the day order is worked out from the cells of that
        // column. With no date found there is nothing to ask the order of, so the second question
        // is looked at only in the else branch.
        if (!guess.dateFound)
            asked = Asks::dateColumn;
        else if (dayOrderOf(rows, mapping) == DayOrder::either)
            asked = Asks::dayOrder;
        EXPECT_EQ(asked, layout.asks);
        // Under the wrong question the answer would not fit the mapping, and the comparisons below
        // would only add noise to the failure already reported.
        if (asked != layout.asks) continue;
        if (layout.answer) layout.answer(mapping);
        const BankCSVLines parsed = BankCSV::parse(file.text, mapping, layout.home);
        EXPECT_EQ(parsed.lines, layout.lines);
        // The whole map is compared, so a row refused without being listed fails, and so does a
        // listed row refused for another reason. Most layouts leave the map empty, which demands
        // that no row is refused.
        EXPECT_EQ(parsed.problems, layout.refused);
        EXPECT_EQ(parsed.foreign, layout.foreign);
        expectNoRowDropped(rows, parsed);
    }
    // Clears the code for whatever test runs next in this process. The loop above has no return,
    // so its failures still lead here.
    HomeCurrency::setCachedCode(std::nullopt);
}

// The question shows both readings of the first rows that differ, and an answer holds for the file.
TEST(BankLayouts, DatesThatReadEitherWayAreShownBothWays) {
    // Every number is 12 or less, so nothing in the file settles the order. The first date is 1
    // January under both readings, and the last lies beyond the three that are asked for below.
    const BankRows rows = BankCSV::rows("Date,Description,Amount\n"
                                        "01/01/2024,New year,-1.00\n"
                                        "03/04/2024,A,-2.00\n"
                                        "05/06/2024,B,-3.00\n"
                                        "07/08/2024,C,-4.00\n"
                                        "09/10/2024,D,-5.00\n");
    const BankCSVMapping mapping = guessedMapping(rows);
    EXPECT_EQ(dayOrderOf(rows, mapping), DayOrder::either);
    // Each entry holds the cell, then its day-first reading, then its month-first one: 03/04/2024
    // is 3 April or 4 March. The 01/01 row is passed over because it would show the person no
    // difference, and 09/10 is left out by the limit of 3.
    EXPECT_EQ(dayReadings(rows, mapping, 3), (std::vector<DayReadings>{{"03/04/2024", "2024-04-03", "2024-03-04"},
                                                                       {"05/06/2024", "2024-06-05", "2024-05-06"},
                                                                       {"07/08/2024", "2024-08-07", "2024-07-08"}}));
    // One date per line and the order the dates should yield. A single number above 12 is enough:
    // 13/04 can only be day first and 04/13 only month first, and that settles the undecided 03/04
    // beside it.
    const struct {
        const char* dates;
        DayOrder order;
    } cases[] = {
        {"01/01/2024\n02/02/2024", DayOrder::same}, // each reads one way
        {"2024-03-04\n2024-04-03", DayOrder::same}, // the year first
        {"03/04/2024\n13/04/2024", DayOrder::dayFirst}, {"03/04/2024\n04/13/2024", DayOrder::monthFirst},
        {"03.04.2024\n05.06.2024", DayOrder::dayFirst}, // dots are written day first
        {"03/04/2024\n05/06/2024", DayOrder::either},
    };
    for (const auto& c : cases) {
        const BankRows dates = BankCSV::rows(c.dates);
        // These texts have one cell in each row, so column 0 is the only one there is to name.
        BankCSVMapping plain = BankCSV::columns(0, 0, 0);
        // The text begins with a date and has no heading, so the mapping must say so for the first
        // date to count.
        plain.hasHeader = false;
        EXPECT_EQ(dayOrderOf(dates, plain), c.order) << c.dates;
    }
    // A date repeated on the next rows is shown once.
    const BankRows repeated = BankCSV::rows("Date,Description,Amount\n03/04/2024,A,-1.00\n03/04/2024,B,-2.00\n"
                                            "05/06/2024,C,-3.00\n");
    // The limit is 3 but only two different dates exist, so the list comes back shorter and is not
    // filled up with the repeat.
    EXPECT_EQ(dayReadings(repeated, guessedMapping(repeated), 3),
              (std::vector<DayReadings>{{"03/04/2024", "2024-04-03", "2024-03-04"},
                                        {"05/06/2024", "2024-06-05", "2024-05-06"}}));
    BankCSVMapping patterned = BankCSV::columns(0, 0, 0);
    patterned.datePattern = "MM/dd/yyyy";
    // These are the rows that came out as either above. A pattern already says which number is the
    // month, so there is nothing left to ask.
    EXPECT_EQ(dayOrderOf(rows, patterned), DayOrder::same);
}

// Calls the cell readers directly, with no file or mapping around them, so a failure here points
// at the reading of one cell and not at the guessing of columns.
TEST(BankLayouts, DatePatternsAndTimesSince1970) {
    const struct {
        const char* cell;
        const char* pattern;
        // Empty means the cell is refused, never moved to a nearby day: 31 February 2024 must not
        // roll over to 2 March.
        std::optional<std::string> day;
    } patterns[] = {
        {"14/2024/03", "dd/yyyy/MM", "2024-03-14"},
        {"5/2024/3 10:15", "d/yyyy/M", "2024-03-05"},
        {"31/2024/02", "dd/yyyy/MM", std::nullopt}, // no such day
        {"14/2024/03x", "dd/yyyy/MM", std::nullopt},
        // Months named in the languages banks write, their short forms' dots too.
        {"14 Mär 2024", "dd MMM yyyy", "2024-03-14"},
        {"14. März 2024", "dd. MMMM yyyy", "2024-03-14"},
        {"14 févr. 2024", "dd MMM yyyy", "2024-02-14"},
        {"14-okt-2024", "dd-MMM-yyyy", "2024-10-14"},
        {"14 maaliskuuta 2024", "d MMMM yyyy", "2024-03-14"},
        {"3 dic 2024", "d MMM yyyy", "2024-12-03"},
        {"14 Blah 2024", "dd MMM yyyy", std::nullopt},
        {"14 Mar 24", "dd MMM yy", "2024-03-14"},
    };
    for (const auto& p : patterns) EXPECT_EQ(BankCSV::patternDay(p.cell, p.pattern), p.day) << p.cell;
    // Whole means that day, month and year are all present. The pattern dd/MM lacks the year, and
    // in the last one the quotes turn d into plain text, which leaves no day.
    EXPECT_TRUE(BankCSV::readsWholeDates("dd/yyyy/MM"));
    EXPECT_FALSE(BankCSV::readsWholeDates("dd/MM"));
    EXPECT_FALSE(BankCSV::readsWholeDates("'d' MM yyyy"));
    // The cells probe the edges of what counts as a time. Seconds, milliseconds and a fraction of
    // a second give the same day. 946684799 is the last second of 1999 and 4102444800 the first of
    // 2100, both just outside the accepted span. Nine digits, leading zeros or a trailing letter
    // make the cell an ordinary number or text, so that a reference number is not taken for a
    // date.
    const struct {
        const char* cell;
        std::optional<std::string> day;
    } times[] = {
        {"1710408600", "2024-03-14"}, {"1710408600123", "2024-03-14"}, {"1710408600.5", "2024-03-14"},
        {"946684799", std::nullopt},  {"4102444800", std::nullopt},    {"171040860", std::nullopt},
        {"000123456", std::nullopt},  {"1710408600x", std::nullopt},
    };
    for (const auto& t : times) EXPECT_EQ(BankCSV::unixDay(t.cell), t.day) << t.cell;
}

} // namespace
} // namespace qor::test
