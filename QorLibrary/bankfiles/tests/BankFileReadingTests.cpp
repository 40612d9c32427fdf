// Exports of banks of many countries, written in their own languages, read as the sheet reads them:
// the bytes decoded, the rows split, the columns guessed and checked against the file's own
// balance, then every row read. Each row is read right, set aside with its reason, or refused with
// its reason, or the sheet asks first; none is read wrong without a word. The banks and their data
// are made up.
#include <bankfiles/BankFileReading.h>
#include <bankfiles/BankFile.h>
#include <base/HomeCurrency.h>

#include "BankLinePrint.h"
#include "BankRowsCounted.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace qor::test::fileReading {
namespace {

// What the sheet asks before the rows can be imported, and how the person answers.
enum class Asks { nothing, dateColumn, dayOrder, direction, amountColumns, fee, sign };

// One export with all that its reading must give. The layouts fill these members by position, so
// their order matters: a case that expects a foreign row but none set aside must write an empty
// pair of braces for the maps between. Members left off at the end take the defaults, so a plain
// file in euros ends at its lines. The maps are keyed by the row's number in the file, counted
// from 1 with the header as a row of its own.
struct Layout {
    // Names the case in a failure through SCOPED_TRACE, and states what is special about the file.
    const char* kind;
    // The file as the bank would send it, before decoding. Some layouts hold letters of one byte,
    // others UTF-8, so the decoding is part of what is tested.
    std::string bytes;
    // The library's currency. Rows whose currency differs from it are expected in the foreign map,
    // and amounts are hundredths of it even where a bank writes whole units: -1850 forints are
    // -185000.
    std::string home = "EUR";
    // The first question left open after the answer below is applied, as askedOf ranks them. A
    // file may leave a question open and still have its lines read: the two amount-like columns
    // -4,10 and -12,00 are asked about while the line already stands at -410.
    Asks asks = Asks::nothing;
    // Changes the guessed mapping as the person would in the sheet. Left empty, the guess is read
    // as it is.
    std::function<void(BankCSVMapping&)> answer = {};
    // Expected in the order of the file and not of the dates, so the Dutch export written newest
    // first begins with 18 March.
    std::vector<BankLine> lines = {};
    // Rows that are no transactions, each with the reason. In the French file with paired columns,
    // row 4 holds 0,00 on both sides and is set aside as zero.
    std::map<std::int64_t, BankRowAside> aside = {};
    // Rows in another currency than the home one, with their code. They are kept out of the lines
    // and not converted: the Estonian hotel of 95,00 is listed as row 4 with USD and appears in no
    // line.
    std::map<std::int64_t, std::string> foreign = {};
    // Rows that could not be read as they stand, with what is wrong in them. Under a mapping that
    // says amounts are in cents, -1,50 has decimals, so row 4 is refused for its amount instead of
    // being rounded or scaled.
    std::map<std::int64_t, BankRowProblem> refused = {};
};

// An expected line, with the date in ISO form whatever the file wrote, the description in the
// source's own encoding, and signed cents: money out is negative, so 4,35 beside Af is -435.
BankLine line(const char* date, const char* description, std::int64_t cents) {
    // The last member stays empty, for these layouts expect nothing beyond date, description and
    // amount.
    return {date, description, cents, std::nullopt};
}

// What readLayout hands back. The guess and the reading are kept apart because a person's answer
// changes the mapping that is read, while the guess still says what the file alone could settle.
struct Read {
    // As made from the rows, before any answer. askedOf takes its doubts about date, amount, fee
    // and sign from here.
    BankColumnGuess guess;
    // The lines, the rows left out and the balance checks, under the mapping with the answer
    // applied.
    BankFileRead read;
    // The rows as split, kept so that the test can hold them against what was parsed after
    // readLayout has returned.
    std::shared_ptr<const BankRows> rows;
};

// Takes a file through the steps of the sheet in their order, each using the result of the one
// before: text, separator, rows, guess, answer, lines, sign. It leaves the home currency set for
// the whole process, so a test that calls it clears the cached code when it is done.
Read readLayout(const std::string& bytes, const std::string& home,
                const std::function<void(BankCSVMapping&)>& answer = {}) {
    // Set before anything is read, and to the same code that is given to the reading below, so
    // that the cached currency and the one passed on cannot differ. Each call replaces the code of
    // the layout before it.
    HomeCurrency::setCachedCode(home);
    const BankFile file = BankFile::fromBytes("export.csv", bytes);
    // Looked for in the decoded text and not in the raw bytes, and used for the split in the next
    // step, so the rows and the flag given to the reading rest on the same separator.
    const std::string delimiter = BankCSV::delimiter(file.text);
    // Shared, since both the reading and the returned Read refer to these rows, and the reading
    // ends with this function.
    const auto rows = std::make_shared<const BankRows>(BankCSV::rows(file.text, delimiter));
    // The reading is told whether semicolons split the file, because the split rows no longer show
    // it.
    const BankFileReading reading(rows, delimiter == ";", home);
    // The guess has to come first, since the mapping that is read starts from it. The middle
    // member is a placeholder until the last step fills it.
    Read read{reading.guess(), {}, rows};
    // A copy, so that the answer leaves the returned guess untouched.
    BankCSVMapping mapping = read.guess.mapping;
    // An empty std::function throws when called, and most layouts give no answer.
    if (answer) answer(mapping);
    // The first flag says whether charges are written positive. It is false here, so amounts keep
    // the signs the file gives them: the Austrian card's 23,45 stays 2345. A file with its signs
    // the wrong way round also comes back that way, which the test of turned amounts relies on.
    read.read = BankFileReading::withSign(reading.read(mapping), false, false);
    return read;
}

// Gives one question even where several are open, the first in this order, so moving a check
// changes what a layout with two doubts reports. The doubts held in the guess stay whatever the
// person answers; the day order and the direction are taken from the reading, so an answer can
// settle them. No layout expects the date column, the day order or the sign to be asked, so a file
// that begins to raise one of these fails its case.
Asks askedOf(const Read& read) {
    // Comes first, as without a date column there is no day order to ask about.
    if (!read.guess.dateFound) return Asks::dateColumn;
    // Both orders fit the dates read. One day above 12 is enough to settle it: 14/03/2024 can only
    // have the day first, and then 01/03/2024 in the same file is the first of March.
    if (read.read.dayOrder == DayOrder::either) return Asks::dayOrder;
    // A direction column is in use but nothing says which of its values means money out. With
    // Afschrijving and Bijschrijving and no balance, picking column 3 leads here; naming the debit
    // value as well leads past it, and the question is gone.
    if (read.read.direction && !read.read.mapping.debitValue) return Asks::direction;
    // More than one column, or more than one order of a pair, could hold the amount, and no
    // balance decides. The pair 4,35 and empty, then empty and 2.410,00, is read as out and in,
    // yet still asked about because only the cells suggest it.
    if (read.guess.amountUnsure) return Asks::amountColumns;
    // A fee was counted into the amounts on the strength of its own signs alone. 100.00 with a fee
    // of -3.20 gives 9680, and 1.200,00 with a fee of 2,50 gives 119750; both are asked about.
    // Where a running or stated balance bears the fee out, as with the French frais, this stays
    // false.
    if (read.guess.feeUnsure) return Asks::fee;
    // Last, since a doubt about the sign matters once it is settled which column is the amount.
    if (read.guess.signUnsure) return Asks::sign;
    return Asks::nothing;
}

// The table the first test walks through, built anew on each call. Some words are cut into two
// literals right after a byte escape, and the cut must stay: a hex escape in C++ takes in every
// hex digit that follows, so in the Portuguese word the letter b after E9 would become part of the
// number. Letters beyond f end the escape by themselves, which is why other words are written in
// one piece.
std::vector<Layout> layouts() {
    // Row numbers in the maps depend on the header. An opening balance on the first line of data
    // is row 2 under a header and row 1 in a file without one. When a layout's rows are changed,
    // its balances have to be worked out again, for the test demands that any running or stated
    // balance agrees with the lines.
    return {
        // Direction columns in the bank's own words and letters, unsigned amounts beside them.
        {"Dutch: a column of Af and Bij",
         "Boekdatum;Omschrijving;Af/Bij;Bedrag\n"
         "20240314;Bakkerij De Korenschoof;Af;4,35\n"
         "20240315;Salaris maart;Bij;2.410,00\n"
         "20240318;Gemeente belastingen;Af;118,20\n",
         "EUR",
         Asks::nothing,
         {},
         {line("2024-03-14", "Bakkerij De Korenschoof", -435), line("2024-03-15", "Salaris maart", 241000),
          line("2024-03-18", "Gemeente belastingen", -11820)}},
        {"German: Soll and Haben as S and H",
         "Buchungstag;Verwendungszweck;Betrag;Soll/Haben\n"
         "14.03.2024;Backstube Lindner;3,80;S\n"
         "15.03.2024;Lohn M\xE4rz;2.150,00;H\n",
         "EUR",
         Asks::nothing,
         {},
         {line("2024-03-14", "Backstube Lindner", -380), line("2024-03-15", "Lohn März", 215000)}},
        {"Italian: a sign column of D and A",
         "Data contabile;Causale;Importo;Segno\n"
         "14/03/2024;PAGAMENTO POS FORNO ROSSI;6,20;D\n"
         "27/03/2024;ACCREDITO STIPENDIO;1.780,00;A\n",
         "EUR",
         Asks::nothing,
         {},
         {line("2024-03-14", "PAGAMENTO POS FORNO ROSSI", -620), line("2024-03-27", "ACCREDITO STIPENDIO", 178000)}},
        {"Spanish: Cargo and Abono",
         "Fecha operaci\xF3n;Concepto;Importe;Cargo/Abono\n"
         "14/03/2024;PANADERIA SOL;2,90;Cargo\n"
         "28/03/2024;NOMINA MARZO;1.920,00;Abono\n",
         "EUR",
         Asks::nothing,
         {},
         {line("2024-03-14", "PANADERIA SOL", -290), line("2024-03-28", "NOMINA MARZO", 192000)}},
        {"Portuguese: the values alone say D\xE9"
         "bito and Cr\xE9"
         "dito under a header no table knows",
         "Data movimento;Descritivo;Valor;Natureza\n"
         "14-03-2024;COMPRA PASTELARIA AVENIDA;3,10;D\xE9"
         "bito\n"
         "15-03-2024;TRF VENCIMENTO;1.450,00;Cr\xE9"
         "dito\n"
         "18-03-2024;PAGAMENTO SERVICOS AGUA;27,45;D\xE9"
         "bito\n",
         "EUR",
         Asks::nothing,
         {},
         {line("2024-03-14", "COMPRA PASTELARIA AVENIDA", -310), line("2024-03-15", "TRF VENCIMENTO", 145000),
          line("2024-03-18", "PAGAMENTO SERVICOS AGUA", -2745)}},
        {"Swedish: Uttag and Ins\xE4ttning in a column of their own",
         "Bokf\xF6ringsdag;Text;Belopp;Typ\n"
         "2024-03-14;Bageriet Vasa;45,00;Uttag\n"
         "2024-03-25;L\xF6n mars;28 400,00;Ins\xE4ttning\n",
         "SEK",
         Asks::nothing,
         {},
         {line("2024-03-14", "Bageriet Vasa", -4500), line("2024-03-25", "Lön mars", 2840000)}},
        {"Finnish: a plus or minus sign column",
         "Kirjausp\xE4iv\xE4;Saaja/Maksaja;M\xE4\xE4r\xE4;Etumerkki\n"
         "14.03.2024;Leipomo Aalto;5,60;-\n"
         "15.03.2024;Palkka maaliskuu;2 310,00;+\n",
         "EUR",
         Asks::nothing,
         {},
         {line("2024-03-14", "Leipomo Aalto", -560), line("2024-03-15", "Palkka maaliskuu", 231000)}},
        {"Lithuanian: D and K",
         "Data;Paskirtis;Suma;D/K;Valiuta\n"
         "2024-03-14;Kepykla \u0160ilas;4,20;D;EUR\n"
         "2024-03-15;Darbo u\u017Emokestis;1 640,00;K;EUR\n",
         "EUR",
         Asks::nothing,
         {},
         {line("2024-03-14", "Kepykla Šilas", -420), line("2024-03-15", "Darbo užmokestis", 164000)}},
        {"Estonian: Deebet and Kreedit, one line in another currency",
         "Kuup\xE4"
         "ev;Selgitus;Summa;Deebet/Kreedit;Valuuta\n"
         "14.03.2024;Pagarikoda;3,90;D;EUR\n"
         "15.03.2024;Palk;1 850,00;K;EUR\n"
         "16.03.2024;Hotell Riia;95,00;D;USD\n",
         "EUR",
         Asks::nothing,
         {},
         {line("2024-03-14", "Pagarikoda", -390), line("2024-03-15", "Palk", 185000)},
         {},
         {{4, "USD"}}},
        {"two values no table knows, the running balance telling which is money out",
         "Date;Text;Amount;Kind;Balance\n"
         "2024-03-14;Bakery Oak;4,35;Afschrijving;995,65\n"
         "2024-03-15;Salary March;2.410,00;Bijschrijving;3.405,65\n"
         "2024-03-18;Water board;118,20;Afschrijving;3.287,45\n",
         "EUR",
         Asks::nothing,
         {},
         {line("2024-03-14", "Bakery Oak", -435), line("2024-03-15", "Salary March", 241000),
          line("2024-03-18", "Water board", -11820)}},
        {"two values no table knows and no balance: once the column is picked, the sheet asks which means out",
         "Date;Text;Amount;Kind\n"
         "2024-03-14;Bakery Oak;4,35;Afschrijving\n"
         "2024-03-15;Salary March;2.410,00;Bijschrijving\n",
         "EUR",
         Asks::direction,
         [](BankCSVMapping& m) { m.direction = 3; },
         {},
         {},
         {},
         {{2, BankRowProblem::direction}, {3, BankRowProblem::direction}}},
        {"the same file once the person says Afschrijving is money out",
         "Date;Text;Amount;Kind\n"
         "2024-03-14;Bakery Oak;4,35;Afschrijving\n"
         "2024-03-15;Salary March;2.410,00;Bijschrijving\n",
         "EUR",
         Asks::nothing,
         [](BankCSVMapping& m) {
             // Columns count from 0: Date, Text, Amount, Kind. The guess does not take up this
             // column by itself, as neither its header nor its values are known words and no
             // balance tells them apart.
             m.direction = 3;
             // Turns the unsigned 4,35 into -435. In the layout before this one, the same rows
             // without this value are both refused for their direction instead of being read as
             // money in.
             m.debitValue = "Afschrijving";
             // The other value is named too, so that 2.410,00 is read as 241000 because it is
             // known to be money in and not merely because it is not the debit value.
             m.creditValue = "Bijschrijving";
         },
         {line("2024-03-14", "Bakery Oak", -435), line("2024-03-15", "Salary March", 241000)}},

        {"amounts written in cents, once the person says so; one written with decimals is refused",
         "Fecha;Concepto;Importe c\xE9ntimos\n"
         "2024-03-14;PANADERIA SOL;-290\n"
         "2024-03-28;NOMINA MARZO;192000\n"
         "2024-03-29;CAFE;-1,50\n",
         "EUR",
         Asks::nothing,
         [](BankCSVMapping& m) { m.amountsInMinorUnits = true; },
         {line("2024-03-14", "PANADERIA SOL", -290), line("2024-03-28", "NOMINA MARZO", 192000)},
         {},
         {},
         {{4, BankRowProblem::amount}}},

        // The amount among columns no header names, checked against the balance.
        {"no header: a sequence with a trailing sign, a record code and the balance before the amount",
         "17-;20;14.03.2024;1.976,55;-23,45;SUPERMARKT NOORD\n"
         "18-;20;15.03.2024;1.969,60;-6,95;CAFE HAVEN\n"
         "19-;20;18.03.2024;4.119,60;2.150,00;SALARIS\n",
         "EUR",
         Asks::nothing,
         {},
         {line("2024-03-14", "SUPERMARKT NOORD", -2345), line("2024-03-15", "CAFE HAVEN", -695),
          line("2024-03-18", "SALARIS", 215000)}},
        {"no header and no balance: a year and zero-padded references are never the amount",
         "2024;000451;14.03.2024;BOULANGERIE DU PORT;-4,10\n"
         "2024;000452;15.03.2024;VIREMENT SALAIRE;1.890,00\n",
         "EUR",
         Asks::nothing,
         {},
         {line("2024-03-14", "BOULANGERIE DU PORT", -410), line("2024-03-15", "VIREMENT SALAIRE", 189000)}},
        {"no header, two amount-like columns and no balance to tell: the sheet asks",
         "14.03.2024;BAKERY;-4,10;-12,00\n"
         "15.03.2024;SALARY;1.890,00;3,00\n",
         "EUR",
         Asks::amountColumns,
         {},
         {line("2024-03-14", "BAKERY", -410), line("2024-03-15", "SALARY", 189000)}},
        {"newest first: the balance above each line is the one after the line below it",
         "Datum;Omschrijving;Bedrag;Saldo na mutatie\n"
         "18-03-2024;Salaris;2.150,00;4.119,60\n"
         "15-03-2024;Cafe Haven;-6,95;1.969,60\n"
         "14-03-2024;Supermarkt Noord;-23,45;1.976,55\n",
         "EUR",
         Asks::nothing,
         {},
         {line("2024-03-18", "Salaris", 215000), line("2024-03-15", "Cafe Haven", -695),
          line("2024-03-14", "Supermarkt Noord", -2345)}},

        // Paired debit and credit columns, the other cell at zero.
        {"French: D\xE9"
         "bit and Cr\xE9"
         "dit written 0,00 on the other side",
         "Date;Libell\xE9;D\xE9"
         "bit;Cr\xE9"
         "dit\n"
         "14/03/2024;BOULANGERIE DU PORT;4,10;0,00\n"
         "15/03/2024;VIREMENT SALAIRE;0,00;1.890,00\n"
         "16/03/2024;FRAIS CORRIGES;0,00;0,00\n",
         "EUR",
         Asks::nothing,
         {},
         {line("2024-03-14", "BOULANGERIE DU PORT", -410), line("2024-03-15", "VIREMENT SALAIRE", 189000)},
         {{4, BankRowAside::zero}}},
        {"German: Soll and Haben columns with zeros",
         "Buchungsdatum;Buchungstext;Soll;Haben;W\xE4hrung\n"
         "14.03.2024;Backstube Lindner;3,80;0,00;EUR\n"
         "15.03.2024;Lohn M\xE4rz;0,00;2.150,00;EUR\n",
         "EUR",
         Asks::nothing,
         {},
         {line("2024-03-14", "Backstube Lindner", -380), line("2024-03-15", "Lohn März", 215000)}},
        {"no header: money in before money out, put right by the balance",
         "14.03.2024;BAKERY OAK;0,00;4,35;995,65\n"
         "15.03.2024;SALARY;2.410,00;0,00;3.405,65\n"
         "18.03.2024;WATER BOARD;0,00;118,20;3.287,45\n",
         "EUR",
         Asks::nothing,
         {},
         {line("2024-03-14", "BAKERY OAK", -435), line("2024-03-15", "SALARY", 241000),
          line("2024-03-18", "WATER BOARD", -11820)}},
        {"no header and no balance: a pair whose order only the cells say is asked about",
         "14.03.2024;BAKERY OAK;4,35;\n"
         "15.03.2024;SALARY;;2.410,00\n",
         "EUR",
         Asks::amountColumns,
         {},
         {line("2024-03-14", "BAKERY OAK", -435), line("2024-03-15", "SALARY", 241000)}},

        // Currency columns in other languages, and bare codes.
        {"Dutch Valuta and German W\xE4hrung, a litas line in a euro library",
         "Datum;Naam;Bedrag;Valuta\n"
         "2024-03-14;Bakkerij;-4,35;EUR\n"
         "2004-03-15;Oude rekening;-120,00;LTL\n"
         "2024-03-18;Hotel Praag;-95,00;CZK\n",
         "EUR",
         Asks::nothing,
         {},
         {line("2024-03-14", "Bakkerij", -435)},
         {},
         {{3, "LTL"}, {4, "CZK"}}},
        {"French Devise beside a purchase's original currency",
         "Date op\xE9ration;Libell\xE9;Montant;Devise;Montant origine;Devise origine\n"
         "14/03/2024;HOTEL LONDON;-120,00;EUR;-102,00;GBP\n"
         "15/03/2024;PHARMACIE;-8,40;EUR;-8,40;EUR\n",
         "EUR",
         Asks::nothing,
         {},
         {line("2024-03-14", "HOTEL LONDON", -12000), line("2024-03-15", "PHARMACIE", -840)}},
        {"no header: a bare currency-code column",
         "14.03.2024;BAKERY;-4,10;EUR\n"
         "15.03.2024;HOTEL OSLO;-950,00;NOK\n",
         "EUR",
         Asks::nothing,
         {},
         {line("2024-03-14", "BAKERY", -410)},
         {},
         {{2, "NOK"}}},

        // Balance, turnover and summary lines, and lines not booked yet.
        {"German opening and closing balances around the lines",
         "Buchungstag;Verwendungszweck;Betrag;Saldo\n"
         "01.03.2024;Anfangssaldo;;1.000,00\n"
         "14.03.2024;Backstube Lindner;-3,80;996,20\n"
         "15.03.2024;Lohn M\xE4rz;2.150,00;3.146,20\n"
         "31.03.2024;Endsaldo;;3.146,20\n",
         "EUR",
         Asks::nothing,
         {},
         {line("2024-03-14", "Backstube Lindner", -380), line("2024-03-15", "Lohn März", 215000)},
         {{2, BankRowAside::opening}, {5, BankRowAside::closing}}},
        {"Italian and Finnish balance lines, a total with no date, a payee called Total",
         "Data;Descrizione;Importo\n"
         "Saldo iniziale al 01/03/2024;;1.000,00\n"
         "14/03/2024;TOTAL ERG STAZIONE;-40,00\n"
         "15/03/2024;Loppusaldo;960,00\n"
         "Total;;-40,00\n",
         "EUR",
         Asks::nothing,
         {},
         {line("2024-03-14", "TOTAL ERG STAZIONE", -4000)},
         {{2, BankRowAside::opening}, {4, BankRowAside::closing}, {5, BankRowAside::total}}},
        {"Latvian turnover lines of money out and money in, and a pending line",
         "Datums;Apraksts;Summa;Statuss\n"
         "14.03.2024;Maiznica;-2,40;Apstr\xE2"
         "d\xE2"
         "ts\n"
         "15.03.2024;Alga;1.300,00;Apstr\xE2"
         "d\xE2"
         "ts\n"
         "16.03.2024;Degviela;-45,00;Gaida\n"
         ";Debeta apgroz\xEEjums;2,40;\n"
         ";Kred\xEEta apgroz\xEEjums;1.300,00;\n",
         "EUR",
         Asks::nothing,
         {},
         {line("2024-03-14", "Maiznica", -240), line("2024-03-15", "Alga", 130000)},
         {{4, BankRowAside::notBooked}, {5, BankRowAside::total}, {6, BankRowAside::total}}},

        // Record types written as numbers: never the amount, and their balance and total rows set aside.
        {"Hungarian, no header: whole forints beside a record type of 10, 20 and 86",
         "20240301;10;125000;\n"
         "20240304;20;-1850;P\u00E9ks\u00E9g Kov\u00E1cs\n"
         "20240305;20;412000;Fizet\u00E9s m\u00E1rcius\n"
         "20240311;20;-23400;Villanysz\u00E1mla\n"
         "20240331;86;511750;\n",
         "HUF",
         Asks::nothing,
         {},
         {line("2024-03-04", "P\u00E9ks\u00E9g Kov\u00E1cs", -185000),
          line("2024-03-05", "Fizet\u00E9s m\u00E1rcius", 41200000),
          line("2024-03-11", "Villanysz\u00E1mla", -2340000)},
         {{1, BankRowAside::opening}, {5, BankRowAside::closing}}},
        {"German record types 1, 2, 3 and 9: opening, lines, closing and their total",
         "Satzart;Buchungstag;Verwendungszweck;Betrag\n"
         "1;01.03.2024;;1.000,00\n"
         "2;14.03.2024;Backstube Lindner;-3,80\n"
         "2;15.03.2024;Lohn M\xE4rz;2.150,00\n"
         "2;18.03.2024;Stadtwerke;-51,00\n"
         "3;31.03.2024;;3.095,20\n"
         "9;31.03.2024;;2.095,20\n",
         "EUR",
         Asks::nothing,
         {},
         {line("2024-03-14", "Backstube Lindner", -380), line("2024-03-15", "Lohn März", 215000),
          line("2024-03-18", "Stadtwerke", -5100)},
         {{2, BankRowAside::opening}, {6, BankRowAside::closing}, {7, BankRowAside::total}}},
        {"French, no header: a day's balance between the lines under its own record type",
         "01/03/2024;;10;1.000,00\n"
         "14/03/2024;BOULANGERIE DU PORT;20;-4,10\n"
         "14/03/2024;PHARMACIE CENTRALE;20;-12,60\n"
         "14/03/2024;;82;983,30\n"
         "15/03/2024;VIREMENT SALAIRE;20;1.890,00\n"
         "15/03/2024;;82;2.873,30\n"
         "31/03/2024;;86;2.873,30\n",
         "EUR",
         Asks::nothing,
         {},
         {line("2024-03-14", "BOULANGERIE DU PORT", -410), line("2024-03-14", "PHARMACIE CENTRALE", -1260),
          line("2024-03-15", "VIREMENT SALAIRE", 189000)},
         {{1, BankRowAside::opening},
          {4, BankRowAside::balance},
          {6, BankRowAside::closing},
          {7, BankRowAside::closing}}},
        {"Italian record types beside a running balance",
         "Tipo;Data;Descrizione;Importo;Saldo\n"
         "10;01/03/2024;;;1.000,00\n"
         "20;14/03/2024;PAGAMENTO POS FORNO ROSSI;-6,20;993,80\n"
         "20;15/03/2024;ACCREDITO STIPENDIO;1.780,00;2.773,80\n"
         "20;18/03/2024;BOLLETTA LUCE;-48,30;2.725,50\n"
         "86;31/03/2024;;;2.725,50\n",
         "EUR",
         Asks::nothing,
         {},
         {line("2024-03-14", "PAGAMENTO POS FORNO ROSSI", -620), line("2024-03-15", "ACCREDITO STIPENDIO", 178000),
          line("2024-03-18", "BOLLETTA LUCE", -4830)},
         {{2, BankRowAside::opening}, {6, BankRowAside::closing}}},
        {"codes of the kind of each transaction: every row is a line, none is the amount",
         "Date,Description,Code,Amount,Balance\n"
         "2024-03-14,CORNER SHOP,1,-4.35,995.65\n"
         "2024-03-15,SALARY ACME,2,2410.00,3405.65\n"
         "2024-03-18,CORNER SHOP,1,-6.10,3399.55\n"
         "2024-03-19,BUS PASS,1,-30.00,3369.55\n"
         "2024-03-20,ACCOUNT FEE,3,-2.50,3367.05\n"
         "2024-03-21,REFUND,2,6.10,3373.15\n",
         "GBP",
         Asks::nothing,
         {},
         {line("2024-03-14", "CORNER SHOP", -435), line("2024-03-15", "SALARY ACME", 241000),
          line("2024-03-18", "CORNER SHOP", -610), line("2024-03-19", "BUS PASS", -3000),
          line("2024-03-20", "ACCOUNT FEE", -250), line("2024-03-21", "REFUND", 610)}},
        {"Norwegian: Ut fra konto and Inn p\xE5 konto beside an interest date",
         "Dato;Forklaring;Rentedato;Ut fra konto;Inn p\xE5 konto\n"
         "14.03.2024;Bakeri Hansen;14.03.2024;45,00;\n"
         "15.03.2024;L\xF8nn mars;15.03.2024;;28 400,00\n",
         "NOK",
         Asks::nothing,
         {},
         {line("2024-03-14", "Bakeri Hansen", -4500), line("2024-03-15", "L\u00F8nn mars", 2840000)}},
        // Month words of other languages are read under a date pattern only: the guess gives the one
        // that reads every date, where the usual forms read some of them or none.
        {"Dutch month words, of which the usual forms read only April's",
         "Datum;Omschrijving;Bedrag\n"
         "14 mrt 2024;Bakkerij De Korenschoof;-4,35\n"
         "2 apr 2024;Salaris maart;2.410,00\n"
         "3 okt. 2024;Gemeente belastingen;-118,20\n",
         "EUR",
         Asks::nothing,
         {},
         {line("2024-03-14", "Bakkerij De Korenschoof", -435), line("2024-04-02", "Salaris maart", 241000),
          line("2024-10-03", "Gemeente belastingen", -11820)}},
        {"German month words written out, none of which the usual forms read",
         "Buchungstag;Verwendungszweck;Betrag\n"
         "14. M\xE4rz 2024;Backstube Lindner;-3,80\n"
         "2. Mai 2024;Lohn April;2.150,00\n"
         "18. Dezember 2024;Stadtwerke;-51,00\n",
         "EUR",
         Asks::nothing,
         {},
         {line("2024-03-14", "Backstube Lindner", -380), line("2024-05-02", "Lohn April", 215000),
          line("2024-12-18", "Stadtwerke", -5100)}},

        // Exports of further countries: counters, account and reference numbers beside the money,
        // value-date columns named like currency ones, grouping marks of their own.
        {"Polish in Windows-1250: the transaction's kind beside its text, a balance after each line",
         "Data operacji;Data waluty;Typ transakcji;Kwota;Waluta;Saldo po transakcji;Opis transakcji\n"
         "2024-03-14;2024-03-14;P\xB3"
         "atno\x9C\xE6 kart\xB9;-45,99;PLN;1 954,01;Biedronka Warszawa\n"
         "2024-03-15;2024-03-15;Przelew przychodz\xB9"
         "cy;5 200,00;PLN;7 154,01;Wynagrodzenie marzec\n"
         "2024-03-18;2024-03-16;P\xB3"
         "atno\x9C\xE6 kart\xB9;-120,00;PLN;7 034,01;Orlen Stacja 4021\n",
         "PLN",
         Asks::nothing,
         {},
         {line("2024-03-14", "Biedronka Warszawa", -4599), line("2024-03-15", "Wynagrodzenie marzec", 520000),
          line("2024-03-18", "Orlen Stacja 4021", -12000)}},
        {"Czech: a movement number and a variable symbol beside the amount, under a preamble of balances",
         "\u010C\u00EDslo \u00FA\u010Dtu;2100123456/2010\n"
         "Po\u010D\u00E1te\u010Dn\u00ED z\u016Fstatek;12 000,00\n"
         "\n"
         "ID pohybu;Datum;Objem;M\u011Bna;Proti\u00FA\u010Det;N\u00E1zev proti\u00FA\u010Dtu;VS;Typ\n"
         "24871001;14.03.2024;-1 250,00;CZK;;Albert Praha;;Platba kartou\n"
         "24871002;15.03.2024;38 500,00;CZK;1234567890/0800;ACME s.r.o.;20240315;P\u0159\u00EDjem p\u0159evodem\n"
         "24871003;18.03.2024;-2 198,50;CZK;2345678901/0300;Pra\u017Esk\u00E1 energetika;7700123;"
         "Platba p\u0159evodem\n",
         "CZK",
         Asks::nothing,
         {},
         {line("2024-03-14", "Albert Praha", -125000), line("2024-03-15", "ACME s.r.o.", 3850000),
          line("2024-03-18", "Pra\u017Esk\u00E1 energetika", -219850)}},
        {"Swedish, newest first: a row counter, clearing, account and reference numbers, three dates, Valuta the "
         "currency",
         "Radnr,Clnr,Kontonr,Produkt,Valuta,Bokfdag,Transdag,Valutadag,Referens,Transaktionstyp,Beskrivning,Belopp,"
         "Bokf\u00F6rt saldo\n"
         "1,8327,9123456789,Privatkonto,SEK,2024-03-18,2024-03-16,2024-03-18,5484381234,Kortk\u00F6p,"
         "ICA NARA HORNSTULL,-245.50,32340.75\n"
         "2,8327,9123456789,Privatkonto,SEK,2024-03-15,2024-03-15,2024-03-15,1002003004,Ins\u00E4ttning,"
         "L\u00D6N ACME AB,28400.00,32586.25\n"
         "3,8327,9123456789,Privatkonto,SEK,2024-03-14,2024-03-13,2024-03-14,5484381107,Kortk\u00F6p,"
         "SL ACCESS,-970.00,4186.25\n",
         "SEK",
         Asks::nothing,
         {},
         {line("2024-03-18", "ICA NARA HORNSTULL", -24550), line("2024-03-15", "L\u00D6N ACME AB", 2840000),
          line("2024-03-14", "SL ACCESS", -97000)}},
        {"Swiss: Belastung and Gutschrift grouped with apostrophes, Valuta the value date",
         "Buchungsdatum;Valuta;Buchungstext;Belastung;Gutschrift;Saldo CHF\n"
         "14.03.2024;14.03.2024;Migros Z\u00FCrich HB;23.45;;4'976.55\n"
         "15.03.2024;15.03.2024;Lohn M\u00E4rz ACME AG;;6'850.00;11'826.55\n"
         "18.03.2024;19.03.2024;Swisscom Rechnung;1\u2019049.90;;10\u2019776.65\n",
         "CHF",
         Asks::nothing,
         {},
         {line("2024-03-14", "Migros Z\u00FCrich HB", -2345), line("2024-03-15", "Lohn M\u00E4rz ACME AG", 685000),
          line("2024-03-18", "Swisscom Rechnung", -104990)}},
        {"Belgian: Munt the currency, Valuta the value date, a statement number on every row",
         "Rekeningnummer;Rubrieknaam;Naam;Munt;Afschriftnummer;Datum;Omschrijving;Valuta;Bedrag;Saldo\n"
         "BE68 5390 0754 7034;Zichtrekening;J. Peeters;EUR;2024003;14/03/2024;BANCONTACT DELHAIZE GENT;"
         "14/03/2024;-23,45;1.976,55\n"
         "BE68 5390 0754 7034;Zichtrekening;J. Peeters;EUR;2024003;15/03/2024;LOON MAART ACME NV;15/03/2024;"
         "2.150,00;4.126,55\n"
         "BE68 5390 0754 7034;Zichtrekening;J. Peeters;EUR;2024003;18/03/2024;DOMICILIERING PROXIMUS;"
         "18/03/2024;-49,99;4.076,56\n",
         "EUR",
         Asks::nothing,
         {},
         {line("2024-03-14", "BANCONTACT DELHAIZE GENT", -2345), line("2024-03-15", "LOON MAART ACME NV", 215000),
          line("2024-03-18", "DOMICILIERING PROXIMUS", -4999)}},
        {"Finnish: amounts signed with a plus, account numbers and a long reference beside them",
         "Kirjausp\u00E4iv\u00E4;Arvop\u00E4iv\u00E4;M\u00E4\u00E4r\u00E4;Saaja/Maksaja;Tilinumero;Tapahtuma;"
         "Viite;Viesti\n"
         "14.03.2024;14.03.2024;-5,60;Leipomo Aalto;;KORTTIOSTO;;\n"
         "15.03.2024;15.03.2024;+2 310,00;ACME Oy;FI21 1234 5600 0007 85;PALKKA;;Palkka maaliskuu\n"
         "18.03.2024;18.03.2024;-64,20;Helen Oy;FI49 5000 9420 0287 30;E-LASKU;00000000000012345672;\n",
         "EUR",
         Asks::nothing,
         {},
         {line("2024-03-14", "Leipomo Aalto", -560), line("2024-03-15", "ACME Oy", 231000),
          line("2024-03-18", "Helen Oy", -6420)}},
        {"Austrian card: the original amount with its currency code in the cell before the amount in euros",
         "Datum;H\u00E4ndler;Betrag in Originalw\u00E4hrung;Kurs;Betrag in EUR;Fremdw\u00E4hrungsentgelt\n"
         "14.03.2024;AMAZON.DE;EUR 23,45;;23,45;0,00\n"
         "15.03.2024;HOTEL SACHER WIEN;EUR 189,00;;189,00;0,00\n"
         "18.03.2024;UBER *TRIP LONDON;GBP 18,40;1,1684;21,50;0,32\n",
         "EUR",
         Asks::nothing,
         {},
         {line("2024-03-14", "AMAZON.DE", 2345), line("2024-03-15", "HOTEL SACHER WIEN", 18900),
          line("2024-03-18", "UBER *TRIP LONDON", 2150)}},
        {"a money app's amount, fee and balance, lines in two currencies and one still pending",
         "Type,Product,Started Date,Completed Date,Description,Amount,Fee,Currency,State,Balance\n"
         "CARD_PAYMENT,Current,2024-03-14 09:12:01,2024-03-14 10:02:11,Corner Cafe,-4.50,0.00,EUR,COMPLETED,95.50\n"
         "TOPUP,Current,2024-03-15 08:00:00,2024-03-15 08:00:05,Top-up by card,50.00,0.00,EUR,COMPLETED,145.50\n"
         "CARD_PAYMENT,Current,2024-03-16 19:40:00,2024-03-16 20:00:00,Pub London,-20.00,0.00,GBP,COMPLETED,"
         "80.00\n"
         "CARD_PAYMENT,Current,2024-03-18 12:00:00,,Bakery,-3.20,0.00,EUR,PENDING,\n",
         "EUR",
         Asks::nothing,
         {},
         {line("2024-03-14", "Corner Cafe", -450), line("2024-03-15", "Top-up by card", 5000)},
         {{5, BankRowAside::notBooked}},
         {{4, "GBP"}}},
        {"amounts with their currency codes in the cell, before and after the number",
         "Datum;Text;Betrag\n"
         "14.03.2024;B\u00E4ckerei;-3,80 EUR\n"
         "15.03.2024;Hotel Z\u00FCrich;CHF -120,00\n"
         "16.03.2024;Lohn;EUR 2.150,00\n",
         "EUR",
         Asks::nothing,
         {},
         {line("2024-03-14", "B\u00E4ckerei", -380), line("2024-03-16", "Lohn", 215000)},
         {},
         {{3, "CHF"}}},
        {"the amount in euros before the amount in the currency of the purchase and its code",
         "Datum,Empf\u00E4nger,Kontonummer,Transaktionstyp,Verwendungszweck,Betrag (EUR),Betrag (Fremdw\u00E4hrung),"
         "Fremdw\u00E4hrung,Wechselkurs\n"
         "2024-03-14,Backstube,,MasterCard Zahlung,,-3.80,,,\n"
         "2024-03-15,Uber London,,MasterCard Zahlung,,-21.50,-18.40,GBP,1.1684\n"
         "2024-03-16,ACME GmbH,DE89370400440532013000,Gutschrift,Lohn M\u00E4rz,2150.00,,,\n",
         "EUR",
         Asks::nothing,
         {},
         {line("2024-03-14", "Backstube", -380), line("2024-03-15", "Uber London", -2150),
          line("2024-03-16", "ACME GmbH", 215000)}},
        {"the original amount and its currency before the amount in the account's, checked by the balance",
         "Date;Description;Original amount;Original currency;Amount;Balance\n"
         "14.03.2024;Pub London;-18,40;GBP;-21,50;978,50\n"
         "15.03.2024;Migros;-23,45;CHF;-24,60;953,90\n"
         "16.03.2024;Salary;2.150,00;EUR;2.150,00;3.103,90\n",
         "EUR",
         Asks::nothing,
         {},
         {line("2024-03-14", "Pub London", -2150), line("2024-03-15", "Migros", -2460),
          line("2024-03-16", "Salary", 215000)}},
        // A fee beside a gross amount is in the line's money: the balance says whether and which way,
        // else the fees' own signs do and the sheet names the column taken.
        {"a payment service's gross, fee and net: the net is read",
         "Date,Time,Name,Type,Status,Currency,Gross,Fee,Net\n"
         "03/14/2024,09:30:11,Blue Bottle Coffee,Payment,Completed,USD,-4.50,0.00,-4.50\n"
         "03/15/2024,10:02:44,Jane Doe,Payment Received,Completed,USD,100.00,-3.20,96.80\n"
         "03/18/2024,16:40:02,Jane Doe,Refund,Completed,USD,-20.00,0.50,-19.50\n",
         "USD",
         Asks::nothing,
         {},
         {line("2024-03-14", "Blue Bottle Coffee", -450), line("2024-03-15", "Jane Doe", 9680),
          line("2024-03-18", "Jane Doe", -1950)}},
        {"the same service without its net: fees written negative are added, and the column is named",
         "Date,Time,Name,Type,Status,Currency,Gross,Fee\n"
         "03/14/2024,09:30:11,Blue Bottle Coffee,Payment,Completed,USD,-4.50,0.00\n"
         "03/15/2024,10:02:44,Jane Doe,Payment Received,Completed,USD,100.00,-3.20\n"
         "03/18/2024,16:40:02,Jane Doe,Refund,Completed,USD,-20.00,0.50\n",
         "USD",
         Asks::fee,
         {},
         {line("2024-03-14", "Blue Bottle Coffee", -450), line("2024-03-15", "Jane Doe", 9680),
          line("2024-03-18", "Jane Doe", -1950)}},
        {"German: Betrag and a Gebühr written as a charge, taken off",
         "Buchungsdatum;Empf\u00E4nger;Verwendungszweck;Betrag;Geb\u00FChr;W\u00E4hrung\n"
         "14.03.2024;Stadtwerke K\u00F6ln;Abschlag M\u00E4rz;-85,00;0,00;EUR\n"
         "15.03.2024;Nordlicht Design GmbH;Rechnung 2024-117;1.200,00;2,50;EUR\n"
         "18.03.2024;Hotel Seeblick;Auslands\u00FCberweisung;-300,00;1,50;EUR\n",
         "EUR",
         Asks::fee,
         {},
         {line("2024-03-14", "Abschlag M\u00E4rz", -8500), line("2024-03-15", "Rechnung 2024-117", 119750),
          line("2024-03-18", "Auslands\u00FCberweisung", -30150)}},
        {"French: the balance moves by the amount with its frais taken off",
         "Date op\u00E9ration;Libell\u00E9;Montant;Frais;Solde\n"
         "14/03/2024;RETRAIT DAB LONDRES;-100,00;3,50;896,50\n"
         "15/03/2024;VIREMENT SALAIRE;2 100,00;0,00;2 996,50\n"
         "18/03/2024;PAIEMENT CB ETRANGER;-45,00;1,20;2 950,30\n",
         "EUR",
         Asks::nothing,
         {},
         {line("2024-03-14", "RETRAIT DAB LONDRES", -10350), line("2024-03-15", "VIREMENT SALAIRE", 210000),
          line("2024-03-18", "PAIEMENT CB ETRANGER", -4620)}},
        {"Dutch: kosten already in the amount, as the balance shows, are not taken twice",
         "Datum;Omschrijving;Bedrag;Kosten;Saldo\n"
         "14-03-2024;Geldautomaat Brussel;-52,00;2,00;948,00\n"
         "15-03-2024;Salaris maart;2.410,00;0,00;3.358,00\n"
         "18-03-2024;Betaling buitenland;-31,50;1,50;3.326,50\n",
         "EUR",
         Asks::nothing,
         {},
         {line("2024-03-14", "Geldautomaat Brussel", -5200), line("2024-03-15", "Salaris maart", 241000),
          line("2024-03-18", "Betaling buitenland", -3150)}},
        {"a money app's fee written as a charge beside the amount, borne out by its balance",
         "Type,Product,Started Date,Completed Date,Description,Amount,Fee,Currency,State,Balance\n"
         "CARD_PAYMENT,Current,2024-03-14 09:12:01,2024-03-14 10:02:11,Corner Cafe,-4.50,0.00,EUR,COMPLETED,95.50\n"
         "ATM,Current,2024-03-15 08:00:00,2024-03-15 08:00:05,Cash at Bahnhof,-50.00,1.00,EUR,COMPLETED,44.50\n"
         "TOPUP,Current,2024-03-16 19:40:00,2024-03-16 20:00:00,Top-up by card,50.00,0.00,EUR,COMPLETED,94.50\n",
         "EUR",
         Asks::nothing,
         {},
         {line("2024-03-14", "Corner Cafe", -450), line("2024-03-15", "Cash at Bahnhof", -5100),
          line("2024-03-16", "Top-up by card", 5000)}},
        {"Italian: no running balance, and the stated balances bear out commissioni taken off",
         "Data;Descrizione;Importo;Commissioni\n"
         ";Saldo iniziale;500,00;\n"
         "14/03/2024;Bonifico estero;-300,00;2,00\n"
         "15/03/2024;Stipendio marzo;1.900,00;0,00\n"
         "18/03/2024;Prelievo ATM estero;-50,00;3,00\n"
         ";Saldo finale;2.045,00;\n",
         "EUR",
         Asks::nothing,
         {},
         {line("2024-03-14", "Bonifico estero", -30200), line("2024-03-15", "Stipendio marzo", 190000),
          line("2024-03-18", "Prelievo ATM estero", -5300)},
         {{2, BankRowAside::opening}, {6, BankRowAside::closing}}},
        {"Spanish: the stated balances show the comisi\u00F3n already in the amount",
         "Fecha;Concepto;Importe;Comisi\u00F3n\n"
         ";Saldo inicial;1.000,00;\n"
         "14/03/2024;Transferencia enviada;-201,50;1,50\n"
         "15/03/2024;N\u00F3mina marzo;1.850,00;0,00\n"
         "18/03/2024;Recibo luz;-64,30;0,00\n"
         ";Saldo final;2.584,20;\n",
         "EUR",
         Asks::nothing,
         {},
         {line("2024-03-14", "Transferencia enviada", -20150), line("2024-03-15", "N\u00F3mina marzo", 185000),
          line("2024-03-18", "Recibo luz", -6430)},
         {{2, BankRowAside::opening}, {6, BankRowAside::closing}}},
        {"Hungarian: the other party's name before the notice, whole forints grouped with spaces",
         "K\u00F6nyvel\u00E9s d\u00E1tuma;Ellenoldali n\u00E9v;K\u00F6zlem\u00E9ny;\u00D6sszeg;P\u00E9nznem;Egyenleg\n"
         "2024.03.14.;Spar Budapest;;-4 590;HUF;195 410\n"
         "2024.03.15.;ACME Kft.;Fizet\u00E9s m\u00E1rcius;412 000;HUF;607 410\n"
         "2024.03.18.;MVM Energia;Villanysz\u00E1mla;-23 400;HUF;584 010\n",
         "HUF",
         Asks::nothing,
         {},
         {line("2024-03-14", "Spar Budapest", -459000), line("2024-03-15", "ACME Kft.", 41200000),
          line("2024-03-18", "MVM Energia", -2340000)}},
    };
}

// Runs each layout through one set of checks, so a new bank is a new entry in the table and no new
// test. The checks are expectations and not assertions, so one wrong layout reports all its
// differences and the rest are still read.
TEST(BankFileReading, EveryRowIsReadRightSetAsideOrRefusedWithItsReasonOrAskedAbout) {
    for (const Layout& layout : layouts()) {
        // The layouts share the lines below, so a failure could not be told apart without the name
        // of its case.
        SCOPED_TRACE(layout.kind);
        const Read read = readLayout(layout.bytes, layout.home, layout.answer);
        // Compared even when nothing is to be asked, so a needless question fails as much as a
        // missing one.
        EXPECT_EQ(askedOf(read), layout.asks);
        // The amounts are compared after direction, fee and units are applied. The Swiss 1’049.90
        // under Belastung must be -104990, and the French -100,00 with frais of 3,50 must be
        // -10350.
        EXPECT_EQ(read.read.parsed->lines, layout.lines);
        // The reason is compared along with the row, and it can depend on where the row stands. In
        // the French file with record types, 82 marks a day's balance: row 4, between the lines,
        // is a balance, while row 6, after the last line, is the closing one.
        EXPECT_EQ(read.read.parsed->setAside, layout.aside);
        // Compared for files in one currency as well, where the map must be empty. That catches a
        // value-date column named Valuta being taken for a currency.
        EXPECT_EQ(read.read.parsed->foreign, layout.foreign);
        // Empty for nearly all layouts, so a row that can no longer be read shows up here with its
        // number and reason.
        EXPECT_EQ(read.read.parsed->problems, layout.refused);
        // Absent when the file has no running balance to check. Where there is one, it must move
        // by each amount as read: newest first, 1.969,60 plus 2.150,00 gives the 4.119,60 written
        // above it.
        if (read.read.balances) {
            // This holds for amounts that are all turned as well, since those follow the balance
            // the other way. The signs themselves are fixed by the comparison of the lines.
            EXPECT_TRUE(read.read.balances->disagreeing.empty());
        }
        // The file's own opening, closing and total rows against the lines, with the fee counted.
        // In the Italian file 500,00 less 302,00, plus 1.900,00, less 53,00 is the stated
        // 2.045,00; without the commissioni the lines would end 5,00 too high.
        for (const BankStatedCheck& check : read.read.stated) EXPECT_TRUE(check.agrees()) << check.stated;
        // Given the rows as split beside the parsed result, because the comparisons above cover
        // the rows a layout lists, and a row missing from both the layout and the result would
        // pass them.
        expectNoRowDropped(*read.rows, *read.read.parsed);
    }
    // The code is static state and still holds the last layout's forints. Left in place, it would
    // reach whichever test runs next in this process.
    HomeCurrency::setCachedCode(std::nullopt);
}

// A line whose amount the file's own balance does not take along is named, and so is a closing
// balance the lines do not reach.
TEST(BankFileReading, AmountsThatDisagreeWithTheFilesOwnBalancesAreFlagged) {
    // Two digits are swapped in the last two balances: 3.146,20 less 51,00 is 3.095,20, and the
    // file says 3.059,20. Both rows carry the same wrong figure, so the running balance and the
    // closing balance must each notice it.
    const std::string statement = "Buchungstag;Verwendungszweck;Betrag;Saldo\n"
                                  "01.03.2024;Anfangssaldo;;1.000,00\n"
                                  "14.03.2024;Backstube Lindner;-3,80;996,20\n"
                                  "15.03.2024;Lohn;2.150,00;3.146,20\n"
                                  "18.03.2024;Stadtwerke;-51,00;3.059,20\n"
                                  "31.03.2024;Endsaldo;;3.059,20\n";
    const Read read = readLayout(statement, "EUR");
    // An assertion, since the checks after it look into the optional.
    ASSERT_TRUE(read.read.balances);
    // Saldo, counted from 0, found by the guess with no help from a person.
    EXPECT_EQ(read.read.balances->column, 3);
    // Three lines have two steps between their balances, 996,20 to 3.146,20 and 3.146,20 to
    // 3.059,20. The opening and closing rows are set aside and are not lines.
    EXPECT_EQ(read.read.balances->checked, 2u);
    EXPECT_EQ(read.read.balances->disagreeing, std::vector<std::int64_t>{5}); // 3.146,20 less 51,00 is not 3.059,20
    // The opening and the closing balance together make one check, and there must be one before it
    // is looked into.
    ASSERT_EQ(read.read.stated.size(), 1u);
    EXPECT_EQ(read.read.stated[0].kind, BankStatedCheck::Kind::balances);
    // The closing balance as the file states it, in cents.
    EXPECT_EQ(read.read.stated[0].stated, 305920);
    // What the lines come to from the opening balance: 100000 less 380, plus 215000, less 5100. It
    // is worked out from the amounts and not from the running balance, so it shows how far apart
    // the two are, here 36,00.
    EXPECT_EQ(read.read.stated[0].read, 309520);
    EXPECT_FALSE(read.read.stated[0].agrees());

    // The person's own mapping is checked too: the amount read from the balance column agrees with nothing.
    const Read wrong = readLayout(statement, "EUR", [](BankCSVMapping& m) {
        // The two columns are swapped, so row 4 claims an amount of 3.146,20 while its balance
        // goes from -3,80 to 2.150,00, a step of 2.153,80. Turning the sign does not help, nor
        // does reading the rows from the bottom up.
        m.amount = 3;
        m.balance = 2;
    });
    ASSERT_TRUE(wrong.read.balances);
    // Which rows are named is left open; what matters is that a mapping chosen by hand does not
    // escape the check.
    EXPECT_FALSE(wrong.read.balances->disagreeing.empty());

    // A closing balance under its record type, which the lines do not reach, is set aside and named.
    const Read coded = readLayout("1;01.03.2024;;1.000,00\n"
                                  "2;14.03.2024;Backstube Lindner;-3,80\n"
                                  "2;15.03.2024;Lohn;2.150,00\n"
                                  "2;18.03.2024;Stadtwerke;-51,00\n"
                                  "3;31.03.2024;;3.100,00\n",
                                  "EUR");
    // The two balance rows have amounts too, under the same column as the lines. Counted as
    // transactions they would make five.
    EXPECT_EQ(coded.read.parsed->lines.size(), 3u);
    // There is no header here, so the opening row is 1. Neither row has any text, which leaves the
    // record type in the first column to tell what it is.
    EXPECT_EQ(coded.read.parsed->setAside,
              (std::map<std::int64_t, BankRowAside>{{1, BankRowAside::opening}, {5, BankRowAside::closing}}));
    // With no running balance in this file, the stated balances are the one thing that can show
    // the difference.
    ASSERT_EQ(coded.read.stated.size(), 1u);
    EXPECT_EQ(coded.read.stated[0].stated, 310000);
    // The lines are those of the statement above and start from the same 1.000,00, so they come to
    // the same 3.095,20, which is 4,80 short of the 3.100,00 stated.
    EXPECT_EQ(coded.read.stated[0].read, 309520);
    EXPECT_FALSE(coded.read.stated[0].agrees());

    // A balance that moves by the amount neither with its fee nor without it: the line is named.
    const Read fee = readLayout(
        "Type,Product,Started Date,Completed Date,Description,Amount,Fee,Currency,State,Balance\n"
        "CARD_PAYMENT,Current,2024-03-14 09:12:01,2024-03-14 10:02:11,Corner Cafe,-4.50,0.00,EUR,COMPLETED,95.50\n"
        "ATM,Current,2024-03-15 08:00:00,2024-03-15 08:00:05,Cash at Bahnhof,-50.00,1.00,EUR,COMPLETED,43.50\n"
        "TOPUP,Current,2024-03-16 19:40:00,2024-03-16 20:00:00,Top-up by card,50.00,0.00,EUR,COMPLETED,93.50\n",
        "EUR");
    ASSERT_TRUE(fee.read.balances);
    // From 95.50, the withdrawal of 50.00 leads to 45.50 without its fee and to 44.50 with it, but
    // the file says 43.50. The line after it is not named, since each step starts from the balance
    // the file gives: 43.50 plus 50.00 is 93.50.
    EXPECT_EQ(fee.read.balances->disagreeing, std::vector<std::int64_t>{3});

    // Amounts read with their signs turned take the balance along the other way: for a bank account
    // the sign guess turns them back.
    const Read turned = readLayout("Date;Text;Amount;Balance\n"
                                   "2024-03-14;Bakery;4,35;995,65\n"
                                   "2024-03-15;Salary;-2.410,00;3.405,65\n"
                                   "2024-03-18;Water;118,20;3.287,45\n",
                                   "EUR");
    ASSERT_TRUE(turned.read.balances);
    // The amounts fit as a whole once their signs are reversed: 995,65 plus 2.410,00 is 3.405,65,
    // though the file writes the salary as -2.410,00. So no single row is at fault, and the flag
    // checked next carries the finding.
    EXPECT_TRUE(turned.read.balances->disagreeing.empty());
    EXPECT_TRUE(turned.read.balances->turned);
    // The finding is enough to decide the sign, as the sheet would do it for a bank account.
    EXPECT_TRUE(BankFileReading::chargesPositive(turned.read, {}, false));
    // Makes a new reading from the one before, which is const and keeps its own signs.
    const BankFileRead signedRead = BankFileReading::withSign(turned.read, true, false);
    // The check has to follow the turned amounts. If it kept its old value, a reading already put
    // right would still look reversed.
    EXPECT_FALSE(signedRead.balances->turned);
    // The bakery's 4,35 is money out now, in step with the balance it left behind.
    EXPECT_EQ(signedRead.parsed->lines.front().cents, -435);
    // readLayout set the home currency to euros for the whole process, so it is cleared here as in
    // the test above.
    HomeCurrency::setCachedCode(std::nullopt);
}

} // namespace
} // namespace qor::test::fileReading
