/*
 * The errno value's generic text follows the given sentence in what().
 */
#include "QorInference/FileSystemError.h"

namespace qor {

FileSystemError::FileSystemError(int code, const std::string& failure)
    : std::system_error(code, std::generic_category(), failure) {}

} // namespace qor
