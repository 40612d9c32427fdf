#pragma once

#include <services/UserFacingError.h>

#include <string>
#include <system_error>

namespace qor {

// A file operation that failed, in a sentence the person can read: what could not be done to
// which file, then the system's reason ("Couldn't write Model.gguf.part: No space left on device.").
class FileSystemError : public std::system_error, public UserFacingError {
public:
    FileSystemError(int code, const std::string& failure);
    std::optional<std::string> userDescription() const override { return std::string(what()) + "."; }
};

} // namespace qor
