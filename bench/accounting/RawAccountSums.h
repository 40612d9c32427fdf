#pragma once

// The reference for the ledger reports: the store's statement of a span's lines with no start,
// stepped through the sqlite3 C API and summed by account id into a plain array, then the chart
// read by code as the store reads it; a checksum of what was read.
#include <books/AccountBalancesSQL.h>
#include <database/SQLConnection.h>

#include <sqlite3.h>

#include <cstdint>
#include <vector>

inline std::int64_t rawAccountSums(const qor::SQLConnection& c, const char* asOf) {
    std::vector<std::int64_t> debit, credit;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(c.pointer, qor::linesToDateSQL, -1, &statement, nullptr);
    sqlite3_bind_text(statement, 1, asOf, -1, SQLITE_STATIC);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const auto account = static_cast<std::size_t>(sqlite3_column_int64(statement, 0));
        if (account >= debit.size()) {
            debit.resize(account + 1);
            credit.resize(account + 1);
        }
        debit[account] += sqlite3_column_int64(statement, 1);
        credit[account] += sqlite3_column_int64(statement, 2);
    }
    sqlite3_finalize(statement);
    sqlite3_prepare_v2(c.pointer,
                       "SELECT id, code, name, type, active, cash_flow, current FROM accounts "
                       "ORDER BY CAST(code AS INTEGER), code",
                       -1, &statement, nullptr);
    std::int64_t total = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const auto account = static_cast<std::size_t>(sqlite3_column_int64(statement, 0));
        if (account >= debit.size() || debit[account] == credit[account]) continue;
        const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(statement, 3));
        const std::int64_t net = debit[account] - credit[account];
        total += (type && (type[0] == 'a' || type[0] == 'e')) ? net : -net;
        total += sqlite3_column_bytes(statement, 1) + sqlite3_column_bytes(statement, 2);
    }
    sqlite3_finalize(statement);
    return total;
}
