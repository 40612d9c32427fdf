/*
 * Paints the dashboard's two charts and lays them out in cards with the insights.
 * LedgerCharts::setFigures hands new data down: months become labelled points, categories become
 * bars, and a card with nothing to draw shows an empty state in place of its chart. The charts
 * store their data but no geometry; they work positions out again from data, font and widget size,
 * so painting, pointer tests and the rectangles callers ask for agree. The pointer picks a month
 * by its label, and painting looks the point up by that label.
 */
#include "accounting/dashboard/LedgerCharts.h"

#include "appearance/AccessibleHeading.h"
#include "appearance/AppStyle.h"
#include "appearance/ControlLabels.h"
#include "states/EmptyState.h"
#include "accounting/dashboard/LedgerChartScale.h"
#include "accounting/dashboard/LedgerChartText.h"
#include "accounting/insights/LedgerInsightsCard.h"
#include "appcore/LedgerText.h"
#include "controls/QorCard.h"
#include "theme/Theme.h"
#include "controls/ToneLabel.h"

#include <base/HomeCurrency.h>

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <cmath>

namespace qor {
namespace {

const QString revenueSeries = QStringLiteral("Revenue");
const QString expensesSeries = QStringLiteral("Expenses");

// Doubles serve positions and axis ticks; the read-out, the amounts beside the bars and the spoken
// descriptions are made from the integer amount.
double plotted(std::int64_t cents) { return HomeCurrency::doubleAmount(cents); }

// Series 0 is revenue and series 1 expenses, here and in every loop over the two.
QColor seriesColor(int series) { return series == 0 ? Theme::accent() : Theme::warning(); }

std::int64_t seriesCents(const LedgerFigures::Month& month, int series) {
    return series == 0 ? month.revenue : month.expenses;
}

QLabel* cardHeading(const QString& text, QWidget* parent) {
    auto* heading = new ToneLabel(
        text, appFont(16, QFont::DemiBold), [] { return Theme::foreground(); }, parent);
    markAccessibleHeading(heading);
    return heading;
}

// The categories card and the insights card: side by side from besideWidth, else one above the other.
class CategoriesRow : public QWidget {
public:
    CategoriesRow(QWidget* categories, QWidget* insightsCard, QWidget* parent)
        : QWidget(parent), insights(insightsCard), box(new QBoxLayout(QBoxLayout::TopToBottom, this)) {
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(16);
        box->addWidget(categories, 1, Qt::AlignTop);
        box->addWidget(insightsCard, 0, Qt::AlignTop);
        // Starts stacked; resizeEvent chooses the arrangement once the real width is known.
        arrange(false);
    }
    bool beside() const { return box->direction() == QBoxLayout::LeftToRight; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        arrange(width() >= LedgerCharts::besideWidth);
    }

private:
    void arrange(bool side) {
        // Resizing from 800 to 900 pixels changes nothing, so the layout is left alone. The
        // minimum width is compared as well as the direction, because it shows whether the fixed
        // width is in force.
        if (side == beside() && insights->minimumWidth() == (side ? LedgerCharts::insightsWidth : 0)) return;
        box->setDirection(side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        if (side) {
            insights->setFixedWidth(LedgerCharts::insightsWidth);
        } else {
            // setFixedWidth set both the minimum and the maximum, so both are released; otherwise
            // the stacked card would stay 360 pixels wide.
            insights->setMinimumWidth(0);
            insights->setMaximumWidth(QWIDGETSIZE_MAX);
        }
        // Side by side, top alignment lets each card keep its own height instead of stretching to
        // the taller one. Item 0 is the categories card, which the constructor adds first.
        box->setAlignment(insights, side ? Qt::AlignTop : Qt::Alignment());
        box->setAlignment(box->itemAt(0)->widget(), side ? Qt::AlignTop : Qt::Alignment());
    }
    QWidget* insights;
    QBoxLayout* box;
};

} // namespace

LedgerTrendChart::LedgerTrendChart(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("dashboard.trendChart"));
    // Without tracking, move events would arrive only while a button is held, and hovering would
    // show nothing.
    setMouseTracking(true);
    setFixedHeight(280);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFont(appCaptionFont());
    setAccessibleName(QStringLiteral("Revenue and expense trend chart"));
}

// The hovered label is left as it is: if the new points still carry it, the read-out stays and
// shows the new amounts; if not, hoveredPoint() finds nothing and the read-out goes. The painted
// chart has no text a screen reader could reach, so every point is also written into the
// accessible description, one entry per series.
void LedgerTrendChart::setPoints(std::vector<LedgerTrendPoint> points) {
    shown = std::move(points);
    QStringList spoken;
    for (const LedgerTrendPoint& point : shown)
        for (int series = 0; series < 2; ++series)
            spoken << point.label + QStringLiteral(", ") + (series == 0 ? revenueSeries : expensesSeries) +
                          QStringLiteral(": ") + ledgerMoneyText(seriesCents(point.month, series), false);
    setAccessibleDescription(spoken.join(QStringLiteral("; ")));
    update();
}

void LedgerTrendChart::setHovered(std::optional<QString> label) {
    // Every pointer move within one month's band ends here, so neither a repaint nor a signal
    // follows until the month changes.
    if (label == selection) return;
    selection = std::move(label);
    update();
    // Sent after the selection is stored, so a listener that asks for hovered() or readout() gets
    // the new month.
    emit hoveredChanged();
}

// The pointer leads into shown and holds only until setPoints replaces the points. A selection
// whose label is no longer among them gives null, just as no selection does.
const LedgerTrendPoint* LedgerTrendChart::hoveredPoint() const {
    if (!selection) return nullptr;
    for (const LedgerTrendPoint& point : shown)
        if (point.label == *selection) return &point;
    return nullptr;
}

QStringList LedgerTrendChart::readout() const {
    const LedgerTrendPoint* point = hoveredPoint();
    if (!point) return {};
    return {point->label, revenueSeries + QLatin1Char(' ') + ledgerMoneyText(point->month.revenue, false),
            expensesSeries + QLatin1Char(' ') + ledgerMoneyText(point->month.expenses, false)};
}

ChartFrame LedgerTrendChart::frame() const {
    // Both ends start at zero, so the zero line always belongs to the range: amounts from 500 to
    // 900 give 0 to 900, and a month at -200 lowers the start to -200.
    double lo = 0;
    double hi = 0;
    for (const LedgerTrendPoint& point : shown)
        for (int series = 0; series < 2; ++series) {
            lo = std::min(lo, plotted(seriesCents(point.month, series)));
            hi = std::max(hi, plotted(seriesCents(point.month, series)));
        }
    const QFontMetrics metrics(font());
    // A label with a bracketed part is drawn on two lines, so a single one makes the month axis
    // two lines high.
    int lines = 1;
    for (const LedgerTrendPoint& point : shown)
        if (point.label.contains(QStringLiteral(" ("))) lines = 2;
    const double legend = metrics.height() + 12;
    const double axis = lines * metrics.height() + 8;
    // Half a text line is left above the plot, and the month labels and the legend are taken off
    // below. With a text height of 16 and two-line labels that is 280 - 28 - 40, so the plot lies
    // between 8 and 212.
    return ChartFrame::of(lo, hi, 5, metrics, width(), metrics.height() / 2.0, height() - legend - axis, shown.size());
}

int LedgerTrendChart::pointX(int index) const { return static_cast<int>(std::lround(frame().x(index))); }

QRect LedgerTrendChart::readoutRect() const {
    const QStringList lines = readout();
    if (lines.isEmpty()) return {};
    const QFont heading = appFont(12, QFont::DemiBold);
    // The box is as wide as its widest line, each measured in the font it is drawn with;
    // paintEvent must use the same fonts, or the text would not fit.
    int width = tabularWidth(heading, lines[0]);
    for (int i = 1; i < lines.size(); ++i) width = std::max(width, tabularWidth(font(), lines[i]));
    const int height = QFontMetrics(heading).height() + 2 * QFontMetrics(font()).height() + 2 * 2;
    const ChartFrame f = frame();
    // The read-out is non-empty only when some point carries this label, so the search ends within
    // shown.
    int index = 0;
    while (shown[index].label != lines[0]) ++index;
    // Eight pixels of padding on each side. A box 120 wide beside a rule at 590 in a chart of 600
    // would begin at 598, so it is moved back to 480; in a chart narrower than the box it begins
    // at 0.
    const QSize size(width + 16, height + 16);
    // On the rule's trailing side, moved back as far as it takes to stay inside the chart.
    const int left = std::max(0, std::min(static_cast<int>(f.x(index)) + 8, this->width() - size.width()));
    return {QPoint(left, static_cast<int>(f.plot.top())), size};
}

// Painted from back to front: value axis, month axis, both series, legend, and last the hovered
// rule with its read-out, whose filled box must cover the lines beneath it.
void LedgerTrendChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ChartFrame f = frame();
    const QFontMetrics metrics(font());
    drawValueAxis(p, f, metrics);
    // The month axis: a line and a tick per month, and as many labels as fit without touching.
    int widest = 0;
    // Splitting drops the opening bracket, so its width is added back; lines without one merely
    // get a little more room.
    for (const LedgerTrendPoint& point : shown)
        for (const QString& line : point.label.split(QStringLiteral(" (")))
            widest = std::max(widest, metrics.horizontalAdvance(line) + metrics.horizontalAdvance(QStringLiteral("(")));
    // With a widest label of 40 and bands of 20, (40 + 8) / 20 rounds up to 3, so months 0, 3, 6
    // and so on are labelled. Each month keeps its tick. The test of the band avoids a division by
    // zero.
    const std::size_t stride = f.band > 0 ? std::max<std::size_t>(1, std::ceil((widest + 8) / f.band)) : 1;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const double x = f.x(i);
        p.setPen(QPen(Theme::border(), 1));
        p.drawLine(QPointF(x, f.plot.top()), QPointF(x, f.plot.bottom() + 4));
        if (i % stride != 0) continue;
        // The bracketed part goes to a second line, for which frame() has kept room by looking for
        // the same " (". The text's frame spans stride bands centred on the month, so neighbouring
        // labels do not share space.
        QString label = shown[i].label;
        label.replace(QStringLiteral(" ("), QStringLiteral("\n("));
        p.setPen(Theme::mutedForeground());
        p.drawText(QRectF(x - f.band * stride / 2.0, f.plot.bottom() + 6, f.band * stride, 2 * metrics.height()),
                   Qt::AlignHCenter | Qt::AlignTop, label);
    }
    // Each series: its area down to zero, then its line over the same points, then its symbols.
    for (int series = 0; series < 2 && !shown.empty(); ++series) {
        QPolygonF line;
        for (std::size_t i = 0; i < shown.size(); ++i)
            line << QPointF(f.x(i), f.y(plotted(seriesCents(shown[i].month, series))));
        drawAreaLine(p, f, line, seriesColor(series));
        p.setPen(Qt::NoPen);
        p.setBrush(seriesColor(series));
        // Circles for revenue and squares for expenses tell the series apart without their
        // colours; the legend repeats the shapes.
        for (const QPointF& at : line) {
            if (series == 0)
                p.drawEllipse(at, 3.5, 3.5);
            else
                p.drawRect(QRectF(at.x() - 3, at.y() - 3, 6, 6));
        }
    }
    // The legend, centred under the axis.
    p.setBrush(Qt::NoBrush);
    const QStringList names = {revenueSeries, expensesSeries};
    int legendWidth = 0;
    // Each entry is a symbol of 10, a gap of 6, the name, and 16 before the next entry. The last
    // 16 is not seen, so it is given back when centring: names of 50 and 54 add up to 168, and in
    // a width of 600 the legend begins at (600 - 168 + 16) / 2 = 224.
    for (const QString& name : names) legendWidth += 10 + 6 + metrics.horizontalAdvance(name) + 16;
    double x = (width() - legendWidth + 16) / 2.0;
    const double legendY = height() - metrics.height();
    for (int series = 0; series < 2; ++series) {
        p.setPen(Qt::NoPen);
        p.setBrush(seriesColor(series));
        const QPointF centre(x + 5, legendY + metrics.height() / 2.0);
        if (series == 0)
            p.drawEllipse(centre, 4, 4);
        else
            p.drawRect(QRectF(centre.x() - 4, centre.y() - 4, 8, 8));
        p.setPen(Theme::mutedForeground());
        p.drawText(QPointF(x + 16, legendY + metrics.ascent()), names[series]);
        x += 16 + metrics.horizontalAdvance(names[series]) + 16;
    }
    // The hovered month: a dashed rule over the whole plot and the read-out beside it.
    const LedgerTrendPoint* point = hoveredPoint();
    if (!point) return;
    // hoveredPoint() returns an address inside shown, so the distance from its start is the
    // month's index.
    const double ruleX = f.x(static_cast<std::size_t>(point - shown.data()));
    p.setPen(dashedChartGrid());
    p.drawLine(QPointF(ruleX, f.plot.top()), QPointF(ruleX, f.plot.bottom()));
    const QRect box = readoutRect();
    QPainterPath shape;
    // Half a pixel inwards, the 1-pixel border falls on whole pixels and stays sharp and inside
    // the box.
    shape.addRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.fillPath(shape, Theme::surface());
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Theme::border(), 1));
    p.drawPath(shape);
    const QStringList lines = readout();
    const QFont heading = appFont(12, QFont::DemiBold);
    // The steps down match the height summed in readoutRect(): 8 of padding, the heading, 2, a
    // line, 2, a line, 8. Change both together.
    int y = box.top() + 8;
    p.setFont(heading);
    p.setPen(Theme::foreground());
    drawTabularText(p, QRect(box.left() + 8, y, box.width() - 16, QFontMetrics(heading).height()),
                    Qt::AlignLeft | Qt::AlignVCenter, lines[0]);
    y += QFontMetrics(heading).height() + 2;
    p.setFont(font());
    for (int series = 0; series < 2; ++series) {
        p.setPen(seriesColor(series));
        drawTabularText(p, QRect(box.left() + 8, y, box.width() - 16, metrics.height()),
                        Qt::AlignLeft | Qt::AlignVCenter, lines[series + 1]);
        y += metrics.height() + 2;
    }
}

