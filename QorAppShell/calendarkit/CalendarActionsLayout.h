#pragma once

// A lead (titles, a count) with actions at its right on one line; when the width can't hold both,
// the actions go under the lead and wrap onto further lines, so that neither is ever cut.

#include <QLayout>
#include <QList>

#include <functional>

namespace qor {

class CalendarActionsLayout : public QLayout {
public:
    // The first widget added is the lead, the others are the actions in their order.
    explicit CalendarActionsLayout(int spacing, QWidget* parent = nullptr);
    ~CalendarActionsLayout() override;

    // The lead's least width beside the actions, when more than its own minimum.
    void setLeadWidth(int width) { leadWidth = width; }
    // Told whether the actions went under the lead, each time that changes.
    void onStacked(std::function<void(bool)> follow) { stackedChanged = std::move(follow); }

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items.size()); }
    QLayoutItem* itemAt(int index) const override { return items.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    bool stacksAt(int width) const;
    QList<QLayoutItem*> shownActions() const;
    int oneLine(const QList<QLayoutItem*>& actions) const;
    int place(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items;
    int gap;
    int leadWidth = 0;
    bool under = false;
    std::function<void(bool)> stackedChanged;
};

} // namespace qor
