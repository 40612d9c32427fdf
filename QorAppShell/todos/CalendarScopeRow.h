#pragma once

// One entry of the project sidebar: a symbol, a title, the count of open todos and, for a
// project, an actions menu with Delete that takes the count's place while the row is hovered or
// selected. It knows nothing of todos: it shows what it is given and reports select and delete.

#include <QAbstractButton>

#include <functional>

class QToolButton;

namespace qor {

class CalendarScopeRow : public QAbstractButton {
    Q_OBJECT
public:
    CalendarScopeRow(const QString& icon, const QString& title, qint64 count, bool on,
                     std::function<void()> remove = nullptr, QWidget* parent = nullptr);
    bool isOn() const { return on; }
    qint64 count() const { return count_; }
    // Shown while hovered or selected, for a row that can be deleted.
    QToolButton* actionsButton() const { return actions; }
    bool countShown() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeActions();

    QString icon, title;
    qint64 count_;
    bool on;
    std::function<void()> remove;
    bool hovering = false;
    QToolButton* actions = nullptr;
};

} // namespace qor
