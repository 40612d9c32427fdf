#pragma once

// A check every table of bank layouts makes: no row that holds a date and an amount leaves the
// read unseen. Each is a line, refused, in another currency or set aside with its reason.

#include <base/DayReading.h>
#include <base/HomeCurrency.h>
#include <bank/BankCSV.h>

#include <gtest/gtest.h>

#include <set>

namespace qor::test {

inline void expectNoRowDropped(const std::vector<std::vector<std::string>>& rows, const BankCSVLines& parsed) {
    std::set<std::int64_t> counted(parsed.lineRows.begin(), parsed.lineRows.end());
    counted.insert(parsed.rejected.begin(), parsed.rejected.end());
    for (const auto& [row, code] : parsed.foreign) counted.insert(row);
    for (const auto& [row, reason] : parsed.setAside) counted.insert(row);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        bool dated = false, money = false;
        for (const std::string& cell : rows[i]) {
            const bool day = DayReading::bankFile(cell, true) || DayReading::bankFile(cell, false);
            dated = dated || day;
            money = money || (!day && BankCSV::parseCents(cell, HomeCurrency::minorUnitsPerUnit()).value_or(0) != 0);
        }
        if (!dated || !money) continue;
        EXPECT_TRUE(counted.count(static_cast<std::int64_t>(i) + 1))
            << "row " << i + 1 << " holds a date and an amount but is neither read nor set aside";
    }
}

} // namespace qor::test
