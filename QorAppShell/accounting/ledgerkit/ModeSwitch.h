#pragma once

#include <QAbstractButton>

namespace qor {

// A small on/off switch: a rounded track with a knob, the accent when on.
class ModeSwitch : public QAbstractButton {
    Q_OBJECT
public:
    // The accessible name stands for the title, which is not drawn.
    ModeSwitch(const QString& accessibleName, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace qor
