#pragma once

// A bank or card CSV file ready for import: its display name, its text decoded from the raw bytes
// and the SHA-256 of those bytes, which the import's custody record keeps.

#include "base/PlainError.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qor {

struct BankFile {
    // A million lines of a wide export stay below this; a larger file is no bank export, and reading
    // it would only tie up memory.
    static constexpr std::uintmax_t sizeLimit = 256 * 1024 * 1024;

    std::string id; // fresh for every file made, so two reads of the same bytes are two files
    std::string name;
    std::string text;   // UTF-8, without a byte-order mark
    std::string sha256; // of the bytes as read, lower-case hex
    // What the text was read from: "UTF-8", "UTF-16", or the single-byte code page of a file in neither.
    std::string encoding = "UTF-8";

    // Decodes by the first that fits: UTF-16 after its byte-order mark, or without one where the
    // NULs of its first part fall on every other byte, UTF-8, the code page of
    // Chinese, Japanese or Korean the bytes' characters suggest, the single-byte code page whose
    // letters they spell (Western, Baltic, Central European, Turkish, Cyrillic, Greek), then
    // Latin-1, which takes any bytes. Throws BankFileTooLarge above sizeLimit.
    static BankFile fromBytes(std::string name, std::string_view bytes);
    // The whole file, named by its last path component; throws the read error as it came,
    // BankFileNotAFile for a named pipe, a socket or a device, which it never waits on, or BankFileTooLarge
    // before reading a file above sizeLimit (or one that grows past it while read).
    // A UTF-8 file's bytes become its text without a copy.
    static BankFile read(const std::filesystem::path& path);
};

struct BankFileTooLarge : PlainError {
    BankFileTooLarge();
};

struct BankFileNotAFile : PlainError {
    BankFileNotAFile();
};

// The text of the bytes by the order above.
std::string decodedBankText(std::string_view bytes);

// Whether a text read in this encoding gives back its bytes written in it again, so that it can be
// read again in another: a code page, single-byte or of Chinese, Japanese or Korean, not Unicode.
bool rereadableEncoding(const std::string& encoding);
// The text of a file read in a code page, read again in another code page: its bytes are the text
// written back in the one it was read in, and bytes the other does not define read as U+FFFD. None
// when either is no such code page.
std::optional<std::string> readAgainAs(const std::string& text, const std::string& readAs, const std::string& encoding);

} // namespace qor
