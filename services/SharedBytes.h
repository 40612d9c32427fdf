#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "services/Connection.h"
#include "services/UniqueFd.h"

namespace qor {

// An immutable run of bytes shared without copying: a string in memory, or a sealed memory file
// mapped read-only. Large payloads (a PDF) cross a connection as such a file instead of being
// copied into the message.
class SharedBytes {
public:
    SharedBytes() = default;
    explicit SharedBytes(std::string bytes);

    std::string_view view() const { return {data_, size_}; }
    std::size_t size() const { return size_; }

    // A memory file holding these bytes, sealed so that nobody can change them any more: the one they
    // were mapped from, or else one made on first need and shared by every copy of these bytes, so
    // that sending the same bytes again neither copies them nor makes another file.
    Result<UniqueFd> sealedFile() const;
    // Maps a sealed memory file (a received one, or one made to send); refused unless it is sealed
    // against writing and resizing, so the bytes cannot change while they are read.
    static Result<SharedBytes> fromSealedFile(const UniqueFd& file);

    // The sealed memory file these bytes were mapped from. While any copy of them lives, the file
    // lives, so no other file has the same identity: a receiver may know bytes it has seen by it.
    struct FileIdentity {
        dev_t device = 0;
        ino_t inode = 0;
        bool operator==(const FileIdentity&) const = default;
    };
    std::optional<FileIdentity> mappedFile() const { return mappedFile_; }

private:
    struct Sealed {
        std::mutex mutex;
        UniqueFd file;
    };
    std::shared_ptr<const void> owner_;
    std::shared_ptr<Sealed> sealed_;
    std::optional<FileIdentity> mappedFile_;
    const char* data_ = "";
    std::size_t size_ = 0;
};

} // namespace qor
