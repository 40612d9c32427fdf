/*
 * Walks the supply folders and judges by their small text files: an online mains or USB supply
 * settles the answer at once, a discharging battery only after the whole walk.
 */
#include "platform/PowerSource.h"

#include <fstream>
#include <string>
#include <system_error>

namespace qor {

namespace {

std::string firstLine(const std::filesystem::path& file) {
    // A file that can't be opened leaves the line empty, which equals none of the values compared
    // below.
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

} // namespace

bool isOnBatteryPower(const std::filesystem::path& supplies) {
    std::error_code error;
    std::filesystem::directory_iterator entries(supplies, error);
    if (error) return false;
    bool discharging = false;
    for (const auto& entry : entries) {
        const std::filesystem::path folder = entry.path();
        const std::string type = firstLine(folder / "type");
        if (type == "Mains" || type.starts_with("USB")) {
            if (firstLine(folder / "online") == "1") return false;
            continue;
        }
        // A mouse's or a headset's battery says "Device"; only the computer's own counts.
        if (type != "Battery" || firstLine(folder / "scope") == "Device") continue;
        // Not returned at once: directory order is unspecified, so an online supply may still
        // follow and outweigh this battery.
        if (firstLine(folder / "status") == "Discharging") discharging = true;
    }
    return discharging;
}

} // namespace qor
