#pragma once

// The small controls every calendar tab, sheet and form shares: a two-way switch of two icon
// segments, the empty state of a list, and a compact pop-up choice among text options.

#include "appearance/ToneFill.h"
#include "calendarkit/CalendarEventsLogic.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QMenu;
class QStackedWidget;
class QToolButton;

namespace qor {

// Shows the stack's page at index; only that page asks for room, so a hidden page's height neither
// squeezes the page shown nor scrolls it.
void showStackPage(QStackedWidget* stack, int index);

// (symbol, title): the title is the segment's tooltip and accessible name.
using CalendarToggleItem = std::pair<QString, QString>;

class CalendarToggle : public QWidget {
    Q_OBJECT
public:
    CalendarToggle(const CalendarToggleItem& off, const CalendarToggleItem& onItem, QWidget* parent = nullptr);
    bool isOn() const { return on; }
    void setOn(bool value);

signals:
    void toggled(bool on);

private:
    void choose(bool value);
    QToolButton* segments[2];
    bool on = false;
};

class CalendarEmpty : public QWidget {
    Q_OBJECT
public:
    CalendarEmpty(const QString& icon, const QString& title, const QString& detail,
                  std::function<void()> clear = nullptr, QWidget* parent = nullptr);
};

// The face shows the title of the chosen value, else the value itself; the menu marks the chosen
// entry, and none when no option has the value.
class CalendarSelect : public QAbstractButton {
    Q_OBJECT
public:
    CalendarSelect(CalendarOptions options, int width, const QString& label, QWidget* parent = nullptr);
    const QString& selection() const { return value; }
    void setSelection(const QString& selection);
    QString currentTitle() const;
    QMenu* menu() const { return menu_; }
    QSize sizeHint() const override { return size(); }

signals:
    void chosen(const QString& value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fillMenu();
    CalendarOptions options;
    QString value;
    QMenu* menu_;
};

// "Delete Event?" for the event's stored title; only its "Delete" runs remove.
void confirmEventDelete(QWidget* parent, const QString& title, std::function<void()> remove);

} // namespace qor
