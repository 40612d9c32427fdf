/*
 * Outlines page lines with translucent rounded boxes over the picture beneath. setLines stores the
 * lines and the crop and schedules a repaint; paintEvent then hands both to the static paint,
 * which gets its rectangles from boxes. Line boxes and the crop must share the same page units,
 * because only the ratio of area to crop is applied.
 */
#include "duplicates/DuplicateHighlights.h"

#include "duplicates/DuplicateDiff.h"

#include <theme/Theme.h>

#include <QPainter>
#include <QPainterPath>

namespace qor {

DuplicateHighlights::DuplicateHighlights(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setLines({}, crop_);
}

void DuplicateHighlights::setLines(std::vector<PageElement> lines, QRect crop) {
    lines_ = std::move(lines);
    crop_ = crop;
    setAccessibleName(lines_.empty() ? QString() : linesDifferText(qint64(lines_.size())));
    update();
}

QColor DuplicateHighlights::color() {
    static const QColor amber = Theme::resolve({false, false}, Theme::Color::warning).toRgb();
    return amber;
}

std::vector<QRectF> DuplicateHighlights::boxes(const std::vector<PageElement>& lines, QRect crop, const QRectF& area) {
    std::vector<QRectF> out;
    // An empty crop would make the scale below divide by zero.
    if (crop.width() <= 0 || crop.height() <= 0) return out;
    const double sx = area.width() / crop.width(), sy = area.height() / crop.height();
    for (const PageElement& line : lines) {
        if (!line.box || line.box->size() != 4) continue;
        const Box& b = *line.box;
        // With a crop at x 100 and 800 wide, shown 400 wide from x 0, sx is 0.5, so edges 300 and
        // 500 become x 100 and width 100.
        const QRectF r(area.x() + sx * double(b[0] - crop.x()), area.y() + sy * double(b[1] - crop.y()),
                       sx * double(b[2] - b[0]), sy * double(b[3] - b[1]));
        // Tested before the padding, which would turn an empty box into one 4 pixels across.
        if (r.width() == 0 || r.height() == 0) continue;
        out.push_back(r.adjusted(-2, -2, 2, 2));
    }
    return out;
}

void DuplicateHighlights::paint(QPainter& painter, const std::vector<PageElement>& lines, QRect crop,
                                const QRectF& area) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = color();
    fill.setAlphaF(0.18f);
    for (const QRectF& r : boxes(lines, crop, area)) {
        QPainterPath path;
        path.addRoundedRect(r, 2, 2);
        painter.fillPath(path, fill);
        painter.strokePath(path, QPen(color(), 1.5));
    }
    painter.restore();
}

void DuplicateHighlights::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, lines_, crop_, rect());
}

} // namespace qor

#include "moc_DuplicateHighlights.cpp"
