#pragma once

#include <QProxyStyle>

namespace qor {

// The style under the application's style sheet. It draws check boxes, radio buttons, the
// combo box's arrow and a spin box's step arrows in the theme's control colours: the platform
// style takes them from a palette that vanishes in the dark appearance, and would frame the
// arrows with a square bevel inside the rounded border. Keyboard focus it leaves to the focus ring. The buttons of the
// platform's dialogs carry words alone, as the application's own dialogs do, and a question's box
// is wide enough for the window system to show its title whole. The menu bar's button for menus
// that don't fit takes the theme's chevron, and so do a calendar's month arrows; a calendar's
// weekend days are drawn as its other days are.
class ThemeStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Over Fusion unless a base is given.
    explicit ThemeStyle(QStyle* base = nullptr);
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returned = nullptr) const override;
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
    void polish(QWidget* widget) override;
    using QProxyStyle::polish;
};

} // namespace qor
