#pragma once

#include "QorPages/FileError.h"
#include "services/PageMessages.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

// Synthetic bank statements whose every line is known as text and as a box.
namespace BenchPDFs {

inline constexpr double size = 10;
inline constexpr int linesPerPage = 40;
inline constexpr double scanDPI = 200;

enum class Kind { digital, scan };
inline constexpr std::array<Kind, 2> allKinds{Kind::digital, Kind::scan};

std::string_view rawValue(Kind kind);
std::optional<Kind> kind(std::string_view rawValue);

extern const std::array<const char*, 8> descriptions;

std::vector<std::string> lines(std::int64_t page);
Box lineBox(std::int64_t line);
void write(std::int64_t pages, Kind kind, const std::filesystem::path& to);

} // namespace BenchPDFs
} // namespace qor
