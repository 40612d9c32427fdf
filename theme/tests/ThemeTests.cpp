/*
 * Checks the colour conversion, the choice of high-contrast values, the process-wide appearance
 * and the WCAG arithmetic, then holds the whole palette to its contrast minimums. A changed
 * palette value can therefore fail here without any change in code.
 */
#include "theme/Theme.h"

#include <gtest/gtest.h>

using namespace qor;
using Theme::Color;

TEST(Theme, ConvertsToHueSaturationBrightness) {
    struct Case {
        Theme::HSL hsl;
        double h, s, v;
    };
    // Expected values are rounded to four digits, such as 187 / 360 = 0.51944 to 0.5194, hence the
    // tolerance of half a unit in the fourth digit.
    const Case cases[] = {
        {{0, 0, 100}, 0, 0, 1},                 // white
        {{0, 0, 0}, 0, 0, 0},                   // black: no division by zero
        {{187, 55, 28}, 0.5194, 0.7097, 0.434}, // accent, light
        {{187, 40, 62}, 0.5194, 0.3938, 0.772}, // accent, dark
    };
    for (const auto& c : cases) {
        const auto hsb = Theme::toHSB(c.hsl);
        EXPECT_NEAR(hsb.hue, c.h, 5e-5);
        EXPECT_NEAR(hsb.saturation, c.s, 5e-5);
        EXPECT_NEAR(hsb.brightness, c.v, 5e-4);
    }
}

TEST(Theme, PicksHighContrastPairOnlyWhereDefined) {
    // Background has no high-contrast pair, so its ordinary dark value must come back; border and
    // mutedForeground have one and must switch to it.
    const auto bg = Theme::pick(true, true, Theme::definition(Color::background));
    EXPECT_DOUBLE_EQ(bg.hue, 222.2);
    EXPECT_DOUBLE_EQ(bg.lightness, 4.9);
    const auto borderHc = Theme::pick(false, true, Theme::definition(Color::border));
    EXPECT_DOUBLE_EQ(borderHc.hue, 212.7);
    EXPECT_DOUBLE_EQ(borderHc.lightness, 58);
    const auto border = Theme::pick(false, false, Theme::definition(Color::border));
    EXPECT_DOUBLE_EQ(border.lightness, 91.4);
    const auto mutedFg = Theme::pick(true, true, Theme::definition(Color::mutedForeground));
    EXPECT_DOUBLE_EQ(mutedFg.lightness, 80);
}

TEST(Theme, ResolvesForTheCurrentAppearance) {
    Theme::setCurrentAppearance({false, false});
    EXPECT_EQ(Theme::background(), QColor(Qt::white));
    Theme::setCurrentAppearance({true, false});
    // Dark background has lightness 4.9 and saturation 84, which gives a brightness of about 0.09.
    EXPECT_LT(Theme::background().valueF(), 0.1);
    EXPECT_EQ(Theme::background(), Theme::destructiveForeground());
    // The appearance outlives the test, so light is put back for whatever runs next in this
    // process.
    Theme::setCurrentAppearance({false, false});
}

TEST(Theme, ContrastRatioFollowsWcag) {
    EXPECT_NEAR(Theme::contrastRatio(Qt::white, Qt::black), 21.0, 1e-9);
    EXPECT_NEAR(Theme::contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    // Grey 0x77 has a luminance of about 0.184, so white on it gives 1.05 / 0.234, just under the
    // 4.5 that text needs.
    EXPECT_NEAR(Theme::contrastRatio(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
    EXPECT_NEAR(Theme::contrastRatio(QColor(0x33, 0x66, 0x99), QColor(0x33, 0x66, 0x99)), 1.0, 1e-9);
}

TEST(Theme, ControlsFocusRingsAndTextStandOutInEveryAppearance) {
    const std::pair<const char*, Theme::Appearance> appearances[] = {{"light", {false, false}},
                                                                     {"dark", {true, false}},
                                                                     {"high-contrast light", {false, true}},
                                                                     {"high-contrast dark", {true, true}}};
    // Resolves with an explicit appearance, leaving the global one alone. The 14 pairs in 4
    // appearances make 56 ratios, and a failure names its pair and appearance without stopping the
    // rest.
    const auto check = [&](const std::vector<Theme::ContrastPair>& pairs, double minimum) {
        for (const auto& pair : pairs)
            for (const auto& [name, appearance] : appearances) {
                const double ratio = Theme::contrastRatio(Theme::resolve(appearance, pair.foreground),
                                                          Theme::resolve(appearance, pair.background));
                EXPECT_GE(ratio, minimum) << pair.role << " in " << name;
            }
    };
    check(Theme::controlContrastPairs(), Theme::controlContrastMinimum);
    check(Theme::textContrastPairs(), Theme::textContrastMinimum);
}
