// The dashboard's charts as widgets: month labels with their years and the partial month, the
// hovered month's rule and read-out, the bars and their names, the empty states, and where the
// insights card stands in wide and narrow windows.

#include "appearance/AppStyle.h"
#include "accounting/dashboard/LedgerChartText.h"
#include "accounting/dashboard/LedgerCharts.h"
#include "accounting/insights/LedgerInsightsCard.h"
#include "appcore/LedgerText.h"
#include "guitesting/TestSupport.h"

#include <base/HomeCurrency.h>

#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace qor {
namespace {

// Totals and categories keep their defaults, so a test names just the months and the mark it is
// about.
LedgerFigures monthsOf(std::vector<LedgerFigures::Month> months, std::optional<QString> partial = std::nullopt) {
    LedgerFigures figures;
    figures.months = std::move(months);
    figures.partialLast = std::move(partial);
    return figures;
}

// The cached home currency is static and outlives a test, so each test sets it to USD and clears
// it afterwards; otherwise the expected money texts would depend on which test ran before. The
// application comes first because widgets can't be built without one.
class DashboardCharts : public ::testing::Test {
protected:
    void SetUp() override {
        test::app();
        HomeCurrency::setCachedCode(std::string("USD"));
    }
    void TearDown() override { HomeCurrency::setCachedCode(std::nullopt); }
    // Hands the event straight to the widget, so the handler has run when this returns and the
    // real pointer plays no part. No button is held, which makes it a hover and not a drag.
    static void moveTo(QWidget* widget, QPoint at) {
        QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
    }
};

TEST_F(DashboardCharts, MonthLabelsCarryTheYearOnlyAcrossYearsAndThePartialMarkOnlyLast) {
    struct Case {
        std::vector<QString> ids;
        std::optional<QString> partial;
        QStringList labels;
    };
    // Expected labels are built with monthLabel itself, so the cases check when the year and the
    // mark appear, not how a month is spelled.
    const auto bare = [](const char* id) { return monthLabel(QString::fromUtf8(id), false); };
    const auto dated = [](const char* id) { return monthLabel(QString::fromUtf8(id), true); };
    // The first case has a mark but no month to carry it, and must give no labels. The two that
    // cross from 2024 into 2025 need the year on every label, not just on the first month of the
    // new year.
    const std::vector<Case> cases = {
        {{}, QStringLiteral("so far"), {}},
        {{"2025-01", "2025-02", "2025-03"}, std::nullopt, {bare("2025-01"), bare("2025-02"), bare("2025-03")}},
        {{"2025-01", "2025-02", "2025-03"},
         QStringLiteral("so far"),
         {bare("2025-01"), bare("2025-02"), bare("2025-03") + " (so far)"}},
        {{"2024-11", "2024-12", "2025-01"},
         QStringLiteral("1\u201315"),
         {dated("2024-11"), dated("2024-12"), dated("2025-01") + " (1\u201315)"}},
        {{"2024-12", "2025-01"}, std::nullopt, {dated("2024-12"), dated("2025-01")}},
    };
    for (const Case& c : cases) {
        std::vector<LedgerFigures::Month> months;
        // The amounts are the same everywhere because labels alone are compared.
        for (const QString& id : c.ids) months.push_back({id, 100, 50});
        QStringList labels;
        for (const LedgerTrendPoint& point : LedgerCharts::trendPoints(monthsOf(months, c.partial)))
            labels << point.label;
        EXPECT_EQ(labels, c.labels);
    }
    // If both forms were equal, the cases above would pass without telling a label with its year
    // from one without.
    EXPECT_NE(bare("2025-01"), dated("2025-01"));
}

TEST_F(DashboardCharts, HoveringAMonthShowsItsRuleAndReadoutInsideTheChart) {
    // The months include one without revenue and one without expenses, so a zero side is covered
    // too.
    const LedgerFigures figures =
        monthsOf({{"2025-01", 250000, 120050}, {"2025-02", 0, 4599}, {"2025-03", 99, 0}}, QStringLiteral("so far"));
    LedgerCharts charts(LedgerFigures(), {QStringLiteral("Revenue & Expense Trend"), figures}, {}, [](std::int64_t) {});
    charts.resize(1000, 900);
    charts.show();
    LedgerTrendChart* chart = charts.trendChart();
    ASSERT_TRUE(chart->isVisible());
    // A copy taken now, so the old labels can still be compared after setFigures has replaced the
    // months.
    const std::vector<LedgerTrendPoint> points = charts.trendPoints();
    EXPECT_EQ(charts.hovered(), std::nullopt);
    EXPECT_TRUE(chart->readout().isEmpty());

    // Five pixels beside the point still picks the month, so the pointer need not hit the point
    // exactly.
    moveTo(chart, QPoint(chart->pointX(1) + 5, 100));
    EXPECT_EQ(charts.hovered(), points[1].label);
    // A month without revenue still gets its revenue line, shown as zero, so the read-out keeps
    // its three lines.
    EXPECT_EQ(chart->readout(), (QStringList{points[1].label, "Revenue " + ledgerMoneyText(0, false),
                                             "Expenses " + ledgerMoneyText(4599, false)}));
    EXPECT_TRUE(chart->rect().contains(chart->readoutRect()));
    EXPECT_GT(chart->readoutRect().left(), chart->pointX(1)) << "on the rule's trailing side";

    // The last month's read-out moves back inside, and keeps the partial mark on its first line.
    moveTo(chart, QPoint(chart->pointX(2), 100));
    EXPECT_EQ(chart->readout().first(), points[2].label);
    EXPECT_TRUE(points[2].label.endsWith(" (so far)"));
    EXPECT_TRUE(chart->rect().contains(chart->readoutRect()));

    // Other months keep the hovered label, which now names no point: nothing is drawn for it.
    charts.setFigures(LedgerFigures(),
                      {QStringLiteral("Revenue & Expense Trend"), monthsOf({{"2024-06", 1, 1}, {"2024-07", 2, 2}})},
                      {});
    EXPECT_EQ(charts.hovered(), points[2].label);
    EXPECT_TRUE(chart->readout().isEmpty());
    // Nothing but leaving is done here, so the stale label must be cleared by the leave event
    // itself and not by the new months.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(chart, &leave);
    EXPECT_EQ(charts.hovered(), std::nullopt);
}

TEST_F(DashboardCharts, TheLongestBarReachesThePlotsEndAndLongNamesAreCutInTheMiddle) {
    LedgerFigures one;
    one.categories = {{QStringLiteral("Rent"), 90000}};
    LedgerCharts charts(one, {}, {}, [](std::int64_t) {});
    charts.resize(1000, 900);
    charts.show();
    LedgerCategoryChart* bars = charts.categoryChart();
    ASSERT_TRUE(bars->isVisible());
    // A lone category is its own largest, so its bar fills the plot: from 8 pixels after the name
    // column to 88 pixels before the chart's right edge. In a chart 600 pixels wide the bar would
    // end at 512.
    EXPECT_DOUBLE_EQ(bars->barRect(0).left(), LedgerCategoryChart::nameWidth + 8.0);
    EXPECT_DOUBLE_EQ(bars->barRect(0).right(), bars->width() - 88.0);

    LedgerFigures eight;
    // The amounts fall evenly from 80000 to 10000, so every bar must be strictly narrower than the
    // one above it. Two equal amounts would break the width check below.
    for (int i = 0; i < 8; ++i)
        eight.categories.push_back({i == 0 ? QStringLiteral("Professional Services for the Lindqvist Estate "
                                                            "Renovation Project")
                                           : QStringLiteral("Category %1").arg(i),
                                    80000 - i * 10000});
    charts.setFigures(eight, {}, {});
    EXPECT_EQ(bars->categories(), eight.categories);
    for (int i = 1; i < 8; ++i) {
        EXPECT_GT(bars->barRect(i).top(), bars->barRect(i - 1).bottom()) << i;
        EXPECT_LT(bars->barRect(i).width(), bars->barRect(i - 1).width()) << i;
    }
    // The cut name holds an ellipsis and keeps both ends, "Prof" and "ject", so names that differ
    // only at the end can still be told apart.
    const QString cut = bars->shownName(0);
    EXPECT_TRUE(cut.contains(QChar(0x2026))) << cut.toStdString();
    EXPECT_TRUE(cut.startsWith("Prof"));
    EXPECT_TRUE(cut.endsWith("ject"));
    // Measured in the caption font, as the width of a text depends on the font; another font here
    // could pass or fail for the wrong reason.
    EXPECT_LE(QFontMetrics(appCaptionFont()).horizontalAdvance(cut), LedgerCategoryChart::nameWidth);
    EXPECT_EQ(bars->shownName(1), "Category 1");
}

TEST_F(DashboardCharts, EmptyMonthsAndCategoriesShowTheirEmptyStatesBesideTheInsights) {
    // Both the trend and the categories are empty, yet the insights card must stay visible: it
    // doesn't hang on either chart having data.
    LedgerCharts charts(LedgerFigures(), {QStringLiteral("Revenue & Expenses, Last 6 Months"), LedgerFigures()}, {},
                        [](std::int64_t) {});
    charts.resize(1000, 900);
    charts.show();
    EXPECT_TRUE(charts.trendEmptyState()->isVisible());
    EXPECT_FALSE(charts.trendChart()->isVisible());
    EXPECT_TRUE(charts.categoriesEmptyState()->isVisible());
    EXPECT_FALSE(charts.categoryChart()->isVisible());
    EXPECT_TRUE(charts.insightsCard()->isVisible());
}

TEST_F(DashboardCharts, TheInsightsCardStandsBesideFrom760PixelsAndUnderBelow) {
    LedgerFigures figures;
    figures.categories = {{QStringLiteral("Rent"), 90000}};
    // The host owns the charts and deletes them at the end of the test. It has no layout, so the
    // sizes set below are not overridden.
    QWidget host;
    auto* charts = new LedgerCharts(
        figures, {}, {}, [](std::int64_t) {}, &host);
    host.show();
    struct Case {
        int width;
        bool beside;
    };
    // The widths cross the limit upwards from 759 to 760 and downwards from 1200 to 500, so the
    // switch is tested in both directions on one widget.
    for (const Case c : {Case{759, false}, Case{760, true}, Case{1200, true}, Case{500, false}}) {
        charts->resize(c.width, 1200);
        QApplication::processEvents();
        // The arrangement may settle only after events have run. A failure stops the test here,
        // since the geometry checks would otherwise measure the old arrangement.
        ASSERT_TRUE(test::waitFor([&] { return charts->insightsBeside() == c.beside; })) << c.width;
        // Geometry is relative to the parent, so the widget around the chart is compared with the
        // insights card, not the chart itself.
        QWidget* categories = charts->categoryChart()->parentWidget();
        const QRect insights = charts->insightsCard()->geometry();
        if (c.beside) {
            EXPECT_EQ(insights.width(), LedgerCharts::insightsWidth) << c.width;
            // QRect's right() is the last pixel inside, one less than left plus width, so this
            // asks for at least 15 free pixels between the two.
            EXPECT_GE(insights.left(), categories->geometry().right() + 16) << c.width;
        } else {
            EXPECT_GE(insights.top(), categories->geometry().bottom() + 16) << c.width;
            EXPECT_EQ(insights.width(), categories->width()) << c.width;
        }
    }
}

} // namespace
} // namespace qor
