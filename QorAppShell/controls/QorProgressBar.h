#pragma once

// The app's progress bar: an 8-pixel capsule track, outlined, filled with the accent colour as
// far as the work has come. Spoken as a whole percentage.

#include <QWidget>

namespace qor {

class QorProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit QorProgressBar(QWidget* parent = nullptr);
    // done of total; a total below 1 counts as 1.
    void setProgress(double done, double total);
    double fraction() const { return part; }
    QSize sizeHint() const override { return {200, 8}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double part = 0;
};

} // namespace qor
