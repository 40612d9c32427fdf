#pragma once

// Whether the computer runs from its battery, read from the kernel's power supply class: on
// battery when no mains or USB supply is online and a system battery is discharging. Anything
// that can't be read counts as not on battery.

#include <filesystem>

namespace qor {

// supplies: the folder of the power supplies; the system's own by default.
bool isOnBatteryPower(const std::filesystem::path& supplies = "/sys/class/power_supply");

} // namespace qor
