#pragma once

// The cash-flow card of the events tab: what falls due in the next 30, 60 or 90 days, as a
// sentence, weekly bars stacked by kind, and a total per kind. It is worked out from the events
// it is given and stores nothing. The bars' marks speak no figures, so the figures are also
// a table for assistive technology.

#include <calendar/CalendarEvent.h>

#include <QDateTime>
#include <QWidget>

#include <cstdint>
#include <utility>
#include <vector>

class QLabel;
class QTableWidget;
class QToolButton;
class QVBoxLayout;

namespace qor {

class SectionPicker;

struct CalendarCashFlowBar {
    QString week; // the Sunday that starts it, "yyyy-MM-dd"
    QString type; // the event's kind title
    std::int64_t cents = 0;
    bool operator==(const CalendarCashFlowBar&) const = default;
};

inline constexpr int cashFlowRanges[] = {30, 60, 90};

// Events with an amount due from today through days ahead, summed by week and kind, in week and
// then kind order.
std::vector<CalendarCashFlowBar> cashFlowBars(const std::vector<CalendarEvent>& events, int days, const QDateTime& now);
// The Sundays that start the weeks from today through days ahead, "yyyy-MM-dd".
std::vector<QString> cashFlowWeeks(int days, const QDateTime& now);
// Largest first, equal totals by name.
std::vector<std::pair<QString, std::int64_t>> typeTotals(const std::vector<CalendarCashFlowBar>& bars);
QString cashFlowSummary(const std::vector<CalendarCashFlowBar>& bars, int days, const QDateTime& now);
QString axisAmountText(double amount);
QColor typeColor(const QString& type);

class CalendarCashFlow : public QWidget {
    Q_OBJECT
public:
    explicit CalendarCashFlow(QWidget* parent = nullptr);
    // Where the module that draws the bars is found; it is loaded the first time bars are drawn.
    static void setChartModule(const QString& path);
    void setEvents(const std::vector<CalendarEvent>& events);
    bool collapsed() const { return collapsed_; }
    void setCollapsed(bool collapsed);
    int range() const { return range_; }
    void setRange(int days);
    QString summaryText() const;
    // The figures as rows of week, kind and amount.
    QTableWidget* table() const { return table_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    std::vector<CalendarEvent> events;
    bool collapsed_ = true;
    int range_ = 30;
    QToolButton* titleButton;
    SectionPicker* ranges;
    QWidget* content;
    QVBoxLayout* contentLayout;
    QLabel* empty;
    QLabel* summary;
    QWidget* chartHolder;
    QWidget* totals;
    QTableWidget* table_;
};

} // namespace qor
