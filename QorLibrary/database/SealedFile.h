#pragma once

// Sealed document files: the document's bytes in 4 MiB chunks, each sealed with AES-256-GCM
// (nonce | ciphertext | tag) under the files key, bound to the document's identity, its index
// and whether it is the last chunk.

#include "database/LibraryKeys.h"

#include <services/SharedBytes.h>
#include <services/UserFacingError.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qor {

// Its text is what the person reads.
class SealedFileError : public std::runtime_error, public UserFacingError {
public:
    explicit SealedFileError(const std::string& description) : std::runtime_error(description) {}
    std::string errorDescription() const { return what(); }
    std::optional<std::string> userDescription() const override { return errorDescription(); }
};

// The source's bytes were not those its identity names: it changed after it was read.
class SealedSourceChanged : public SealedFileError {
public:
    using SealedFileError::SealedFileError;
};

namespace detail {
// How a sealed write flushes a file or folder to storage: fsync, or a recorder a test puts in its place.
extern int (*syncDescriptor)(int fd);
} // namespace detail

inline constexpr const char* sealedFileDamagedText = "The stored copy of this document is damaged or was changed.";
inline constexpr const char* sealedFileMissingText =
    "The stored copy of this document is missing from the library's Files folder, so it can't be opened. A backup "
    "made before it went missing still holds it.";

struct SealedFile {
    static constexpr std::size_t chunkSize = 4194304;
    static constexpr std::size_t nonceSize = 12;
    static constexpr std::size_t tagSize = 16;
    static constexpr std::size_t sealedChunkSize = chunkSize + nonceSize + tagSize;
    // The largest document a sealed file is read back as: ten times the largest file the intake takes, and
    // still an amount of memory that reading can hold at once.
    static constexpr std::uint64_t maxDocumentSize = std::uint64_t{2} << 30;

    // Whether a write flushes the folder after its rename, or leaves that to one flushFolder for
    // several files sealed into the same folder.
    enum class FolderFlush { now, later };

    // Streams the source into destination via a ".partial" file, renamed only once complete,
    // flushed and proven to hash to identity (else SealedSourceChanged); the folder is flushed after
    // the rename, so that the name outlives a power loss. File-system failures are std::filesystem
    // errors, naming the source when it is the source that failed.
    static void write(const std::filesystem::path& source, const std::filesystem::path& destination,
                      const std::string& identity, const SymmetricKey& key, FolderFlush flush = FolderFlush::now);
    // Flushes the folder: the names written into it with FolderFlush::later outlive a power loss
    // once it returns. Failures are std::filesystem errors.
    static void flushFolder(const std::filesystem::path& folder);

    // The document's bytes; any change to the file's contents, or a size no document has, fails
    // with sealedFileDamagedText.
    static std::vector<std::uint8_t> read(const std::filesystem::path& file, const std::string& identity,
                                          const SymmetricKey& key);
    // The same, opened straight into a sealed memory file, which crosses to a service as it is: the
    // document is held once, however many readers it goes to.
    static SharedBytes readShared(const std::filesystem::path& file, const std::string& identity,
                                  const SymmetricKey& key);
    // Whether read would give the document's bytes: the file is there and every chunk opens. It
    // holds one chunk at a time, overwritten once it is opened.
    static bool opens(const std::filesystem::path& file, const std::string& identity, const SymmetricKey& key);
    // Whether a file of size bytes has the shape of a sealed file that read would open: every
    // chunk, the last included, holds its nonce and tag, and the document fits maxDocumentSize.
    static bool hasSealedSize(std::uint64_t size);
};

} // namespace qor
