/*
 * Turns a named colour into a QColor for a given appearance. The name indexes a fixed table of
 * light, dark and optional high-contrast values, pick chooses one of them, and toHSB converts it
 * to the form QColor takes. The appearance behind color() is one process-wide atomic, while
 * resolve takes it as an argument and so works for any appearance. The luminance and contrast
 * functions, with the two lists of pairs, let the palette be checked against minimum ratios.
 */
#include "theme/Theme.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

namespace qor::Theme {
namespace {

using D = ColorDefinition;

// Rows stand in the order of the Color enumerators, because definition() indexes by the
// enumerator's value: a colour added or moved there needs its row at the same position here, and
// colorCount must grow with it. Each row holds light, dark, high-contrast light and high-contrast
// dark.
const std::array<ColorDefinition, colorCount>& palette() {
    static const std::array<ColorDefinition, colorCount> table = {{
        D{{0, 0, 100}, {222.2, 84, 4.9}, {}, {}},
        D{{222.2, 84, 4.9}, {210, 40, 98}, {}, {}},
        D{{210, 40, 96.1}, {217.2, 32.6, 17.5}, HSL{210, 40, 88}, HSL{217.2, 32.6, 26}},
        D{{215.4, 16.3, 44}, {215, 20.2, 65.1}, HSL{215.4, 16.3, 30}, HSL{215, 20.2, 80}},
        D{{214.3, 31.8, 91.4}, {217.2, 32.6, 17.5}, HSL{212.7, 20, 58}, HSL{217.2, 20, 45}},
        D{{212.7, 20, 58}, {217.2, 20, 45}, HSL{212.7, 20, 40}, HSL{217.2, 20, 62}},
        D{{187, 55, 28}, {187, 40, 62}, HSL{187, 60, 22}, HSL{187, 45, 72}},
        D{{187, 30, 98}, {187, 65, 10}, {}, {}},
        D{{187, 55, 32}, {187, 40, 55}, {}, {}},
        D{{0, 72, 45}, {0, 70, 60}, HSL{0, 75, 38}, HSL{0, 75, 70}},
        D{{0, 72, 42}, {0, 75, 70}, HSL{0, 75, 36}, HSL{0, 75, 76}},
        D{{0, 0, 100}, {222.2, 84, 4.9}, {}, {}},
        D{{162, 90, 24}, {158, 60, 52}, HSL{162, 90, 19}, HSL{158, 60, 62}},
        D{{24, 83, 31}, {38, 92, 55}, HSL{24, 83, 25}, HSL{38, 92, 65}},
        D{{0, 0, 100}, {222.2, 47.4, 11.2}, {}, {}},
        D{{210, 40, 98}, {222.2, 47, 7}, {}, {}},
        D{{215, 25, 27}, {215, 20.2, 65.1}, {}, {}},
        D{{210, 40, 94}, {217.2, 32.6, 14}, HSL{210, 40, 86}, HSL{217.2, 32.6, 24}},
        D{{214.3, 31.8, 91.4}, {217.2, 32.6, 15}, HSL{212.7, 20, 58}, HSL{217.2, 20, 45}},
    }};
    return table;
}

// Bit 0 is dark and bit 1 is high contrast, so dark with high contrast is 3. One atomic holds
// both, so a reader never sees one flag of the new appearance with the other of the old.
std::atomic<int> appearanceBits{0};

} // namespace

const ColorDefinition& definition(Color color) { return palette()[static_cast<size_t>(color)]; }

// The high-contrast values count only when both are present; a colour without them, such as
// background, keeps its ordinary light or dark value.
HSL pick(bool dark, bool highContrast, const ColorDefinition& def) {
    if (highContrast && def.highContrastLight && def.highContrastDark)
        return dark ? *def.highContrastDark : *def.highContrastLight;
    return dark ? def.dark : def.light;
}

// For {187, 55, 28}, l is 0.28 and s is 0.55, so v = 0.28 + 0.55 * 0.28 = 0.434 and the saturation
// is 2 * (1 - 0.28 / 0.434), about 0.71. HSL and HSB saturation differ, so the percentage can't be
// passed on as it is.
HSB toHSB(const HSL& hsl) {
    const double l = hsl.lightness / 100.0;
    const double s = hsl.saturation / 100.0;
    const double v = l + s * std::min(l, 1.0 - l);
    // Black has v = 0, which would divide by zero.
    const double saturation = v == 0 ? 0.0 : 2.0 * (1.0 - l / v);
    return {hsl.hue / 360.0, saturation, v};
}

// Clamping keeps rounding from pushing a component out of the range QColor accepts. The result is
// converted to RGB because QColor's equality also compares the colour model.
QColor resolve(Appearance appearance, Color color) {
    const HSB hsb = toHSB(pick(appearance.dark, appearance.highContrast, definition(color)));
    return QColor::fromHsvF(static_cast<float>(std::clamp(hsb.hue, 0.0, 1.0)),
                            static_cast<float>(std::clamp(hsb.saturation, 0.0, 1.0)),
                            static_cast<float>(std::clamp(hsb.brightness, 0.0, 1.0)))
        .toRgb();
}

Appearance currentAppearance() {
    const int bits = appearanceBits.load();
    return {(bits & 1) != 0, (bits & 2) != 0};
}

void setCurrentAppearance(Appearance appearance) {
    appearanceBits.store((appearance.dark ? 1 : 0) | (appearance.highContrast ? 2 : 0));
}

QColor color(Color c) { return resolve(currentAppearance(), c); }

double relativeLuminance(const QColor& color) {
    auto linear = [](double channel) {
        // Undoes the sRGB transfer curve, which is linear near black and a power above that; the
        // weights below apply to linear light and sum to 1, so white has luminance 1.
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

double contrastRatio(const QColor& a, const QColor& b) {
    const double first = relativeLuminance(a);
    const double second = relativeLuminance(b);
    // The lighter colour goes on top, so the order of the arguments doesn't matter. White on black
    // gives 1.05 / 0.05 = 21, and equal colours give 1.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

const std::vector<ContrastPair>& controlContrastPairs() {
    // Controls sit on pages and cards (background), in the sidebar (pane background) and on
    // hovered rows (muted); an empty box is outlined in the muted text colour, a checked one is a
    // fill with a mark on it.
    static const std::vector<ContrastPair> pairs = {
        {"control border on a page", controlBorder, Color::background},
        {"control border in the sidebar", controlBorder, Color::paneBackground},
        {"focus ring on a page", focusRing, Color::background},
        {"focus ring in the sidebar", focusRing, Color::paneBackground},
        {"focus ring on a hovered row", focusRing, Color::muted},
        {"empty box on a page", Color::mutedForeground, Color::background},
        {"empty box in the sidebar", Color::mutedForeground, Color::paneBackground},
        {"checked box on a page", checkedFill, Color::background},
        {"checked box in the sidebar", checkedFill, Color::paneBackground},
        {"check mark on its box", checkMark, checkedFill},
    };
    return pairs;
}

const std::vector<ContrastPair>& textContrastPairs() {
    // Every list draws its selected row in one fill with one text colour; the page's own text is
    // too faint on that fill in dark.
    static const std::vector<ContrastPair> pairs = {
        {"text on a page", Color::foreground, Color::background},
        {"muted text on a page", Color::mutedForeground, Color::background},
        {"selected row's text", selectedRowText, selectedRowFill},
        {"text on a filled button", Color::accentForeground, Color::accent},
    };
    return pairs;
}

} // namespace qor::Theme
