#pragma once

#include "appearance/ThemeStyle.h"

#include <functional>

namespace qor {

// The application's style, which until the first window's first frame is out also draws the few
// kinds of widget on the set-up screen as the style sheet would, in the theme's colours: the menu
// bar, the muted backdrop and its card, the password fields and the outline and primary buttons.
// The sheet's style costs more than the rest of that screen's making; it takes over once the frame
// is out, drawn the same. A window with any other widget in it when first shown, a window shown
// before it, or a new appearance ends the drawing at once. Then it draws as ThemeStyle does, and
// the sheet, handed in as sheetNow, is set.
class FirstScreenStyle : public ThemeStyle {
    Q_OBJECT
public:
    explicit FirstScreenStyle(std::function<void()> sheetNow);
    ~FirstScreenStyle() override;
    // Draws as ThemeStyle from now on, and has the sheet set; once.
    void finish();
    // Draws as ThemeStyle from now on; the sheet is left to the caller.
    void stop();
    bool drawing() const { return sheetNow != nullptr; }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget = nullptr) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    void polish(QWidget* widget) override;
    void unpolish(QWidget* widget) override;
    using ThemeStyle::polish;
    using ThemeStyle::unpolish;

private:
    class Watcher;
    std::function<void()> sheetNow;
    Watcher* watcher;
};

} // namespace qor
