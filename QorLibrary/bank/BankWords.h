#pragma once

// The words banks write in their files, in the languages banks write them (English, Dutch, German,
// French, Italian, Spanish, Portuguese, the Nordic and the Baltic languages): which column a header
// cell names, and what a cell says of its line (money out or in, a balance or a total of the
// statement, a line not booked yet).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor::BankWords {

// A text as the tables are matched against it: trimmed, lower-cased, its marks dropped and the
// letters that carry no mark written plainly ("Débit" is "debit", "Beløb" is "belob").
std::string folded(std::string_view text);

// A header cell, folded, and its words (runs of letters and digits).
struct HeaderCell {
    std::string text;
    std::vector<std::string> words;
};
HeaderCell headerCell(std::string_view cell);

enum class Column {
    date,        // a day of any kind: "Date", "Buchungstag", "Fecha", "Kirjauspäivä"
    movingDate,  // of those, the day the money moved: "Transaction", "Boek-", "Operazione"
    otherDate,   // a day of something else: a value date, a statement's or a period's
    description, // "Description", "Omschrijving", "Verwendungszweck", "Libellé", "Causale"
    holder,      // the account's own holder, named on every row
    amount,      // "Amount", "Bedrag", "Betrag", "Montant", "Importo", "Belopp", "Summa"
    net,
    gross,
    partAmount, // an amount of one part, or of the account: fees, taxes, balances, rates
    fee,        // of those, what the bank or service charged for the line: "Fee", "Gebühr", "Frais", "Kosten"
    debit,      // money out: "Debit", "Af", "Soll", "Débit", "Dare", "Cargo", "Uttag"
    credit,     // money in: "Credit", "Bij", "Haben", "Crédit", "Avere", "Abono", "Insättning"
    direction,  // a column that says which of the two a line is: "Sign", "Kennzeichen", "D/C"
    balance,    // the account's running balance: "Balance", "Saldo", "Kontostand", "Solde"
    currency,   // "Currency", "Valuta", "Währung", "Devise", "Divisa", "Moeda", "Valuutta"
    foreign,    // of those, the currency or amount of a purchase abroad, not of the account
    status,     // whether the line is booked: "Status", "Estado", "Statut", "Tila"
};

// The place of the cell's first matching entry in the column's table (its likeliest entries first),
// or none. An entry matches as a whole cell when it has a space or is marked as one, as a word or
// its plural, as the tail of a compound ("Buchungstag", "Boekdatum") or as its head ("Valutadatum").
std::optional<std::size_t> rank(const HeaderCell& cell, Column column);
inline bool names(const HeaderCell& cell, Column column) { return rank(cell, column).has_value(); }

// What a cell of a column that says debit or credit means: money out, money in, or neither.
enum class Direction { out, in };
std::optional<Direction> direction(std::string_view cell);

// A cell that says its row is no transaction but a figure of the statement.
// A bare balance is the opening one above the file's lines and the closing one below them.
enum class Summary { opening, closing, balance, moneyOut, moneyIn, total };
struct SummaryWord {
    Summary kind;
    // A bare word ("Total", "Summa") that can also be a payee's name, or a word for a transaction
    // ("Umsatz"): it says so only on a row that is no dated transaction with an amount, or as the
    // whole of its cell.
    bool bare = false;
    // The phrase is all the cell's words: nothing but numbers and marks follow it.
    bool whole = false;
};
std::optional<SummaryWord> summary(std::string_view cell);

// The month (1 to 12) a month's name or its short form names in the languages bank files are
// written in ("März", "févr.", "maaliskuuta", "kovo", "марта"); none for a word that names no month.
std::optional<int> month(std::string_view word);

// A status cell of a line that is not booked yet, or was not approved.
bool notBooked(std::string_view cell);

} // namespace qor::BankWords
