#pragma once

// Each account's sums over the journal entries of a span (?1 to ?2, "yyyy-MM-dd"), the accounts
// that balance left out, by account code. The lines are read in the order they are stored, picked
// by the set of the span's entry ids: walking the date index and looking each entry's lines up
// instead jumps across the whole table and is several times slower on a large journal. The
// benchmarks step this same text through the sqlite3 C API.

namespace qor {

inline constexpr const char* accountBalancesSQL =
    "SELECT a.id, a.code, a.name, a.type, a.active, a.cash_flow, a.current, s.debit, s.credit\n"
    "FROM (SELECT account_id, sum(debit) AS debit, sum(credit) AS credit\n"
    "      FROM journal_lines NOT INDEXED\n"
    "      WHERE entry_id IN (SELECT id FROM journal_entries WHERE date >= ?1 AND date <= ?2)\n"
    "      GROUP BY account_id HAVING sum(debit) != sum(credit)) s\n"
    "    JOIN accounts a ON a.id = s.account_id\n"
    "ORDER BY CAST(a.code AS INTEGER), a.code";

} // namespace qor
