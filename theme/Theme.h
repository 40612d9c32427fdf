#pragma once

#include <QColor>
#include <optional>
#include <vector>

namespace qor {

// One palette of named colours, each with light and dark values and, for most,
// a high-contrast pair. Qt has no dynamic colours, so the shell re-resolves the
// palette whenever the appearance changes.
namespace Theme {

struct HSL {
    double hue = 0;        // degrees, 0 to 360
    double saturation = 0; // percent
    double lightness = 0;  // percent
};

struct ColorDefinition {
    HSL light;
    HSL dark;
    std::optional<HSL> highContrastLight;
    std::optional<HSL> highContrastDark;
};

enum class Color {
    background,
    foreground,
    muted,
    mutedForeground,
    border,
    strongBorder,
    accent,
    accentForeground,
    accentStrong,
    destructive,
    destructiveText,
    destructiveForeground,
    success,
    warning,
    surface,
    paneBackground,
    secondaryForeground,
    secondaryFill,
    subtleBorder,
};
inline constexpr int colorCount = 19;

struct Appearance {
    bool dark = false;
    bool highContrast = false;
};

struct HSB {
    double hue = 0;        // 0 to 1
    double saturation = 0; // 0 to 1
    double brightness = 0; // 0 to 1
};

const ColorDefinition& definition(Color color);
HSL pick(bool dark, bool highContrast, const ColorDefinition& definition);
HSB toHSB(const HSL& hsl);
QColor resolve(Appearance appearance, Color color);

// The appearance the whole application draws in; set by the shell when the
// appearance setting or the desktop's scheme changes.
Appearance currentAppearance();
void setCurrentAppearance(Appearance appearance);
QColor color(Color color);

inline QColor background() { return color(Color::background); }
inline QColor foreground() { return color(Color::foreground); }
inline QColor muted() { return color(Color::muted); }
inline QColor mutedForeground() { return color(Color::mutedForeground); }
inline QColor border() { return color(Color::border); }
inline QColor strongBorder() { return color(Color::strongBorder); }
inline QColor accent() { return color(Color::accent); }
inline QColor accentForeground() { return color(Color::accentForeground); }
inline QColor accentStrong() { return color(Color::accentStrong); }
inline QColor destructive() { return color(Color::destructive); }
inline QColor destructiveText() { return color(Color::destructiveText); }
inline QColor destructiveForeground() { return color(Color::destructiveForeground); }
inline QColor success() { return color(Color::success); }
inline QColor warning() { return color(Color::warning); }
inline QColor surface() { return color(Color::surface); }
inline QColor paneBackground() { return color(Color::paneBackground); }
inline QColor secondaryForeground() { return color(Color::secondaryForeground); }
inline QColor secondaryFill() { return color(Color::secondaryFill); }
inline QColor subtleBorder() { return color(Color::subtleBorder); }

// The colours that mark interactive controls; the contrast pairs below name the same ones.
inline constexpr Color controlBorder = Color::strongBorder; // fields, outline buttons (an empty box: muted text)
inline constexpr Color focusRing = Color::accentStrong;
inline constexpr Color checkedFill = Color::accent;               // a checked box or radio button
inline constexpr Color checkMark = Color::accentForeground;       // the mark on that fill
inline constexpr Color selectedRowFill = Color::accent;           // a list's selected row
inline constexpr Color selectedRowText = Color::accentForeground; // text and symbols on that row

// WCAG 2 relative luminance of a colour, and the contrast ratio of two (1 to 21).
double relativeLuminance(const QColor& color);
double contrastRatio(const QColor& a, const QColor& b);

// A control colour and what it is drawn against; each pair must reach 3:1 in every appearance
// (light, dark and both high-contrast ones) so that a control's edge and the focus stay visible.
struct ContrastPair {
    const char* role;
    Color foreground;
    Color background;
};
inline constexpr double controlContrastMinimum = 3.0;
const std::vector<ContrastPair>& controlContrastPairs();

// Text and what it is drawn on; each pair must reach 4.5:1 in every appearance.
inline constexpr double textContrastMinimum = 4.5;
const std::vector<ContrastPair>& textContrastPairs();

// Corner radii and gaps shared by the controls, in pixels.
inline constexpr int smallRadius = 4;
inline constexpr int controlRadius = 6;
inline constexpr int cardRadius = 8;
inline constexpr int gateLogo = 40;

} // namespace Theme
} // namespace qor
