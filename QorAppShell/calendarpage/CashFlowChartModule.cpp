/*
 * Builds a stacked bar chart from plain values and offers it through one exported function with C
 * linkage, so that it can be looked up by its bare name. The series is filled and added first,
 * then the axes, and the finished chart goes to the view, which takes ownership of it.
 */
#include "calendarpage/CashFlowChart.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QPen>
#include <QStackedBarSeries>
#include <QValueAxis>

namespace {

QWidget* cashFlowChart(const qor::CashFlowChartInputs& in, QWidget* parent) {
    auto* series = new QStackedBarSeries;
    for (const auto& kind : in.kinds) {
        auto* set = new QBarSet(kind.type);
        set->setColor(kind.colour);
        set->setBorderColor(kind.colour);
        for (double amount : kind.amounts) *set << amount;
        series->append(set);
    }
    auto* chart = new QChart;
    chart->addSeries(series);
    chart->setBackgroundVisible(false);
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->legend()->setLabelColor(in.foreground);
    chart->legend()->setFont(in.captionFont);
    auto* x = new QBarCategoryAxis;
    x->append(in.weeks);
    x->setLabelsColor(in.mutedForeground);
    x->setLabelsFont(in.captionFont);
    x->setGridLineVisible(false);
    // Thirteen weeks side by side leave no room for "Jan 10, 2027": slanted, each week keeps its name.
    if (in.weeks.size() > 6) {
        x->setLabelsAngle(-40);
        x->setTruncateLabels(false);
    }
    auto* y = new QValueAxis;
    // A tenth of headroom: a top of 200 gives 0 to 220, which applyNiceNumbers then rounds, so it
    // has to run after this. With no positive top the range is 0 to 1, not an empty one.
    y->setRange(0, in.top > 0 ? in.top * 1.1 : 1);
    y->setLabelsColor(in.mutedForeground);
    y->setLabelsFont(in.captionFont);
    y->setGridLinePen(QPen(in.border, 1, Qt::DashLine));
    y->setLabelFormat(QStringLiteral("%.0f"));
    y->applyNiceNumbers();
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    // An axis can be attached only once it and the series belong to the same chart.
    series->attachAxis(x);
    series->attachAxis(y);
    auto* view = new QChartView(chart, parent);
    view->setRenderHint(QPainter::Antialiasing);
    view->setAccessibleName(QStringLiteral("Upcoming amounts by week"));
    view->setStyleSheet(QStringLiteral("background: transparent"));
    return view;
}

} // namespace

// The name must stay equal to the text in cashFlowChartEntry and the signature to
// CashFlowChartEntry.
extern "C" Q_DECL_EXPORT QWidget* qorCashFlowChart(const qor::CashFlowChartInputs& in, QWidget* parent) {
    return cashFlowChart(in, parent);
}