void LedgerTrendChart::mouseMoveEvent(QMouseEvent* event) {
    const ChartFrame f = frame();
    const QPointF at = event->position();
    // Over the labels, the legend or the value axis no month is hovered. The test also keeps the
    // offset below from being negative, which the cast to an unsigned index could not take.
    if (shown.empty() || !f.plot.contains(at)) return setHovered(std::nullopt);
    // With the plot beginning at 60 and bands of 40, a pointer at 145 gives 85 / 40, so index 2.
    // The right edge still counts as inside and would give one past the end, hence the limit to
    // the last month.
    const auto index = std::min(shown.size() - 1, static_cast<std::size_t>((at.x() - f.plot.left()) / f.band));
    setHovered(shown[index].label);
}

void LedgerTrendChart::leaveEvent(QEvent*) { setHovered(std::nullopt); }

LedgerCategoryChart::LedgerCategoryChart(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("dashboard.categoryChart"));
    setFixedHeight(280);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFont(appCaptionFont());
    setAccessibleName(QStringLiteral("Top expense categories chart"));
}

void LedgerCategoryChart::setCategories(std::vector<LedgerFigures::Category> categories) {
    bars = std::move(categories);
    QStringList spoken;
    for (const LedgerFigures::Category& bar : bars)
        spoken << bar.name + QStringLiteral(": ") + ledgerMoneyText(bar.cents, false);
    setAccessibleDescription(spoken.join(QStringLiteral("; ")));
    update();
}

