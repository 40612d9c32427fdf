#pragma once

#include <QString>
#include <cstdint>

namespace qor {

// Byte counts as the person reads them, in the locale's digits.
namespace ByteCountText {

// File sizes in decimal units (1 GB is 10^9 bytes): "Zero KB", "512 bytes", "12 KB", "12.3 MB",
// "1.23 GB"; each unit keeps as many digits as its place gives, trailing zeros dropped.
QString file(std::int64_t bytes);
// Memory in units of 1,024 ("32 GB" for 32 GiB), whole numbers above a unit's first ten.
QString memory(std::uint64_t bytes);

} // namespace ByteCountText

} // namespace qor
