#pragma once

// Items left to right at their natural size, wrapping onto further lines when the width runs out.
// With filled lines, the items of each line share its spare width and so reach its end.

#include <QLayout>
#include <QList>

namespace qor {

class FlowLayout : public QLayout {
public:
    explicit FlowLayout(int spacing, QWidget* parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items.size()); }
    QLayoutItem* itemAt(int index) const override { return items.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    void setFillsLines(bool on) { fills = on; }

private:
    int place(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items;
    int gap;
    bool fills = false;
};

} // namespace qor