// At a width of 480 the plot begins at 140 and is 480 - 132 - 8 - 88 = 252 wide. The minimum of 1
// keeps the width positive in a very narrow widget, and the strip left below holds the tick
// labels.
QRectF LedgerCategoryChart::plot() const {
    const QFontMetrics metrics(font());
    // The names' frame and 8 pixels before the plot; room for the amounts after it.
    return {nameWidth + 8.0, 0.0, std::max(1.0, width() - nameWidth - 8.0 - 88.0), height() - metrics.height() - 8.0};
}

// The index must name a category, as it is not checked. Each bar is centred in an equal band: a
// plot 250 high with five bars has bands of 50, a thickness of min(28, 30) = 28 and the first bar
// 11 below the top. The largest amount fills the plot's width and the others take their share of
// it; if no amount is above zero, the share is 0 rather than a division by zero.
QRectF LedgerCategoryChart::barRect(int index) const {
    if (bars.empty()) return {};
    const QRectF area = plot();
    double largest = 0;
    for (const LedgerFigures::Category& bar : bars) largest = std::max(largest, plotted(bar.cents));
    const double band = area.height() / static_cast<double>(bars.size());
    const double thickness = std::min(28.0, band * 0.6);
    const double share = largest > 0 ? plotted(bars[index].cents) / largest : 0;
    return {area.left(), area.top() + band * index + (band - thickness) / 2, area.width() * share, thickness};
}

