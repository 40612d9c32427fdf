#pragma once

#include <QWidget>

class QTimer;

namespace qor {

// A grey placeholder block that pulses while data loads.
class SkeletonBlock : public QWidget {
    Q_OBJECT
public:
    explicit SkeletonBlock(int height, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* pulse;
    double phase = 0;
};

} // namespace qor
