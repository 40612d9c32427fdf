#pragma once

// The store's custody export family. Each export that succeeds leaves one "exported" event with the
// SHA-256 of the bytes written; one that fails leaves no event and no new file.

#include "custody/CustodyExport.h"
#include "store/core/StoreCore.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace qor {

class CustodyExportStore {
public:
    explicit CustodyExportStore(StoreCore& core);
    CustodyExportStore(const CustodyExportStore&) = delete;
    CustodyExportStore& operator=(const CustodyExportStore&) = delete;

    using CustodyRender = std::function<std::string(const CustodyExport&)>;
    // The rows of one document (none: the whole log), rendered into the destination file.
    void exportCustody(std::optional<std::int64_t> documentID, const std::filesystem::path& destination,
                       const std::string& kind, const CustodyRender& render);
    // The whole history as a folder made inside `parent` that verifies without the app.
    CustodyHistoryExport exportCustodyHistory(const std::filesystem::path& parent);

private:
    // The files of a history export; how many rows each wrote.
    std::int64_t writeAnchorFiles(const std::filesystem::path& folder);
    std::int64_t writeProofFiles(const std::filesystem::path& folder);

    StoreCore& core_;
};

} // namespace qor
