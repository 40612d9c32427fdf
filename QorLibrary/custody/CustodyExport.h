#pragma once

// The custody log written out so that anyone can check it without the app: the rows as JSON
// lines with their hashes, and the README of the whole-history folder.

#include "custody/CustodyCheck.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qor {

// What a render function of an export receives.
struct CustodyExport {
    std::optional<CustodyHead> head;
    std::vector<CustodyRow> rows;
    CustodyClock::time_point at;
};

struct CustodyHistoryExport {
    std::filesystem::path folder;
    std::int64_t events = 0;
    std::int64_t anchors = 0;
    std::int64_t proofs = 0;
    bool operator==(const CustodyHistoryExport&) const = default;
};

// One compact JSON object a row, keys sorted, "/" as is, each line ended by a line feed.
std::string custodyJSONLines(const std::vector<CustodyRow>& rows);

// The README of the whole-history folder; built once.
const std::string& custodyExportReadme();

// Writes the bytes through a temporary file beside the destination that replaces it in one step.
void writeFileAtomically(const std::filesystem::path& destination, const std::string& bytes);

} // namespace qor
