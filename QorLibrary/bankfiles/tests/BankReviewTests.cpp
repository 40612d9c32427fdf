// Exports read as the review reads them for the account they go into: the bytes decoded, the
// columns guessed, the sign guessed for a bank or a card account, then the questions the sheet puts
// answered. Every line is read right, set aside with its reason or refused with its reason, and the
// sheet never vouches for amounts its file's own figures cannot bear out. The banks, their files
// and their data are made up.
#include <bankfiles/BankFileImport.h>
#include <base/HomeCurrency.h>

#include "BankLinePrint.h"
#include "BankRowsCounted.h"
#include "CodePageBytes.h"

#include <unicode/locid.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

namespace qor::test::review {
namespace {

// What the sheet asks before the rows can be imported.
enum class Asks { nothing, dateColumn, dayOrder, direction, rowOrder, sign, amountColumns };

// The person's answer, and whether the sign is guessed again after it, as the sheet does after it
// learns which way the rows run.
struct Answer {
    // Empty when the layout needs no answer; reviewOf then stops after its second read.
    std::function<void(BankCSVMapping&)> change;
    // Becomes guessSign of the read after the answer. It must stay false when the answer is itself
    // about the sign, or a new guess could overrule what the person said.
    bool signFollows = false;
};
// Only the direction of the rows is answered, and the sign is then worked out from the balance. In
// the case that uses it, oldest first gives 995.50 + 2000.00 = 2995.50 and then 2095.50 after
// -900.00, so the amounts stand as written. Read newest first, with each balance taken as the one
// before its line, the same figures fit the opposite signs.
const Answer oldestFirst{[](BankCSVMapping& m) { m.newestFirst = false; }, true};
// The amount is unsigned in the file, so with this answer 7.80 is read as -780.
const Answer moneyOut{[](BankCSVMapping& m) { m.chargesPositive = true; }};
const Answer dayFirst{[](BankCSVMapping& m) {
    m.dayFirst = true;
    m.dayOrderKnown = true;
}};

// One export and what the review should make of it, filled by position in the table below, so new
// fields go last and need a default. It has no field for refused rows: the test expects none in
// any layout.
struct Layout {
    const char* kind;
    std::string bytes;
    std::string home;
    // Says what kind of account the file goes into, which bears on the sign: on the card layouts a
    // plain 23.40 is a charge and is expected as -2340.
    bool card = false;
    Asks asks = Asks::nothing;
    Answer answer = {};
    std::vector<BankLine> lines = {};
    // Keyed by the line's number in the file, counted from 1 with the header included: an opening
    // balance right below the header stands under 2.
    std::map<std::int64_t, BankRowAside> aside = {};
    // Empty in every layout of the table, and that is a check in itself: RUR with a home of RUB,
    // and TL with a home of TRY, must not be taken for another currency.
    std::map<std::int64_t, std::string> foreign = {};
    // Written newest first and oldest first, the file reads the same lines.
    bool eitherWay = false;
};

// Cents are hundredths here even where the currency is written without decimals: 580 yen is
// expected as 58000 and 8 740 forints as 874000, negative for money out.
BankLine line(const char* date, const char* description, std::int64_t cents) {
    return {date, description, cents, std::nullopt};
}

// The two members come from different moments. The read is the last one made, after any answer,
// while asks is what stood open before the answer was given.
struct Review {
    std::shared_ptr<const BankImportRead> read;
    Asks asks = Asks::nothing;
};

// Finds the first question still open. The order matters: each check supposes that those above it
// are settled, so a file with several doubts reports only the earliest.
Asks askedOf(const BankImportRead& read, bool card) {
    // Without a date column no lines were read, and the checks below look at what reading the
    // lines found out.
    if (!read.linesRead) return Asks::dateColumn;
    // The file's dates go on reading either way after the person has answered, so dayOrderKnown is
    // what closes the question.
    if (read.file.dayOrder == DayOrder::either && !read.mapping.dayOrderKnown) return Asks::dayOrder;
    // One known word is enough to close this question, the one for money out or the one for money
    // in.
    if (read.file.direction && !read.mapping.debitValue && !read.mapping.creditValue) return Asks::direction;
    // The balance fits both signs, depending on which way the rows run. For a card this is not put
    // as a question of row order, and the check moves on to the sign.
    if (read.file.balances && read.file.balances->eitherSign && !card) return Asks::rowOrder;
    if (read.signUnsure) return Asks::sign;
    if (read.amountUnsure) return Asks::amountColumns;
    return Asks::nothing;
}

// The sheet's reads: the file's own, then one for the account once the library is loaded, then one
// after the person's answer.
Review reviewOf(const std::string& bytes, const std::string& home, bool card, const Answer& answer = {}) {
    // Set before the import is built and left set on return, so each test that calls this clears
    // it at its end.
    HomeCurrency::setCachedCode(home);
    // The first callback finds nothing stored and the second keeps nothing, so no layout can lean
    // on what an earlier one left behind.
    const BankFileImport import(BankFile::fromBytes("export.csv", bytes),
                                {[](const std::string&) { return std::optional<std::string>(); },
                                 [](const std::string&, const std::string&) {}});
    BankImportOrder first;
    // The first read has no read to start from, so it is given an empty one and not a null
    // pointer.
    first.from = std::make_shared<const BankImportRead>();
    first.first = true;
    auto shown = std::make_shared<const BankImportRead>(import.read(first));
    // The second order builds on the first read: it takes over the mapping guessed there and asks
    // for lines only if that read could make them. What it adds is the account, whether it is a
    // card, and the guess of the sign.
    BankImportOrder order;
    order.from = shown;
    order.mapping = shown->mapping;
    order.lines = shown->linesRead;
    order.guessSign = true;
    order.account = 7;
    order.card = card;
    Review review{std::make_shared<const BankImportRead>(import.read(order)), Asks::nothing};
    // Taken before any answer is applied, since afterwards the question would be closed and the
    // test could not see that it had been put.
    review.asks = askedOf(*review.read, card);
    if (!answer.change) return review;
    // Starts as a copy of the second order, so account, card and the request for lines stay the
    // same and only the fields set below differ.
    BankImportOrder answered = order;
    answered.from = review.read;
    // Taken from the second read and not the first, so the sign guessed for this account is in it
    // and survives an answer about something else.
    answered.mapping = review.read->mapping;
    answer.change(answered.mapping);
    answered.guessSign = answer.signFollows;
    // Replaces the read but leaves review.asks as it was.
    review.read = std::make_shared<const BankImportRead>(import.read(answered));
    return review;
}

// The rows below a file's header in the other order: a file written newest first becomes one
// written oldest first, and the other way round.
std::string turnedRound(const std::string& bytes, std::size_t headerLines) {
    // Cuts the text at each newline, so a quoted cell with a line break inside would be torn
    // apart; the layouts that are turned round have none. A carriage return stays with the line it
    // ends.
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < bytes.size();) {
        // When no newline follows, find gives npos, and the smaller value becomes the end of the
        // text. The last line is therefore kept whole even without a newline after it.
        const std::size_t end = std::min(bytes.find('\n', at), bytes.size());
        lines.push_back(bytes.substr(at, end - at));
        at = end + 1;
    }
    // The header lines stay on top: with one of them, a header followed by A, B, C becomes the
    // header followed by C, B, A. The count must not exceed the number of lines, or the range
    // would start past its end.
    std::reverse(lines.begin() + static_cast<std::ptrdiff_t>(headerLines), lines.end());
    std::string out;
    for (const std::string& l : lines)
        if (!l.empty()) out += l + "\n";
    return out;
}

// Works on its own copy. A file turned round yields the same lines in another order, so both sides
// are sorted before they are compared. Lines of one day are told apart by description and then by
// cents, which keeps the two of 28-03-2024 in a fixed order.
std::vector<BankLine> sorted(std::vector<BankLine> lines) {
    std::sort(lines.begin(), lines.end(), [](const BankLine& a, const BankLine& b) {
        return std::tie(a.date, a.description, a.cents) < std::tie(b.date, b.description, b.cents);
    });
    return lines;
}

// Drops the row numbers, because turning a file moves its rows: with five rows under the header,
// the opening line goes from row 2 to row 6. A multiset still counts how often each reason occurs,
// so a second opening line would show.
std::multiset<BankRowAside> reasons(const std::map<std::int64_t, BankRowAside>& aside) {
    std::multiset<BankRowAside> out;
    for (const auto& [row, reason] : aside) out.insert(reason);
    return out;
}

// What the sheet would show of the file's own figures: nothing that parts from the lines read.
void expectFiguresBearOut(const BankImportRead& read, bool card) {
    // Many layouts have no balance column, and for those there is nothing to hold the lines
    // against.
    if (const auto& balances = read.file.balances) {
        // Lists where the balance and the amounts part. The column is counted from 0 in the code
        // and from 1 in the message.
        EXPECT_TRUE(balances->disagreeing.empty()) << "the balance in column " << balances->column + 1;
        // Must be false even for the layout that asks which way the rows run, because this is
        // called on the read made after the answer.
        EXPECT_FALSE(balances->eitherSign);
        // Left out for a card, where a balance may be money owed: a purchase then raises it,
        // although the line itself is negative.
        if (!card) {
            EXPECT_FALSE(balances->turned) << "the amounts move the balance the other way";
        }
    }
    // A file that states no figures to check has an empty list here and passes.
    for (const BankStatedCheck& check : read.file.stated) EXPECT_TRUE(check.agrees()) << check.stated;
}

std::vector<Layout> layouts() {
    // The balance follows the lines: 48 750 + 85 000 = 133 750, less 5 000 is 128 750. There are
    // two date columns, and the expected lines take the first, so the opening payment falls on the
    // 14th and not the 15th.
    const std::string russian =
        inCodePage("Дата операции;Дата списания;Описание операции;Сумма операции;Валюта операции;Остаток\n"
                   "14.03.2024;15.03.2024;Оплата в Пятёрочка 1234;-1 250,00;RUR;48 750,00\n"
                   "15.03.2024;15.03.2024;Зачисление зарплаты;85 000,00;RUR;133 750,00\n"
                   "18.03.2024;19.03.2024;Перевод Иванову И.И.;-5 000,00;RUR;128 750,00\n",
                   "windows-1251");
    // The amounts use a dot for thousands and a comma for cents, so 1.250,00 is expected as
    // 125000. The balance bears that out: 967,60 + 1.250,00 = 2.217,60.
    const std::string greek = inCodePage("Ημερομηνία;Περιγραφή;Ποσό;Υπόλοιπο\n"
                                         "14/03/2024;ΑΓΟΡΑ ΣΚΛΑΒΕΝΙΤΗΣ ΠΕΙΡΑΙΑ;-32,40;967,60\n"
                                         "15/03/2024;ΜΙΣΘΟΔΟΣΙΑ ΜΑΡΤΙΟΥ;1.250,00;2.217,60\n"
                                         "18/03/2024;ΔΕΗ ΛΟΓΑΡΙΑΣΜΟΣ;-84,15;2.133,45\n",
                                         "windows-1253");
    // Windows-1254 differs from Windows-1252 in only a few letters, so a wrong guess still gives
    // readable text: ş would come out as þ. The descriptions are full of such letters to make that
    // mistake visible.
    const std::string turkish = inCodePage("Tarih;Açıklama;Tutar;Bakiye\n"
                                           "14.03.2024;Migros Şişli Ödeme;-245,50 TL;9.754,50 TL\n"
                                           "15.03.2024;Maaş Ödemesi Ağustos Ltd.;32.000,00 TL;41.754,50 TL\n"
                                           "18.03.2024;İstanbul Kart Dolum;-150,00 TL;41.604,50 TL\n",
                                           "windows-1254");
    // Shift_JIS letters can have a second byte that is also an ASCII character: that of ソ in ローソン
    // is the backslash. The bytes must be decoded before the rows are split. The amounts carry no
    // sign and take it from their column, so 580 is money out and 250000 money in.
    const std::string japanese = inCodePage("日付,摘要,お支払金額,お預り金額,差引残高\n"
                                            "2024/03/14,カード　ローソン　新宿店,580,,99420\n"
                                            "2024/03/15,振込　ヤマダショウジ（カ,,250000,349420\n"
                                            "2024/03/18,電気料金　東京電力,7820,,341600\n",
                                            "Shift_JIS");
    // Money out and money in stand in columns of their own, without signs. The balance confirms
    // which is which: 4871.50 + 9800.00 = 14671.50, less 215.30 is 14456.20.
    const std::string chinese = inCodePage("交易日期,交易摘要,支出金额,收入金额,账户余额\n"
                                           "2024-03-14,超市购物 华联,128.50,,4871.50\n"
                                           "2024-03-15,工资 北京某某科技有限公司,,9800.00,14671.50\n"
                                           "2024-03-18,电费 国家电网,215.30,,14456.20\n",
                                           "GB18030");
    // The first and the last case are also used by the tests below through front() and back(), so
    // new cases belong in between. Figures have to add up in a new case as they do here. In the
    // Dutch file, read from the bottom, 1.256,66 + 0,35 = 1.257,01 is the balance before the next
    // line. In the Hungarian one both lines of 5 April carry the day's end: 291 260 - 14 300 - 10
    // 000 = 266 960.
    return {
        // The balance followed in the order of the dates.
        {"Dutch, newest first: the balance before each line, two lines on one day",
         "Datum;Omschrijving;Bedrag;Saldo voor mutatie\n"
         "28-03-2024;Dividendbelasting Unilever;-1,86;1.517,41\n"
         "28-03-2024;Dividend Unilever;12,40;1.505,01\n"
         "21-03-2024;Overboeking naar rekening;-250,00;1.755,01\n"
         "15-03-2024;Storting iDEAL;500,00;1.255,01\n"
         "08-03-2024;Transactiekosten;-2,00;1.257,01\n"
         "01-03-2024;Rente;0,35;1.256,66\n",
         "EUR",
         false,
         Asks::nothing,
         {},
         {line("2024-03-28", "Dividendbelasting Unilever", -186), line("2024-03-28", "Dividend Unilever", 1240),
          line("2024-03-21", "Overboeking naar rekening", -25000), line("2024-03-15", "Storting iDEAL", 50000),
          line("2024-03-08", "Transactiekosten", -200), line("2024-03-01", "Rente", 35)},
         {},
         {},
         true},
        {"Hungarian: a day's balance written on both of its lines",
         "K\u00F6nyvel\u00E9s d\u00E1tuma;Ellenoldali n\u00E9v;K\u00F6zlem\u00E9ny;\u00D6sszeg;P\u00E9nznem;Egyenleg\n"
         "2024.04.02.;Lidl Magyarorsz\u00E1g;V\u00E1s\u00E1rl\u00E1s;-8 740;HUF;291 260\n"
         "2024.04.05.;D\u00EDjnet Zrt.;G\u00E1zsz\u00E1mla;-14 300;HUF;266 960\n"
         "2024.04.05.;Telekom;Mobil el\u0151fizet\u00E9s;-10 000;HUF;266 960\n"
         "2024.04.10.;P\u00E9lda Kft.;Munkab\u00E9r;480 000;HUF;746 960\n",
         "HUF",
         false,
         Asks::nothing,
         {},
         {line("2024-04-02", "Lidl Magyarorsz\u00E1g", -874000), line("2024-04-05", "D\u00EDjnet Zrt.", -1430000),
          line("2024-04-05", "Telekom", -1000000), line("2024-04-10", "P\u00E9lda Kft.", 48000000)},
         {},
         {},
         true},
        {"every line on one day: which way the rows run, and so every sign, is asked",
         "Date,Description,Amount,Balance\n"
         "2024-03-14,Corner Cafe,-4.50,995.50\n"
         "2024-03-14,ACME Payroll,2000.00,2995.50\n"
         "2024-03-14,Landlord Rent,-900.00,2095.50\n",
         "USD",
         false,
         Asks::rowOrder,
         oldestFirst,
         {line("2024-03-14", "Corner Cafe", -450), line("2024-03-14", "ACME Payroll", 200000),
          line("2024-03-14", "Landlord Rent", -90000)}},
        {"every line on one day, with opening and closing balances that settle the signs",
         "Date,Description,Amount,Balance\n"
         "2024-03-14,Opening balance,,1000.00\n"
         "2024-03-14,Corner Cafe,-4.50,995.50\n"
         "2024-03-14,ACME Payroll,2000.00,2995.50\n"
         "2024-03-14,Landlord Rent,-900.00,2095.50\n"
         "2024-03-14,Closing balance,,2095.50\n",
         "USD",
         false,
         Asks::nothing,
         {},
         {line("2024-03-14", "Corner Cafe", -450), line("2024-03-14", "ACME Payroll", 200000),
          line("2024-03-14", "Landlord Rent", -90000)},
         {{2, BankRowAside::opening}, {6, BankRowAside::closing}}},
        {"German: bare Kontostand lines above and below the lines, the balance in its own column",
         "Buchungstag;Verwendungszweck;Betrag;Saldo\n"
         "01.03.2024;Kontostand;;1.000,00\n"
         "04.03.2024;Backstube Lindner;-3,80;996,20\n"
         "11.03.2024;Lohn M\u00E4rz;2.150,00;3.146,20\n"
         "18.03.2024;Stadtwerke;-51,00;3.095,20\n"
         "31.03.2024;Kontostand;;3.095,20\n",
         "EUR",
         false,
         Asks::nothing,
         {},
         {line("2024-03-04", "Backstube Lindner", -380), line("2024-03-11", "Lohn M\u00E4rz", 215000),
          line("2024-03-18", "Stadtwerke", -5100)},
         {{2, BankRowAside::opening}, {6, BankRowAside::closing}},
         {},
         true},

        // Balance and summary lines, by their words wherever they stand and by their amounts.
        {"Italian: opening and closing lines after a leading bar, dated, their amounts in the amount column",
         "Data contabile;Data valuta;Descrizione;Importo\n"
         "01/03/2024;01/03/2024;|SALDO INIZIALE;27.500,00\n"
         "05/03/2024;05/03/2024;PAGAMENTO POS CONAD 1234;-45,20\n"
         "12/03/2024;12/03/2024;BONIFICO A VOSTRO FAVORE STIPENDIO;2.100,00\n"
         "20/03/2024;20/03/2024;ADDEBITO SDD ENEL ENERGIA;-95,75\n"
         "29/03/2024;29/03/2024;PRELIEVO BANCOMAT;-1.100,00\n"
         "31/03/2024;31/03/2024;|SALDO FINALE;28.359,05\n",
         "EUR",
         false,
         Asks::nothing,
         {},
         {line("2024-03-05", "PAGAMENTO POS CONAD 1234", -4520),
          line("2024-03-12", "BONIFICO A VOSTRO FAVORE STIPENDIO", 210000),
          line("2024-03-20", "ADDEBITO SDD ENEL ENERGIA", -9575), line("2024-03-29", "PRELIEVO BANCOMAT", -110000)},
         {{2, BankRowAside::opening}, {7, BankRowAside::closing}},
         {},
         true},
        {"Portuguese: a closing line whose words stand in the column of the movement's kind, its amount the balance",
         "Data mov.;Tipo;Descri\u00E7\u00E3o;Montante;Saldo\n"
         "04/03/2024;COMPRA;CONTINENTE LISBOA;-45,20;1.954,80\n"
         "11/03/2024;TRF;SALARIO MARCO;2.100,00;4.054,80\n"
         "18/03/2024;DD;EDP COMERCIAL;-64,30;3.990,50\n"
         "31/03/2024;SALDO FINAL;;3.990,50;3.990,50\n",
         "EUR",
         false,
         Asks::nothing,
         {},
         {line("2024-03-04", "CONTINENTE LISBOA", -4520), line("2024-03-11", "SALARIO MARCO", 210000),
          line("2024-03-18", "EDP COMERCIAL", -6430)},
         {{5, BankRowAside::closing}}},
        {"a card statement's dated BALANCE line, charges written positive",
         "Date,Description,Amount\n"
         "01/03/2024,TESCO STORES 2041,23.40\n"
         "06/03/2024,TRAINLINE,54.75\n"
         "14/03/2024,PAYMENT RECEIVED - THANK YOU,-250.00\n"
         "22/03/2024,AMAZON.CO.UK,712.00\n"
         "31/03/2024,BALANCE,540.15\n",
         "GBP",
         true,
         Asks::nothing,
         {},
         {line("2024-03-01", "TESCO STORES 2041", -2340), line("2024-03-06", "TRAINLINE", -5475),
          line("2024-03-14", "PAYMENT RECEIVED - THANK YOU", 25000), line("2024-03-22", "AMAZON.CO.UK", -71200)},
         {{6, BankRowAside::closing}}},

        // Signs and credit markers written on the line.
        {"a UK card: charges unsigned, payments with a plus, a CR column beside some",
         "Date,Date entered,Reference,Description,Amount,\n"
         "02/03/2024,03/03/2024,74251930,SAINSBURYS S/MKTS,\u00A323.10,\n"
         "05/03/2024,05/03/2024,74251931,DIRECT DEBIT PAYMENT,\"+ \u00A31,234.56\",CR\n"
         "11/03/2024,12/03/2024,74251932,SHELL FORECOURT,\u00A361.02,\n"
         "19/03/2024,19/03/2024,74251933,PAYMENT - THANK YOU,\"+ \u00A31,100.00\",\n"
         "24/03/2024,25/03/2024,74251934,REFUND JOHN LEWIS,\u00A345.00,CR\n"
         "27/03/2024,28/03/2024,74251935,JOHN LEWIS,\u00A3189.99,\n",
         "GBP",
         true,
         Asks::nothing,
         {},
         {line("2024-03-02", "SAINSBURYS S/MKTS", -2310), line("2024-03-05", "DIRECT DEBIT PAYMENT", 123456),
          line("2024-03-11", "SHELL FORECOURT", -6102), line("2024-03-19", "PAYMENT - THANK YOU", 110000),
          line("2024-03-24", "REFUND JOHN LEWIS", 4500), line("2024-03-27", "JOHN LEWIS", -18999)}},
        {"Australian: DR and CR written after the amounts and the balance",
         "Date,Transaction Details,Amount,Balance\n"
         "03/04/2024,EFTPOS WOOLWORTHS 2041,45.10 DR,\"1,954.90 CR\"\n"
         "05/04/2024,SALARY ACME PTY LTD,\"2,500.00 CR\",\"4,454.90 CR\"\n"
         "13/04/2024,BPAY TELSTRA,89.00 DR,\"4,365.90 CR\"\n",
         "AUD",
         false,
         Asks::nothing,
         {},
         {line("2024-04-03", "EFTPOS WOOLWORTHS 2041", -4510), line("2024-04-05", "SALARY ACME PTY LTD", 250000),
          line("2024-04-13", "BPAY TELSTRA", -8900)},
         {},
         {},
         true},

        // Words of summaries in a column that says something else on every line.
        {"German savings bank: an Info column saying Umsatz gebucht on every line",
         "\"Auftragskonto\";\"Buchungstag\";\"Valutadatum\";\"Buchungstext\";\"Verwendungszweck\";"
         "\"Beguenstigter/Zahlungspflichtiger\";\"Kontonummer/IBAN\";\"BIC (SWIFT-Code)\";\"Betrag\";\"Waehrung\";"
         "\"Info\"\n"
         "\"DE12500105170648489890\";\"04.03.24\";\"04.03.24\";\"KARTENZAHLUNG\";\"REWE SAGT DANKE 4711\";"
         "\"REWE Markt GmbH\";\"DE02120300000000202051\";\"BYLADEM1001\";\"-23,45\";\"EUR\";\"Umsatz gebucht\"\n"
         "\"DE12500105170648489890\";\"05.03.24\";\"05.03.24\";\"GUTSCHR. UEBERWEISUNG\";\"LOHN MAERZ\";"
         "\"Muster Bau GmbH\";\"DE89370400440532013000\";\"COBADEFFXXX\";\"2.310,00\";\"EUR\";\"Umsatz gebucht\"\n"
         "\"DE12500105170648489890\";\"11.03.24\";\"11.03.24\";\"FOLGELASTSCHRIFT\";\"STROM ABSCHLAG\";"
         "\"Stadtwerke Nord\";\"DE75512108001245126199\";\"SOGEDEFFXXX\";\"-64,00\";\"EUR\";\"Umsatz gebucht\"\n"
         "\"DE12500105170648489890\";\"18.03.24\";\"18.03.24\";\"ONLINE-UEBERWEISUNG\";\"MIETE APRIL\";"
         "\"Hausverwaltung Klein\";\"DE44500105175407324931\";\"INGDDEFFXXX\";\"-780,00\";\"EUR\";"
         "\"Umsatz gebucht\"\n",
         "EUR",
         false,
         Asks::nothing,
         {},
         {line("2024-03-04", "REWE SAGT DANKE 4711", -2345), line("2024-03-05", "LOHN MAERZ", 231000),
          line("2024-03-11", "STROM ABSCHLAG", -6400), line("2024-03-18", "MIETE APRIL", -78000)},
         {},
         {},
         true},

        // A header is words, never a line of dates and amounts.
        {"Austrian, no header: a line that names a direct debit and its purpose is no header",
         "01.03.2024;Gehalt Februar Auftraggeber Huber Bau GmbH;01.03.2024;+2.450,00;EUR\n"
         "04.03.2024;Lastschrift Verwendungszweck Miete M\u00E4rz Hausverwaltung Gruber;04.03.2024;-850,00;EUR\n"
         "06.03.2024;Bezahlung Karte MC/000000001 BILLA DANKT 1234;06.03.2024;-34,17;EUR\n"
         "11.03.2024;Lastschrift Wiener Netze Strom;11.03.2024;-72,00;EUR\n"
         "15.03.2024;\u00DCberweisung Sparen;15.03.2024;-200,00;EUR\n"
         "20.03.2024;Bezahlung Karte MC/000000001 SPAR DANKT 4711;20.03.2024;-18,90;EUR\n"
         "28.03.2024;Gutschrift R\u00FCckerstattung Finanzamt;28.03.2024;+312,40;EUR\n",
         "EUR",
         false,
         Asks::nothing,
         {},
         {line("2024-03-01", "Gehalt Februar Auftraggeber Huber Bau GmbH", 245000),
          line("2024-03-04", "Lastschrift Verwendungszweck Miete M\u00E4rz Hausverwaltung Gruber", -85000),
          line("2024-03-06", "Bezahlung Karte MC/000000001 BILLA DANKT 1234", -3417),
          line("2024-03-11", "Lastschrift Wiener Netze Strom", -7200),
          line("2024-03-15", "\u00DCberweisung Sparen", -20000),
          line("2024-03-20", "Bezahlung Karte MC/000000001 SPAR DANKT 4711", -1890),
          line("2024-03-28", "Gutschrift R\u00FCckerstattung Finanzamt", 31240)}},

        // Code pages of other scripts, and the currency names banks write.
        {"Russian in Windows-1251, the rouble written RUR",
         russian,
         "RUB",
         false,
         Asks::nothing,
         {},
         {line("2024-03-14", "Оплата в Пятёрочка 1234", -125000), line("2024-03-15", "Зачисление зарплаты", 8500000),
          line("2024-03-18", "Перевод Иванову И.И.", -500000)}},
        {"Greek in Windows-1253",
         greek,
         "EUR",
         false,
         Asks::nothing,
         {},
         {line("2024-03-14", "ΑΓΟΡΑ ΣΚΛΑΒΕΝΙΤΗΣ ΠΕΙΡΑΙΑ", -3240), line("2024-03-15", "ΜΙΣΘΟΔΟΣΙΑ ΜΑΡΤΙΟΥ", 125000),
          line("2024-03-18", "ΔΕΗ ΛΟΓΑΡΙΑΣΜΟΣ", -8415)}},
        {"Turkish in Windows-1254, amounts in TL",
         turkish,
         "TRY",
         false,
         Asks::nothing,
         {},
         {line("2024-03-14", "Migros Şişli Ödeme", -24550), line("2024-03-15", "Maaş Ödemesi Ağustos Ltd.", 3200000),
          line("2024-03-18", "İstanbul Kart Dolum", -15000)}},
        {"Japanese in Shift_JIS: money out and money in, a balance after each line",
         japanese,
         "JPY",
         false,
         Asks::nothing,
         {},
         {line("2024-03-14", "カード　ローソン　新宿店", -58000),
          line("2024-03-15", "振込　ヤマダショウジ（カ", 25000000), line("2024-03-18", "電気料金　東京電力", -782000)}},
        {"Chinese in GB18030: money out and money in, a balance after each line",
         chinese,
         "CNY",
         false,
         Asks::nothing,
         {},
         {line("2024-03-14", "超市购物 华联", -12850), line("2024-03-15", "工资 北京某某科技有限公司", 980000),
          line("2024-03-18", "电费 国家电网", -21530)}},

        // Nothing to check a guess by.
        {"Singapore, one line and no header: whether its amount is money out is asked",
         "11 Sep 2015,POS,7.80,,NETS QR FAIRPRICE XTRA\n",
         "SGD",
         false,
         Asks::sign,
         moneyOut,
         {line("2015-09-11", "NETS QR FAIRPRICE XTRA", -780)}},

        // Month words read whatever the computer's language.
        {"Australian, no header: day, short month and a two-digit year",
         "11 Sep 15,-45.10,\"EFTPOS WOOLWORTHS 1234 SYDNEY\",1954.90\n"
         "12 Sep 15,\"2,500.00\",\"SALARY ACME PTY LTD\",4454.90\n"
         "14 Sept 15,-120.00,\"BPAY AGL ENERGY\",4334.90\n",
         "AUD",
         false,
         Asks::nothing,
         {},
         {line("2015-09-11", "EFTPOS WOOLWORTHS 1234 SYDNEY", -4510), line("2015-09-12", "SALARY ACME PTY LTD", 250000),
          line("2015-09-14", "BPAY AGL ENERGY", -12000)},
         {},
         {},
         true},
    };
}

// Each layout is read once as written. Those marked eitherWay are then read again with their rows
// turned round, and must give the same question, the same lines and the same reasons for rows set
// aside.
TEST(BankReview, EveryLineIsReadRightSetAsideOrAskedAbout) {
    for (const Layout& layout : layouts()) {
        SCOPED_TRACE(layout.kind);
        const Review review = reviewOf(layout.bytes, layout.home, layout.card, layout.answer);
        EXPECT_EQ(review.asks, layout.asks);
        const BankImportRead& read = *review.read;
        // Compared in file order here, unlike in the turned read further down, where the order is
        // expected to differ.
        EXPECT_EQ(read.file.parsed->lines, layout.lines);
        // Checks the number of each row as well as its reason, so a closing balance taken for an
        // opening one fails, and so does a payment wrongly set aside.
        EXPECT_EQ(read.file.parsed->setAside, layout.aside);
        EXPECT_EQ(read.file.parsed->foreign, layout.foreign);
        // No export in this table has a row that cannot be read, so a refused row is a failure in
        // all of them.
        EXPECT_EQ(read.file.parsed->problems, (std::map<std::int64_t, BankRowProblem>{}));
        expectFiguresBearOut(read, layout.card);
        expectNoRowDropped(*read.rows, *read.file.parsed);
        if (!layout.eitherWay) continue;
        // headerRow counts from 0, so one is added to get the number of lines that must stay on
        // top, any lines above the header included. A file without a header gives 0 and is turned
        // round as a whole.
        const std::size_t header = read.mapping.hasHeader ? read.mapping.headerRow.value_or(0) + 1 : 0;
        // The same answer is passed on, and the columns, the direction and the sign are all
        // guessed afresh from the turned bytes.
        const Review turned = reviewOf(turnedRound(layout.bytes, header), layout.home, layout.card, layout.answer);
        EXPECT_EQ(turned.asks, layout.asks) << "written the other way round";
        EXPECT_EQ(sorted(turned.read->file.parsed->lines), sorted(layout.lines)) << "written the other way round";
        EXPECT_EQ(reasons(turned.read->file.parsed->setAside), reasons(layout.aside)) << "written the other way round";
        // The balance has to bear out the turned file too, which it can only do if the new
        // direction of the rows was noticed.
        expectFiguresBearOut(*turned.read, layout.card);
    }
    HomeCurrency::setCachedCode(std::nullopt);
}

// Taking the sign the file's balance gives back and forth: only the reading against the balance is
// warned of, and the right one never.
TEST(BankReview, OnlyTheSignThatRunsAgainstTheBalanceIsWarnedOf) {
    // The first layout is written newest first and gives the balance before each line, so the
    // direction of the rows has to be worked out before the balance can say anything about the
    // sign.
    const std::string newestFirst = layouts().front().bytes;
    const Review review = reviewOf(newestFirst, "EUR", false);
    // Fatal on purpose: the lines after it look inside the balances, which would not be there.
    ASSERT_TRUE(review.read->file.balances);
    EXPECT_FALSE(review.read->mapping.chargesPositive);
    EXPECT_TRUE(review.read->file.balances->newestFirst);
    for (const bool positive : {true, false}) {
        // Each turn starts from the read as it was before a sign was applied, so the second pass
        // does not build on the first and the order of the two values makes no difference.
        const BankFileRead file = BankFileReading::withSign(review.read->unturned, positive, false);
        ASSERT_TRUE(file.balances);
        // The file's own signs are right as written, so reading charges as positive is the turned
        // case. With positive true the warning must appear, and with false it must not.
        EXPECT_EQ(file.balances->turned, positive);
        // The wrong sign turns every line alike, so it is reported once as turned and not as a
        // list of single lines that disagree with the balance.
        EXPECT_TRUE(file.balances->disagreeing.empty());
    }
    HomeCurrency::setCachedCode(std::nullopt);
}

// Dates with month words read the same under every language the computer may be set to.
TEST(BankReview, MonthWordsReadAlikeInEveryLocale) {
    // The cells mix short and full month names, inflected forms such as the Greek one for May,
    // dots after short forms, two-digit years and three orders of day, month and year. Each must
    // give one day, whatever the default locale is.
    const struct {
        const char* cell;
        const char* day;
    } cells[] = {
        {"11 Sep 15", "2015-09-11"},
        {"11 Sept 2015", "2015-09-11"},
        {"Sep 11, 2015", "2015-09-11"},
        {"14 mars 2024", "2024-03-14"},
        {"14. M\u00E4rz 2024", "2024-03-14"},
        {"3 de mayo de 2024", "2024-05-03"},
        {"5 marca 2024", "2024-03-05"},
        {"14 \u043C\u0430\u0440. 2024", "2024-03-14"},
        {"14-okt-2024", "2024-10-14"},
        {"2 Haziran 2024", "2024-06-02"},
        {"2024\u5E743\u670814\u65E5", "2024-03-14"},
        {"21 \u039C\u03B1\u0390\u03BF\u03C5 2024", "2024-05-21"},
    };
    // The last layout has no header and dates such as 11 Sep 15 and 14 Sept 15, so its date column
    // can be found only if the month words are understood.
    const std::string file = layouts().back().bytes;
    // ICU expects a status that starts out as success and does nothing when it is handed one that
    // already holds a failure.
    UErrorCode status = U_ZERO_ERROR;
    // Held as a copy, because the default itself is changed in the loop and this value is needed
    // to put it back.
    const icu::Locale before = icu::Locale::getDefault();
    // English in both date orders, and languages whose own month words are not the English ones,
    // so a reader that relied on the default locale would miss some of the cells.
    for (const char* locale : {"en_US", "en_GB", "en_AU", "de_DE", "fr_FR", "ru_RU", "ja_JP"}) {
        SCOPED_TRACE(locale);
        icu::Locale::setDefault(icu::Locale(locale), status);
        for (const auto& c : cells) {
            const auto read = DayReading::bankFile(c.cell, true);
            // A cell that was not read is compared as the word none, so it fails with a clear
            // message instead of reaching into an empty result.
            EXPECT_EQ(read ? read->iso() : std::string("none"), c.day) << c.cell;
        }
        // Runs the whole review as well, because the guess of the columns has to recognise the
        // dates before a single cell is read for its day.
        const Review review = reviewOf(file, "AUD", false);
        // The file has three rows and no header. A smaller count means that a row was lost, for
        // instance one with a month word that this locale kept from being read.
        EXPECT_EQ(review.read->file.parsed->lines.size(), 3u);
        EXPECT_EQ(review.asks, Asks::nothing);
    }
    // The default locale belongs to the whole process, so the tests that run later would otherwise
    // run under ja_JP, the last one set.
    icu::Locale::setDefault(before, status);
    HomeCurrency::setCachedCode(std::nullopt);
}

} // namespace
} // namespace qor::test::review
