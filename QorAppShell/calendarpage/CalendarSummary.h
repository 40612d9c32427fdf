#pragma once

// The four cards over the events tab: Overdue, Due This Week, Due This Month and Auto-Completed,
// each with its count and, for the first three, their amount. A card is a switch for the tab's
// card filter; the counts come from every loaded event, so searching does not change them.

#include "calendarkit/CalendarEventsLogic.h"

#include <QAbstractButton>
#include <QWidget>

#include <optional>
#include <vector>

class QGridLayout;

namespace qor {

class CalendarSummaryCard : public QAbstractButton {
    Q_OBJECT
public:
    CalendarSummaryCard(CalendarCardFilter card, QWidget* parent = nullptr);
    void show(const CalendarCardCount& count, bool chosen);
    CalendarCardFilter card() const { return card_; }
    const CalendarCardCount& count() const { return count_; }
    bool chosen() const { return chosen_; }
    // The amount as shown, none for no amount.
    std::optional<QString> amountText() const;
    // The width that shows the title and the figures without cutting them.
    int wholeWidth() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor tone() const;
    CalendarCardFilter card_;
    CalendarCardCount count_;
    bool chosen_ = false;
};

class CalendarSummary : public QWidget {
    Q_OBJECT
public:
    explicit CalendarSummary(QWidget* parent = nullptr);
    void show(const std::vector<CalendarEvent>& events, std::optional<CalendarCardFilter> chosen, const QDateTime& now);
    CalendarSummaryCard* card(CalendarCardFilter card) const;

signals:
    // The card switched on, none for all events.
    void choose(std::optional<CalendarCardFilter> card);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int columnsAt(int width) const;
    void arrange(int columns);

    QGridLayout* grid;
    std::vector<CalendarSummaryCard*> cards;
    std::optional<CalendarCardFilter> chosen;
    int columns_ = 0;
};

} // namespace qor
