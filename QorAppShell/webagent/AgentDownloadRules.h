#pragma once

// What a download is, how large it may grow, where it waits before the library takes it, whether a
// file that says it is a PDF is one, and its SHA-256.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace qor {

enum class DownloadKind { pdf, csv, picture, other };

const std::set<std::string>& pictureTypes();
const std::set<std::string>& pictureExtensions();

// The MIME type decides first; the name's extension only when the type says nothing known.
DownloadKind downloadKind(const std::optional<std::string>& mime, const std::string& fileName);
// In bytes, decimal; a file is too large when it has more.
std::int64_t downloadSizeLimit(DownloadKind kind);
bool isTooLarge(DownloadKind kind, std::int64_t bytes);
std::string downloadTooLargeMessage(DownloadKind kind);
// Whether a download step's result tells of a file that was turned down ("Not imported: …", or
// "Discarded: …" when the person didn't keep it) rather than taken.
bool isTurnedDown(const std::string& downloadResult);
// A file name without path separators, controls or leading dots, at most 180 bytes.
std::string safeDownloadName(const std::string& suggested);
// A new folder of its own in the download staging folder, and the safe name in it; nothing is
// written. Throws std::filesystem::filesystem_error.
std::filesystem::path stagedDownloadURL(const std::string& suggested);
// Whether the file starts with the PDF signature; no for a file that can't be read.
bool isPDFFile(const std::filesystem::path& file);
// Throws std::filesystem::filesystem_error when the file can't be read.
std::string fileSHA256Hex(const std::filesystem::path& file);

} // namespace qor
