// The battery check against power supply folders laid out as the kernel writes them.
#include "platform/PowerSource.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace qor {
namespace {

namespace fs = std::filesystem;

// One supply: its folder name and its attribute files, each with the kernel's final line break.
struct Supply {
    std::string name;
    std::map<std::string, std::string> files;
};

// The text in what is printed when the case fails, since all cases share one EXPECT.
struct Case {
    const char* what;
    std::vector<Supply> supplies;
    bool onBattery;
};

// Process id and counter keep the folders of parallel runs and of successive cases apart;
// remove_all clears what an earlier process with the same id may have left. No supplies gives an
// empty folder that exists. The caller removes it.
fs::path laidOut(const std::vector<Supply>& supplies) {
    static int made = 0;
    const fs::path root =
        fs::temp_directory_path() / ("qor-power-" + std::to_string(::getpid()) + "-" + std::to_string(++made));
    fs::remove_all(root);
    fs::create_directories(root);
    for (const Supply& supply : supplies) {
        fs::create_directories(root / supply.name);
        for (const auto& [file, text] : supply.files) std::ofstream(root / supply.name / file) << text << "\n";
    }
    return root;
}

TEST(PowerSource, ReadsTheComputersOwnSupplies) {
    const Supply mainsOn{"AC", {{"type", "Mains"}, {"online", "1"}}};
    const Supply mainsOff{"AC", {{"type", "Mains"}, {"online", "0"}}};
    const Supply usbOn{"ucsi-source-psy-USBC000:001", {{"type", "USB"}, {"online", "1"}}};
    const Supply discharging{"BAT0", {{"type", "Battery"}, {"scope", "System"}, {"status", "Discharging"}}};
    const Supply charging{"BAT0", {{"type", "Battery"}, {"status", "Charging"}}};
    const Supply full{"BAT1", {{"type", "Battery"}, {"status", "Full"}}};
    const Supply mouse{"hidpp_battery_0", {{"type", "Battery"}, {"scope", "Device"}, {"status", "Discharging"}}};
    const Supply noScope{"BAT0", {{"type", "Battery"}, {"status", "Discharging"}}};
    // The pairs of cases separate the signals: USB power online outweighs a battery that says
    // discharging, mains offline isn't enough while the battery is full, and a battery of Device
    // scope doesn't count, with or without mains.
    const Case cases[] = {
        {"a desktop without supplies", {}, false},
        {"a laptop on mains", {mainsOn, charging}, false},
        {"a laptop unplugged", {mainsOff, discharging}, true},
        {"a battery without a scope file", {mainsOff, noScope}, true},
        {"no mains supply listed at all", {discharging}, true},
        {"plugged in by USB-C while the firmware still says discharging", {usbOn, discharging}, false},
        {"a full battery, unplugged a moment ago", {mainsOff, full}, false},
        {"only a wireless mouse's battery discharging", {mainsOn, mouse}, false},
        {"a mouse discharging on a desktop", {mouse}, false},
    };
    for (const Case& c : cases) {
        const fs::path root = laidOut(c.supplies);
        // EXPECT rather than ASSERT, so that a failing case still has its folder removed and the
        // cases after it still run.
        EXPECT_EQ(isOnBatteryPower(root), c.onBattery) << c.what;
        fs::remove_all(root);
    }
}

// Neither the folder nor its parent is created here, so the check must answer false instead of
// throwing on a path that can't be listed.
TEST(PowerSource, AMissingFolderIsNotBattery) {
    EXPECT_FALSE(isOnBatteryPower(fs::temp_directory_path() / "qor-power-none" / "power_supply"));
}

} // namespace
} // namespace qor
