#pragma once

// The "Pick a Date…" popup of an event's row: a calendar on the event's day and "Move", which is
// offered only for another day than the one it falls on.

#include <QWidget>

class QCalendarWidget;
class QPushButton;

namespace qor {

class CalendarPickDate : public QWidget {
    Q_OBJECT
public:
    CalendarPickDate(const QString& current, QWidget* parent = nullptr);
    void popUp(const QPoint& global);
    QCalendarWidget* calendar() const { return calendar_; }
    QPushButton* moveButton() const { return button; }

signals:
    void moveTo(const QString& day);

private:
    QString picked() const;
    QString current;
    QCalendarWidget* calendar_;
    QPushButton* button;
};

} // namespace qor
