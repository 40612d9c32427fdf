#pragma once

#include "bank/StatementCoverage.h"

#include <vector>

namespace qor {

class LibraryDatabase;

// The bank lines' coverage of statements, holding the database only while it reads: the matching,
// most of the work, runs after it is let go.
std::vector<CoveredLine> coveredLinesMatchedAfterReading(LibraryDatabase& database);

} // namespace qor
