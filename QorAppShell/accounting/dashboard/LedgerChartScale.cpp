/*
 * Chooses round axis values for a range of amounts, fits a plot area beside their labels, and
 * draws the axis and a filled line into it. ChartFrame::of comes first, since both drawing
 * functions place things through the frame it returns.
 */
#include "accounting/dashboard/LedgerChartScale.h"

#include "accounting/dashboard/LedgerChartText.h"
#include "theme/Theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace qor {

// Rounds the step to 1, 2, 5 or 10 times a power of ten, so count is a target, not a promise. For
// 0 to 950 with count 4, the rough step 237.5 becomes 200 and the ticks run from 0 to 1000, six in
// all. A flat range is widened by 1.
std::vector<double> niceTicks(double lo, double hi, int count) {
    if (hi - lo < 1e-9) hi = lo + 1;
    const double rough = (hi - lo) / count;
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    const double residual = rough / magnitude;
    const double step = (residual < 1.5 ? 1 : residual < 3 ? 2 : residual < 7 ? 5 : 10) * magnitude;
    std::vector<double> ticks;
    for (double tick = std::floor(lo / step) * step;; tick += step) {
        // Repeated adding can miss zero by a hair, so a near-zero tick is set to exactly 0.
        ticks.push_back(std::abs(tick) < step * 1e-6 ? 0.0 : tick);
        if (tick >= hi - step * 1e-6) break;
    }
    return ticks;
}

QPen dashedChartGrid() {
    QPen pen(Theme::border(), 1);
    pen.setDashPattern({3, 3});
    return pen;
}

ChartFrame ChartFrame::of(double lo, double hi, int tickCount, const QFontMetrics& metrics, double width, double top,
                          double bottom, std::size_t columns) {
    ChartFrame f;
    f.ticks = niceTicks(lo, hi, tickCount);
    f.lo = f.ticks.front();
    f.hi = f.ticks.back();
    int labelWidth = 0;
    for (double tick : f.ticks) labelWidth = std::max(labelWidth, metrics.horizontalAdvance(compactMoneyText(tick)));
    // With labels 40 wide and a width of 600, the plot runs from 48 to 592.
    f.plot = QRectF(labelWidth + 8, top, width - labelWidth - 16, bottom - top);
    f.band = columns == 0 ? 0 : f.plot.width() / static_cast<double>(columns);
    return f;
}

void drawValueAxis(QPainter& p, const ChartFrame& frame, const QFontMetrics& metrics) {
    for (double tick : frame.ticks) {
        const double y = frame.y(tick);
        p.setPen(dashedChartGrid());
        p.drawLine(QPointF(frame.plot.left(), y), QPointF(frame.plot.right(), y));
        p.setPen(Theme::mutedForeground());
        p.drawText(QRectF(0, y - metrics.height() / 2.0, frame.plot.left() - 8, metrics.height()),
                   Qt::AlignRight | Qt::AlignVCenter, compactMoneyText(tick));
    }
}

void drawAreaLine(QPainter& p, const ChartFrame& frame, const QPolygonF& line, const QColor& colour) {
    if (line.isEmpty()) return;
    // If zero lies outside the range, the fill ends at the nearest edge of the plot.
    const double zero = frame.y(std::clamp(0.0, frame.lo, frame.hi));
    QPolygonF area = line;
    area << QPointF(line.last().x(), zero) << QPointF(line.first().x(), zero);
    QColor fill = colour;
    fill.setAlphaF(0.15f);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPolygon(area);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(line);
}

} // namespace qor
