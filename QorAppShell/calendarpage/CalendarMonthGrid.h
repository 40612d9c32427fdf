#pragma once

// The month view of the events tab: the month's whole weeks as day cells with up to three chips
// each, "Today" and the month steps, and a day selection the host owns, changed by a click or
// the arrow keys. The first weekday and the day names follow the locale.

#include "calendarpage/CalendarGridEntries.h"
#include "controls/PageAction.h"

#include <QWidget>

#include <optional>

class QLabel;

namespace qor {

class CalendarDayGrid : public QWidget {
    Q_OBJECT
public:
    explicit CalendarDayGrid(QWidget* parent = nullptr);
    void show(const QDate& month, const std::optional<QDate>& selected, std::map<QString, std::vector<GridEntry>> days);
    const std::vector<QDate>& cells() const { return cells_; }
    int rows() const { return static_cast<int>(cells_.size() / 7); }
    QRect cellRect(int index) const;
    // The chip's place in its cell, none past the chips shown.
    QRect chipRect(int index, int chip) const;
    // What a cell draws under its head: its first chips, and the line counting the rest.
    struct Shown {
        int chips = 0;
        QString more;
        QRect moreRect;
    };
    Shown shownIn(int index) const;
    const std::vector<GridEntry>& entriesOf(const QDate& day) const;
    QSize sizeHint() const override { return {560, 560}; }
    QSize minimumSizeHint() const override { return {280, 420}; }

signals:
    void dayClicked(const QDate& day);
    void entryClicked(const qor::GridEntry& entry);
    void keyMove(int days);
    void keyToggle();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    QDate month;
    std::optional<QDate> selected;
    std::vector<QDate> cells_;
    std::map<QString, std::vector<GridEntry>> days;
};

class CalendarMonthGrid : public QWidget {
    Q_OBJECT
public:
    explicit CalendarMonthGrid(QWidget* parent = nullptr);
    void setEntries(const std::vector<CalendarEvent>& events, const std::vector<Todo>& todos);
    const std::optional<QDate>& selectedDay() const { return selected; }
    // From outside: the month follows a day that none of its cells shows.
    void setSelectedDay(const std::optional<QDate>& day);
    const QDate& month() const { return month_; }
    void showMonth(const QDate& date);
    void stepMonth(int months);
    void moveSelection(int days);
    void toggleSelection();
    void pickDay(const QDate& day);
    CalendarDayGrid* grid() const { return grid_; }
    // "Today", "Previous Month" and "Next Month" for the menus.
    PageActionSet actions();

signals:
    void selectedDayChanged(const std::optional<QDate>& day);
    void picked();
    void openEvent(std::int64_t id);
    void openTodo(const qor::Todo& todo);

protected:
    void changeEvent(QEvent* event) override;

private:
    QDate fallbackDay() const;
    void select(const std::optional<QDate>& day);
    void refresh();

    QDate month_;
    std::optional<QDate> selected;
    std::vector<CalendarEvent> events;
    std::vector<Todo> todos;
    QLabel* title;
    CalendarDayGrid* grid_;
};

} // namespace qor
