#pragma once

// The strip under the month grid for the chosen day: its events, with the full row and menu
// where they are stored ones, then its todos; projected repeats and todos as simple rows that
// open them. The host decides what it lists and what the actions do.

#include "calendarpage/CalendarEventList.h"

#include <records/Todo.h>

#include <QDate>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace qor {

// The second line of a simple row: the status or due text, the amount, and " · Next Repeat".
QString stripSubtitle(const CalendarEvent& event, const QDateTime& now);

class CalendarDayStrip : public QWidget {
    Q_OBJECT
public:
    explicit CalendarDayStrip(QWidget* parent = nullptr);
    void show(const QDate& day, const std::vector<CalendarEvent>& events, const std::vector<Todo>& todos);
    CalendarEventList* list() const { return list_; }
    QString titleText() const;
    // The simple rows' buttons in their order.
    std::vector<QWidget*> simpleRows() const;

signals:
    void open(std::int64_t id);
    void openTodo(const qor::Todo& todo);
    void complete(const qor::CalendarEvent& event);
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* head;
    QLabel* title;
    CalendarEventList* list_;
    QWidget* simple;
    QVBoxLayout* simpleRows_;
    QLabel* nothing;
};

} // namespace qor
