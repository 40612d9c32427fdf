/*
 * Turns byte counts into short localized text. Both entry points answer zero and counts below one
 * kilobyte themselves; larger ones go through one scaling helper that picks a unit, rounds and
 * trims. They differ in the step, 1,000 for files and 1,024 for memory, and in the decimals each
 * unit gets.
 */
#include "appcore/ByteCountText.h"

#include <QLocale>

#include <array>
#include <cmath>

namespace qor {

namespace {

constexpr std::array<const char*, 6> units{"KB", "MB", "GB", "TB", "PB", "EB"};

// The value in the largest unit it reaches, with the fraction digits the unit allows, moving up a
// unit when the rounding reaches a thousand (or 1,024) of it.
QString scaled(double bytes, double step, const std::array<int, 6>& digits) {
    std::size_t unit = 0;
    double value = bytes / step;
    while (unit + 1 < units.size() && value >= step) {
        value /= step;
        ++unit;
    }
    const double factor = std::pow(10.0, digits[unit]);
    double rounded = std::round(value * factor) / factor;
    // 999,950 bytes is 999.95 KB, which rounds to 1000 and so becomes 1 MB; the second rounding
    // starts from the unrounded value.
    if (rounded >= step && unit + 1 < units.size()) {
        ++unit;
        rounded = std::round(value / step * std::pow(10.0, digits[unit])) / std::pow(10.0, digits[unit]);
    }
    QString number = QLocale().toString(rounded, 'f', digits[unit]);
    const QString point = QLocale().decimalPoint();
    // Only a number with a decimal point is trimmed, so 120 KB keeps its zero.
    if (number.contains(point)) {
        while (number.endsWith(QLatin1Char('0'))) number.chop(1);
        if (number.endsWith(point)) number.chop(point.size());
    }
    return number + QLatin1Char(' ') + QLatin1String(units[unit]);
}

} // namespace

namespace ByteCountText {

QString file(std::int64_t bytes) {
    if (bytes == 0) return QStringLiteral("Zero KB");
    if (bytes == 1) return QStringLiteral("1 byte");
    if (bytes > -1000 && bytes < 1000)
        return QLocale().toString(static_cast<qlonglong>(bytes)) + QStringLiteral(" bytes");
    // Converting to double before taking the absolute value keeps the lowest int64 from
    // overflowing; the sign goes back on after scaling.
    const QString text = scaled(std::abs(static_cast<double>(bytes)), 1000, {0, 1, 2, 2, 2, 2});
    return bytes < 0 ? QLocale().negativeSign() + text : text;
}

QString memory(std::uint64_t bytes) {
    if (bytes == 0) return QStringLiteral("Zero KB");
    if (bytes < 1024) return QLocale().toString(static_cast<qulonglong>(bytes)) + QStringLiteral(" bytes");
    return scaled(static_cast<double>(bytes), 1024, {0, 0, 0, 0, 0, 0});
}

} // namespace ByteCountText

} // namespace qor
