#pragma once

// A clickable capsule of the entity pages: a tab of the review, a kind of the entities page. The
// active one is filled with the accent; the others show their outline, and a fill under the pointer.

#include <QAbstractButton>

#include <functional>

namespace qor {

class EntityChip : public QAbstractButton {
    Q_OBJECT
public:
    EntityChip(const QString& title, bool active, const QFont& font, std::function<void()> action,
               QWidget* parent = nullptr);
    bool isActive() const { return active_; }
    void setActive(bool active);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool active_;
};

} // namespace qor
