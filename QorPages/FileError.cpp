/*
 * Ties a temporary file's life to one piece of work and turns its standard exceptions into
 * FileError.
 */
#include "QorPages/FileError.h"

namespace qor {

void removeTemporaryFile(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

void usingTemporaryFile(const std::filesystem::path& temporary, const std::function<void()>& work) {
    try {
        work();
    } catch (FileError&) {
        // FileError is itself a std::exception, so it must be caught first to keep its own code.
        removeTemporaryFile(temporary);
        throw;
    } catch (std::exception&) {
        removeTemporaryFile(temporary);
        throw FileError(FileError::Code::fileWriteUnknown);
    }
    removeTemporaryFile(temporary);
}

std::filesystem::path textFileBeside(const std::filesystem::path& target) {
    auto path = target;
    return path.replace_extension("text.pdf");
}

} // namespace qor
