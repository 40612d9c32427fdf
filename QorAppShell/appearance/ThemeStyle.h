#pragma once

#include <QProxyStyle>

namespace qor {

// The style under the application's style sheet. It draws check boxes, radio buttons and the
// combo box's arrow in the theme's control colours: the platform style takes them from a
// palette that vanishes in the dark appearance, and would frame the arrow with a square bevel
// inside the rounded border. Keyboard focus it leaves to the focus ring.
class ThemeStyle : public QProxyStyle {
    Q_OBJECT
public:
    ThemeStyle();
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    void polish(QWidget* widget) override;
    using QProxyStyle::polish;
};

} // namespace qor
