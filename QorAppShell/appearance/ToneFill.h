#pragma once

#include <QColor>
#include <QWidget>
#include <functional>

namespace qor {

// A rounded fill in tone(), asked for at every paint, so it follows the appearance without a style
// sheet of its own: bands behind rows of controls, rules, dots.
class ToneFill : public QWidget {
    Q_OBJECT
public:
    ToneFill(std::function<QColor()> tone, int radius, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<QColor()> tone;
    int radius;
};

// A filled dot of side pixels, silent to screen readers.
class ToneDot : public ToneFill {
    Q_OBJECT
public:
    ToneDot(std::function<QColor()> tone, int side, QWidget* parent = nullptr);
};

} // namespace qor
