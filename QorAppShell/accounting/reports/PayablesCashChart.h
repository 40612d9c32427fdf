#pragma once

// The books' cash at the end of each month of a report period, painted with QPainter: an area
// under a line with a circle per month, the hovered month marked by a rule with its balance, and
// above the chart how long the cash lasts when the last three complete months lost money.

#include "accounting/dashboard/LedgerChartScale.h"
#include "controls/QorCard.h"

#include <QString>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QLabel;

namespace qor {

class PayablesCashPlot;

class PayablesCashChart : public QorCard {
    Q_OBJECT
public:
    static constexpr std::size_t monthLimit = 12;

    // One calendar month of the period, cut to the period's days.
    struct Month {
        QString from;            // the later of the period's start and the month's first day
        QString to;              // the earlier of the period's end and the month's last day; the month's identity
        bool full = false;       // the whole month lies in the period and ended before today
        std::int64_t change = 0; // the month's net change in cash
        std::int64_t ending = 0; // the cash at the end of `to`
        bool operator==(const Month&) const = default;
    };

    PayablesCashChart(QString start, QString end, QWidget* parent = nullptr);
    ~PayablesCashChart() override;

    // The months of the period up to today ("yyyy-MM-dd"), at most the twelve latest; none for
    // days that are no dates or a start after the end.
    static std::vector<Month> monthsOf(const QString& start, const QString& end, const QString& today);
    // How long the latest cash lasts at the last three full months' pace; none unless they lost cash.
    static std::optional<QString> runwayText(const std::vector<Month>& months);
    // "Jan", or "Jan 2025" when the months cross a year.
    static QString label(const Month& month, const std::vector<Month>& months);

    // Starts loading; a hidden chart (it has nothing to show yet) is started by its holder.
    void start();
    void setPeriod(const QString& start, const QString& end);
    // Whether its holder shows it at all; it shows only with figures to draw either way.
    void setOffered(bool offered);
    const std::vector<Month>& months() const { return shown; }
    bool hasFigures() const;
    std::optional<QString> selected() const { return selection; }
    void setSelected(std::optional<QString> label);
    PayablesCashPlot* plot() const { return chart; }
    QLabel* runwayLabel() const { return runway; }

signals:
    // New months arrived (or a failure took them away).
    void monthsChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void load();
    void display(std::vector<Month> months);

    QString first;
    QString last;
    bool started = false;
    bool offered = true;
    std::vector<Month> shown;
    std::optional<QString> selection;
    std::shared_ptr<std::atomic<bool>> running; // set when the load in flight is superseded
    QLabel* runway;
    PayablesCashPlot* chart;
};

// The plot of the chart card: value axis, area, line, month axis and the hovered month.
class PayablesCashPlot : public QWidget {
    Q_OBJECT
public:
    explicit PayablesCashPlot(PayablesCashChart* card);
    // Where the month's point stands across the plot.
    int pointX(std::size_t index) const;
    // The hovered month's read-out; empty when no month carries the selected label.
    QRect annotationRect() const;
    QSize sizeHint() const override { return {480, height()}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    ChartFrame frame() const;
    std::optional<std::size_t> selectedIndex() const;
    PayablesCashChart* card;
};

} // namespace qor
