/*
 * Turns an import state into its text and back; the way back compares against the forward
 * spelling, so each word is written only once.
 */
#include "store/core/ImportStatus.h"

namespace qor {

std::string rawValue(ImportStatus status) {
    switch (status) {
    case ImportStatus::queued:
        return "queued";
    case ImportStatus::reading:
        return "reading";
    case ImportStatus::saved:
        return "saved";
    case ImportStatus::failed:
        return "failed";
    }
    // Reached only by a value outside the enumerators.
    return "queued";
}

std::optional<ImportStatus> importStatus(const std::string& text) {
    for (ImportStatus status : allImportStatuses)
        if (rawValue(status) == text) return status;
    return std::nullopt;
}

} // namespace qor
