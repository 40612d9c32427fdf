#pragma once

// Bank lines printed as a person reads them when a test names a line it did not expect.

#include <bank/StatementCoverage.h>

#include <ostream>

namespace qor {
inline void PrintTo(const BankLine& line, std::ostream* out) {
    *out << line.date << " " << line.description << " " << line.cents;
}
} // namespace qor