QString LedgerCategoryChart::shownName(int index) const {
    return QFontMetrics(font()).elidedText(bars.at(index).name, Qt::ElideMiddle, nameWidth);
}

void LedgerCategoryChart::paintEvent(QPaintEvent*) {
    if (bars.empty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = plot();
    const QFontMetrics metrics(font());
    double largest = 0;
    for (const LedgerFigures::Category& bar : bars) largest = std::max(largest, plotted(bar.cents));
    // The amount axis stops at the largest amount: its ticks are the round values up to it.
    for (double tick : niceTicks(0, largest, 4)) {
        // niceTicks goes on to a round value at or past the largest amount. If that is 1000 for a
        // largest amount of 870, it would lie outside the plot and is left out. The small
        // tolerance keeps a tick that equals the largest but for rounding.
        if (tick > largest * (1 + 1e-9)) continue;
        const double x = area.left() + area.width() * tick / largest;
        p.setPen(dashedChartGrid());
        p.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        const QString label = compactMoneyText(tick);
        const double labelWidth = metrics.horizontalAdvance(label);
        // Centred under its grid line, but the first label does not run into the names' column,
        // nor the last past the widget's edge.
        const double left = std::clamp(x - labelWidth / 2, area.left(), width() - labelWidth);
        p.setPen(Theme::mutedForeground());
        p.drawText(QPointF(left, area.bottom() + 6 + metrics.ascent()), label);
    }
    for (int i = 0; i < static_cast<int>(bars.size()); ++i) {
        const QRectF bar = barRect(i);
        QPainterPath shape;
        // A bar narrower than 8 pixels takes half its width as the horizontal radius, so its
        // corners meet without overlapping.
        shape.addRoundedRect(bar, std::min(4.0, bar.width() / 2), 4);
        p.fillPath(shape, Theme::accent());
        p.setPen(Theme::mutedForeground());
        p.drawText(QRectF(0, bar.center().y() - metrics.height() / 2.0, nameWidth, metrics.height()),
                   Qt::AlignRight | Qt::AlignVCenter, shownName(i));
        drawTabularText(p,
                        QRect(static_cast<int>(bar.right() + 6),
                              static_cast<int>(bar.center().y() - metrics.height() / 2.0), 88, metrics.height()),
                        Qt::AlignLeft | Qt::AlignVCenter, ledgerMoneyText(bars[i].cents, true));
    }
}

LedgerCharts::LedgerCharts(const LedgerFigures& figures, const LedgerTrend& t, std::vector<InsightFact> facts, Open o,
                           QWidget* parent)
    : QWidget(parent), open(std::move(o)) {
    setObjectName(QStringLiteral("dashboard.charts"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(28);

    auto* trendCard = new QorCard(24, this);
    trendCard->content()->setSpacing(24);
    trendTitle = cardHeading(QString(), trendCard);
    trendCard->content()->addWidget(trendTitle);
    chart = new LedgerTrendChart(trendCard);
    trendCard->content()->addWidget(chart);
    // Each card holds both its chart and its empty state; setFigures shows one and hides the
    // other.
    trendEmpty = new EmptyState(QStringLiteral("chart.line.uptrend.xyaxis"), QStringLiteral("No monthly data yet"),
                                QStringLiteral("Transactions dated in this period show here month by month."),
                                std::nullopt, trendCard);
    trendCard->content()->addWidget(trendEmpty);
    column->addWidget(trendCard);

    auto* categoriesCard = new QorCard(24, this);
    categoriesCard->content()->setSpacing(24);
    categoriesCard->content()->addWidget(cardHeading(QStringLiteral("Top Expense Categories"), categoriesCard));
    bars = new LedgerCategoryChart(categoriesCard);
    categoriesCard->content()->addWidget(bars);
    categoriesEmpty = new EmptyState(QStringLiteral("chart.bar"), QStringLiteral("No expense data"),
                                     QStringLiteral("Spending dated in this period shows here by category."),
                                     std::nullopt, categoriesCard);
    categoriesCard->content()->addWidget(categoriesEmpty);
    // The member open is passed because o has already been moved from. The facts are still needed
    // by setFigures, so they are moved only there.
    insights = new LedgerInsightsCard(facts, open, this);
    column->addWidget(new CategoriesRow(categoriesCard, insights, this));
    // The first fill takes the same path as later updates. It must come last, since it uses the
    // title, charts, empty states and insights card made above.
    setFigures(figures, t, std::move(facts));
}

void LedgerCharts::setFigures(const LedgerFigures& figures, const LedgerTrend& t, std::vector<InsightFact> facts) {
    // Stored first, because trendPoints() without arguments reads the member.
    trend = t;
    trendTitle->setText(trend.title);
    chart->setPoints(trendPoints());
    chart->setVisible(!trend.figures.months.empty());
    trendEmpty->setVisible(trend.figures.months.empty());
    bars->setCategories(figures.categories);
    bars->setVisible(!figures.categories.empty());
    categoriesEmpty->setVisible(figures.categories.empty());
    // Equal facts leave the insights card untouched.
    if (facts != insights->facts()) insights->setFacts(std::move(facts));
}

std::vector<LedgerTrendPoint> LedgerCharts::trendPoints(const LedgerFigures& figures) {
    std::vector<LedgerTrendPoint> points;
    if (figures.months.empty()) return points;
    QSet<QString> years;
    for (const LedgerFigures::Month& month : figures.months) years.insert(month.id.left(4));
    // Labels identify points, so months of different years must not share one: "2024-03" and
    // "2025-03" would both read "Mar", and hovering the later would select the earlier. Keys all
    // from one year go without it.
    const bool withYear = years.size() > 1;
    for (const LedgerFigures::Month& month : figures.months) {
        QString label = monthLabel(month.id, withYear);
        // Only the last month can be partial; the bracketed note becomes part of its label, and
        // the chart looks for " (" to set it on a second line.
        if (month.id == figures.months.back().id && figures.partialLast)
            label += QStringLiteral(" (") + *figures.partialLast + QLatin1Char(')');
        points.push_back({label, month});
    }
    return points;
}

std::optional<QString> LedgerCharts::hovered() const { return chart->hovered(); }

bool LedgerCharts::insightsBeside() const {
    // Adding the insights card to the row's layout made the row its parent, which is what the cast
    // relies on. Placing the card in any other parent would make the cast invalid.
    auto* row = static_cast<CategoriesRow*>(insights->parentWidget());
    return row->beside();
}

} // namespace qor

#include "moc_LedgerCharts.cpp"
