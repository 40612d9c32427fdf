#pragma once

// The journal lines of a span's entries (?1 to ?2, "yyyy-MM-dd"): account, debit and credit, in
// the order they are stored, picked by the set of the span's entry ids. Walking the date index and
// looking each entry's lines up instead jumps across the whole table and is several times slower
// on a large journal. The caller sums them by account: a GROUP BY here sorts every line into a
// temporary tree first, which on a million lines took most of the time and grew faster than the
// lines. A span with no start takes most entries: it walks the entries in id order and each one's
// lines beside them, with no set of ids to build. The benchmarks step these same texts through the
// sqlite3 C API.

namespace qor {

inline constexpr const char* spanLinesSQL =
    "SELECT account_id, debit, credit FROM journal_lines NOT INDEXED\n"
    "WHERE entry_id IN (SELECT id FROM journal_entries WHERE date >= ?1 AND date <= ?2)";

inline constexpr const char* linesToDateSQL =
    "SELECT l.account_id, l.debit, l.credit\n"
    "FROM journal_entries e NOT INDEXED CROSS JOIN journal_lines l ON l.entry_id = e.id\n"
    "WHERE e.date <= ?1";

} // namespace qor
