#pragma once

#include <QColor>
#include <QFrame>
#include <functional>

class QHBoxLayout;

namespace qor {

// A full-width tinted strip with one line of status content.
class StatusStrip : public QFrame {
    Q_OBJECT
public:
    StatusStrip(std::function<QColor()> tint, std::function<QColor()> ink = {}, QWidget* parent = nullptr);
    QHBoxLayout* row() const { return layoutRow; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void restyle();
    std::function<QColor()> tintColor;
    std::function<QColor()> inkColor;
    QHBoxLayout* layoutRow;
};

} // namespace qor
