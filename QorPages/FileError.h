#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>

namespace qor {

// The sample and benchmark writers' failures, in the file system's two familiar kinds.
struct FileError : std::runtime_error {
    enum class Code { fileWriteUnknown, fileReadCorruptFile };

    explicit FileError(Code c)
        : std::runtime_error(c == Code::fileWriteUnknown
                                 ? "The file couldn’t be saved."
                                 : "The file couldn’t be opened because it isn’t in the correct format."),
          code(c) {}

    Code code;
};

// A picture that declares more than a picture may have (pixels, images, bits, memory to decode).
// The text is a phrase that follows the file's name: "declares 70000 × 70000 pixels, …".
struct PictureRefused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Removes a file and ignores a failure.
void removeTemporaryFile(const std::filesystem::path& path);
// Runs `work`, then removes `temporary` whether it succeeded or not. Failures other than a
// FileError come out as fileWriteUnknown.
void usingTemporaryFile(const std::filesystem::path& temporary, const std::function<void()>& work);
// The intermediate digital file beside a scanned target: "statement.pdf" gives "statement.text.pdf".
std::filesystem::path textFileBeside(const std::filesystem::path& target);

} // namespace qor
