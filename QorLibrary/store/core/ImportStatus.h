#pragma once

// Where a document stands in the import queue.

#include <optional>
#include <string>

namespace qor {

enum class ImportStatus { queued, reading, saved, failed };

std::string rawValue(ImportStatus status);
std::optional<ImportStatus> importStatus(const std::string& rawValue);
inline constexpr ImportStatus allImportStatuses[] = {ImportStatus::queued, ImportStatus::reading, ImportStatus::saved,
                                                     ImportStatus::failed};

} // namespace qor
