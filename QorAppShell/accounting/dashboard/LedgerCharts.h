#pragma once

// The dashboard's charts, painted with QPainter: the month-by-month trend of revenue and expenses,
// whose hovered month shows a rule and a read-out, and the top expense categories beside the
// insights card (under it in a narrow window).

#include "accounting/dashboard/LedgerChartScale.h"
#include "accounting/dashboard/LedgerFigures.h"

#include <studio/LedgerInsights.h>

#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QBoxLayout;
class QLabel;

namespace qor {

class LedgerInsightsCard;
class QorCard;

// The trend card's heading and the figures whose months it draws.
struct LedgerTrend {
    QString title;
    LedgerFigures figures;
    bool operator==(const LedgerTrend&) const = default;
};

// One month on the trend's x axis; the label is also its identity.
struct LedgerTrendPoint {
    QString label;
    LedgerFigures::Month month;
    bool operator==(const LedgerTrendPoint&) const = default;
};

// The trend's chart: an area under a 2-pixel line per series over the same straight segments,
// so line and area never part. The hovered month is the one under the pointer.
class LedgerTrendChart : public QWidget {
    Q_OBJECT
public:
    explicit LedgerTrendChart(QWidget* parent = nullptr);
    void setPoints(std::vector<LedgerTrendPoint> points);
    const std::vector<LedgerTrendPoint>& points() const { return shown; }
    std::optional<QString> hovered() const { return selection; }
    void setHovered(std::optional<QString> label);
    // The hovered point's read-out: its label, then its revenue and its expenses; empty when the
    // hovered label names no point.
    QStringList readout() const;
    // Where the point's month stands across the chart.
    int pointX(int index) const;
    QRect readoutRect() const;
    QSize sizeHint() const override { return {600, 280}; }

signals:
    void hoveredChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    ChartFrame frame() const;
    const LedgerTrendPoint* hoveredPoint() const;
    std::vector<LedgerTrendPoint> shown;
    std::optional<QString> selection;
};

// Horizontal bars of the largest expense categories, longest reaching the plot's trailing edge,
// each with its amount beside it and its name, cut in the middle when long, before it.
class LedgerCategoryChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int nameWidth = 132;
    explicit LedgerCategoryChart(QWidget* parent = nullptr);
    void setCategories(std::vector<LedgerFigures::Category> categories);
    const std::vector<LedgerFigures::Category>& categories() const { return bars; }
    // The bar of a category, in the chart's coordinates.
    QRectF barRect(int index) const;
    // The name as drawn: whole, or cut in the middle to fit its frame.
    QString shownName(int index) const;
    QSize sizeHint() const override { return {480, 280}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF plot() const;
    std::vector<LedgerFigures::Category> bars;
};

class LedgerCharts : public QWidget {
    Q_OBJECT
public:
    using Open = std::function<void(std::int64_t)>;
    // The width from which the insights card stands beside the categories.
    static constexpr int besideWidth = 760;
    static constexpr int insightsWidth = 360;

    LedgerCharts(const LedgerFigures& figures, const LedgerTrend& trend, std::vector<InsightFact> facts, Open open,
                 QWidget* parent = nullptr);
    // New figures keep the hovered month; the insights card shows what is made for the facts.
    void setFigures(const LedgerFigures& figures, const LedgerTrend& trend, std::vector<InsightFact> facts);

    std::vector<LedgerTrendPoint> trendPoints() const { return trendPoints(trend.figures); }
    static std::vector<LedgerTrendPoint> trendPoints(const LedgerFigures& figures);

    std::optional<QString> hovered() const;
    LedgerTrendChart* trendChart() const { return chart; }
    LedgerCategoryChart* categoryChart() const { return bars; }
    QWidget* trendEmptyState() const { return trendEmpty; }
    QWidget* categoriesEmptyState() const { return categoriesEmpty; }
    LedgerInsightsCard* insightsCard() const { return insights; }
    bool insightsBeside() const;

private:
    LedgerTrend trend;
    Open open;
    QLabel* trendTitle;
    LedgerTrendChart* chart;
    QWidget* trendEmpty;
    LedgerCategoryChart* bars;
    QWidget* categoriesEmpty;
    LedgerInsightsCard* insights;
};

} // namespace qor
