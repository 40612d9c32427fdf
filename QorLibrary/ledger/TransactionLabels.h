#pragma once

// How a register row is written into the transactions export, recognised as posted to the books,
// matched by the register's search, and how the register's typed filter days are read.

#include "books/JournalEntry.h"
#include "ledger/LedgerTransaction.h"

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qor {

// The export's cells of each row, in order; a statement row whose covering bank line is itself
// among the rows is left out, as the bank line stands for it.
std::vector<std::vector<std::string>> transactionCSVRows(const std::vector<LedgerTransaction>& rows,
                                                         const std::set<std::string>& posted);
// Date, description, account, type, signed amount, category and status.
std::vector<std::string> transactionCSVRow(const LedgerTransaction& row, const std::set<std::string>& posted);
std::string transactionTypeLabel(const std::optional<CardTransaction::BankType>& type);

// "account:<id>" for a bank-file line, else "doc:<document>", then "|date|merchant|cents".
std::string ledgerMatchKey(const LedgerTransaction& row);
// The keys under which a live entry records a row: one per line for an entry of its own, the
// source document's for an entry that follows a document; none for reversed and reversing entries.
std::vector<std::string> journalMatchKeys(const JournalEntry& entry);
// The ids of the rows a live journal entry records.
std::set<std::string> postedTransactionIDs(const std::vector<LedgerTransaction>& rows,
                                           const std::vector<JournalEntry>& entries);

// Whether the merchant, the category or the amount (as currency or as plain text) holds the
// search, ignoring case; an empty search matches every row.
bool transactionMatches(const LedgerTransaction& row, const std::string& search);

// The "yyyy-MM-dd" of a typed day, read by the locale's numeric date format, else as bank files write days.
std::optional<std::string> normalizedFilterDay(const std::string& text, const std::string& locale);
// The day of a "yyyy-MM-dd" text at 00:00 UTC.
std::optional<std::chrono::sys_days> filterDate(const std::string& text);
// Whether the user's locale writes numeric dates day first; read once.
bool localeWritesDayFirst();

} // namespace qor
