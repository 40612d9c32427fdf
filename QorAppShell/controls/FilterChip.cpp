/*
 * Draws the capsule by hand and runs the given closure on a click. The click itself leaves the
 * state alone: the look changes when set() is called, which stores the words and the state and
 * then asks for layout and repaint. sizeHint() and paintEvent() walk the same row of padding,
 * icon, words and cross, so a change to one needs the same change in the other.
 */
#include "controls/FilterChip.h"

#include "appearance/AppStyle.h"
#include "appearance/Symbols.h"
#include "theme/Theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace qor {
namespace {

constexpr int symbolSize = 12;
constexpr int crossSize = 8;
constexpr int spacing = 4;
constexpr int sidePadding = 8;
constexpr int capsuleHeight = 22;
constexpr int outerPadding = 4;

} // namespace

FilterChip::FilterChip(const QString& name, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), icon(name) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    // The colours are read afresh in paintEvent(), so a repaint is enough to follow a new
    // appearance.
    connect(&AppearanceNotifier::shared(), &AppearanceNotifier::changed, this, qOverload<>(&QWidget::update));
}

void FilterChip::set(const QString& text, bool isOn, const QString& help) {
    // Compared before the old values are overwritten. The width depends on the words, the font
    // weight and the cross, so a change of help alone needs no new layout.
    const bool grows = on != isOn || text != this->text();
    on = isOn;
    setText(text);
    setToolTip(help);
    setAccessibleName(text);
    setAccessibleDescription(on ? QStringLiteral("On") : QStringLiteral("Off"));
    if (grows) updateGeometry();
    update();
}

QFont FilterChip::textFont() const { return appFont(12, on ? QFont::Medium : QFont::Normal); }

QSize FilterChip::sizeHint() const {
    // For words 50 wide, an off chip is 16 + 12 + 4 + 50 = 82 wide; an on chip adds 4 + 8 for the
    // cross and measures its words in the heavier font.
    int width = 2 * sidePadding + symbolSize + spacing + QFontMetrics(textFont()).horizontalAdvance(text());
    if (on) width += spacing + crossSize;
    return {width, capsuleHeight + 2 * outerPadding};
}

void FilterChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half pixel keeps the 1-wide outline on whole pixels: in a chip 30 high the capsule runs
    // from 4.5 to 25.5.
    const QRectF capsule = QRectF(rect()).adjusted(0.5, outerPadding + 0.5, -0.5, -outerPadding - 0.5);
    const double radius = capsule.height() / 2;
    const QColor ink = on ? Theme::warning() : Theme::mutedForeground();
    if (on) {
        QColor fill = Theme::warning();
        fill.setAlphaF(0.1f);
        QPainterPath path;
        path.addRoundedRect(capsule, radius, radius);
        painter.fillPath(path, fill);
    }
    QColor edge = on ? Theme::warning() : Theme::mutedForeground();
    edge.setAlphaF(on ? 0.5f : 0.8f);
    QPen pen(edge, 1);
    if (!on) pen.setDashPattern({3, 2});
    painter.setPen(pen);
    painter.drawRoundedRect(capsule, radius, radius);
    if (hasFocus()) {
        painter.setPen(QPen(Theme::color(Theme::focusRing), 2));
        // Inset and radius shrink by the same 1, so the focus ring stays parallel to the outline.
        painter.drawRoundedRect(capsule.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }
    double x = sidePadding;
    const double middle = capsule.center().y();
    painter.drawPixmap(QPointF(x, middle - symbolSize / 2.0), symbolPixmap(icon, ink, symbolSize, devicePixelRatioF()));
    x += symbolSize + spacing;
    painter.setFont(textFont());
    painter.setPen(ink);
    const int textWidth = QFontMetrics(textFont()).horizontalAdvance(text());
    painter.drawText(QRectF(x, capsule.top(), textWidth + 1, capsule.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     text());
    if (!on) return;
    x += textWidth + spacing;
    painter.setPen(QPen(ink, 1.4, Qt::SolidLine, Qt::RoundCap));
    // Half is 8 / 2 - 1 = 3, which leaves room for the round caps inside the cross's box.
    const double half = crossSize / 2.0 - 1;
    const QPointF c(x + crossSize / 2.0, middle);
    painter.drawLine(c + QPointF(-half, -half), c + QPointF(half, half));
    painter.drawLine(c + QPointF(-half, half), c + QPointF(half, -half));
}

} // namespace qor

#include "moc_FilterChip.cpp"
