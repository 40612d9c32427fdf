/*
 * Looks up a stored colour name in a fixed table and gives its colour, or none when the name isn't
 * there.
 */
#include "helpers/CategoryColors.h"

#include <string>
#include <unordered_map>

namespace qor {

std::optional<QColor> categoryPaletteColor(const QString& name) {
    // Built once, on the first call, and shared by later ones.
    static const std::unordered_map<std::string, QRgb> palette = {
        {"emerald", 0x10B981}, {"pink", 0xEC4899},   {"amber", 0xF59E0B},  {"orange", 0xF97316}, {"red", 0xEF4444},
        {"lime", 0x84CC16},    {"yellow", 0xEAB308}, {"violet", 0x8B5CF6}, {"cyan", 0x06B6D4},   {"indigo", 0x6366F1},
        {"blue", 0x3B82F6},    {"stone", 0x78716C},  {"sky", 0x0EA5E9},    {"slate", 0x64748B},  {"fuchsia", 0xD946EF},
        {"green", 0x22C55E},   {"gray", 0x6B7280}};
    // The match is exact, case included: "sky" is found, "Sky" is not.
    const auto found = palette.find(name.toStdString());
    if (found == palette.end()) return std::nullopt;
    return QColor::fromRgb(found->second);
}

} // namespace qor
