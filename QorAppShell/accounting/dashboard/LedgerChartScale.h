#pragma once

// What the accounting month charts share: round tick values, where the plot stands, the value
// axis and a series drawn as an area under its line.

#include <QPen>
#include <QPolygonF>
#include <QRectF>
#include <cstddef>
#include <vector>

class QColor;
class QFontMetrics;
class QPainter;

namespace qor {

// Round values from at or below lo up to the first one at or past hi, about count of them, in
// steps of 1, 2 or 5 times a power of ten; so the highest point stays inside the plot.
std::vector<double> niceTicks(double lo, double hi, int count);

// The grid line behind a chart: the border colour, dashed.
QPen dashedChartGrid();

// Where the parts of a month chart stand, worked out for one paint or one pointer move: the plot,
// the value range its ticks span, and the width of one month's band.
struct ChartFrame {
    QRectF plot;
    double lo = 0;
    double hi = 1;
    std::vector<double> ticks;
    double band = 0;
    double y(double value) const { return plot.bottom() - (value - lo) / (hi - lo) * plot.height(); }
    double x(std::size_t index) const { return plot.left() + band * (static_cast<double>(index) + 0.5); }

    // Ticks over lo..hi, room at the leading edge for their compact money labels, and the plot
    // between top and bottom over the rest of width, split into columns bands.
    static ChartFrame of(double lo, double hi, int tickCount, const QFontMetrics& metrics, double width, double top,
                         double bottom, std::size_t columns);
};

// Dashed grid lines at the ticks with their compact money at the leading edge.
void drawValueAxis(QPainter& p, const ChartFrame& frame, const QFontMetrics& metrics);

// The area between the line and zero, lightly filled, under the line itself.
void drawAreaLine(QPainter& p, const ChartFrame& frame, const QPolygonF& line, const QColor& colour);

} // namespace qor
