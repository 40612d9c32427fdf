#pragma once

// The 40-pixel heading row of the notebook page's side panes: the title at the left, then an
// optional detail and the trailing controls at the right, over a hairline.

#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace qor {

class PaneHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int height = 40;

    PaneHeader(const QString& title, QWidget* parent = nullptr);
    void setDetail(const QString& detail);
    void addTrailing(QWidget* widget);
    QLabel* detailLabel() const { return detail; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QHBoxLayout* row;
    QLabel* detail;
};

} // namespace qor
