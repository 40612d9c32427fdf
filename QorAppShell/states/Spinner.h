/*
 * A small turning indicator that runs while shown and asks for its colour at each paint.
 */
#pragma once

#include <QColor>
#include <QWidget>
#include <functional>

class QTimer;

namespace qor {

// A spinner drawn in the accent colour.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(int size = 16, QWidget* parent = nullptr);
    // Shows at the next repaint; an empty function brings back the theme's muted foreground.
    void setColor(std::function<QColor()> color) { tint = std::move(color); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* timer;
    // Degrees, in steps of 30 from 0 to 330.
    int angle = 0;
    std::function<QColor()> tint;
};

} // namespace qor
