/*
 * Draws a dashed zone that works as a button, with a symbol and two lines of words. Hovering,
 * dragging and enabling change flags and ask for a repaint, and paintEvent() works out the whole
 * look again from the current state. The words come in through the constructor, and a zone that
 * doesn't show them gets only its outline and wash here.
 */
#include "upload/DropZone.h"

#include "appearance/AppStyle.h"
#include "appearance/Symbols.h"
#include "theme/Theme.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace qor {
namespace {

constexpr int padding = 32;
constexpr int symbolSize = 34;

} // namespace

DropZone::DropZone(QWidget* parent)
    : DropZone({QStringLiteral("square.and.arrow.down"), QStringLiteral("Choose files"),
                QStringLiteral(" or drop them here"),
                QStringLiteral("PDFs, images (JPEG, PNG, HEIC), emails (.eml) or folders of them"),
                QStringLiteral("PDFs, images, emails or folders"), QStringLiteral("Unavailable while files are added")},
               parent) {
    setObjectName(QStringLiteral("import.choose"));
    setToolTip(QStringLiteral("Import PDFs, images, emails or folders"));
    setAccessibleName(QStringLiteral("Choose files to import"));
}

DropZone::DropZone(const DropZoneWords& shown, QWidget* parent) : QAbstractButton(parent), words(shown) {
    setAccessibleDescription(words.description);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize DropZone::sizeHint() const {
    const int lines = QFontMetrics(appBodyFont()).height() + QFontMetrics(appCaptionFont()).height();
    // The height is 114 (two paddings of 32, the symbol's 34 and the gaps of 12 and 4) plus both
    // text lines. paintEvent() steps down by the same amounts, so a changed gap must change in
    // both places.
    return {480, padding * 2 + symbolSize + 12 + 4 + lines};
}

void DropZone::setDragging(bool on) {
    // Repeated calls with the same value cost no repaint.
    if (dragging == on) return;
    dragging = on;
    update();
}

void DropZone::setWithoutColor(bool on) {
    withoutColor = on;
    update();
}

void DropZone::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    hovering = true;
    update();
}

void DropZone::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    hovering = false;
    update();
}

void DropZone::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (event->type() != QEvent::EnabledChange) return;
    // Assistive tools hear why the zone is off. A zone made without a description is left as it
    // is.
    if (!words.description.isEmpty()) setAccessibleDescription(isEnabled() ? words.description : words.offDescription);
    update();
}

void DropZone::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Off with its words showing, the zone is faint and never lights; what a zone shows instead of
    // them (its work) keeps full strength.
    const bool off = !isEnabled() && showsWords();
    if (off) painter.setOpacity(0.5);
    const bool on = lit() && !off;
    const int stroke = outlineWidth();
    // Half the stroke goes to each side of the path, so a stroke of 2 needs the frame 1 pixel in
    // to stay whole at the widget's edge.
    const QRectF frame = QRectF(rect()).adjusted(stroke / 2.0, stroke / 2.0, -stroke / 2.0, -stroke / 2.0);
    QPainterPath shape;
    shape.addRoundedRect(frame, 8, 8);
    if (on) {
        QColor wash = Theme::accent();
        wash.setAlphaF(0.05);
        painter.fillPath(shape, wash);
    }
    QColor outline = on ? Theme::accent() : Theme::mutedForeground();
    if (!on) outline.setAlphaF(0.8);
    const double penWidth = hasFocus() && !on ? 3 : stroke;
    QPen pen(outline, penWidth, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // Dash lengths count in pen widths: at 3 wide the pattern is 2 and 1.33, which gives 6 and 4
    // pixels again.
    pen.setDashPattern({6.0 / penWidth, 4.0 / penWidth}); // 6 pixels on, 4 off at every width
    painter.setPen(pen);
    painter.drawPath(shape);
    if (!showsWords()) return;

    QColor symbolColour = on ? Theme::accent() : Theme::mutedForeground();
    if (!on) symbolColour.setAlphaF(0.5);
    int y = padding;
    painter.drawPixmap(QRect((width() - symbolSize) / 2, y, symbolSize, symbolSize),
                       symbolPixmap(words.symbol, symbolColour, symbolSize, devicePixelRatioF()));
    y += symbolSize + 12;

    const QFont medium = appFont(14, QFont::Medium);
    const QFont body = appBodyFont();
    const int lineWidth =
        QFontMetrics(medium).horizontalAdvance(words.choose) + QFontMetrics(body).horizontalAdvance(words.rest);
    const int lineHeight = QFontMetrics(body).height();
    // Words wider than the zone start at 8 rather than off its left edge: 320 in a width of 300
    // would give -10.
    int x = std::max(8, (width() - lineWidth) / 2);
    painter.setFont(medium);
    painter.setPen(Theme::accent());
    painter.drawText(QRect(x, y, width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, words.choose);
    // Measured in the medium font that the first part was drawn in, so the rest follows on without
    // a gap or overlap.
    x += QFontMetrics(medium).horizontalAdvance(words.choose);
    painter.setFont(body);
    painter.setPen(Theme::mutedForeground());
    painter.drawText(QRect(x, y, width() - x, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, words.rest);
    y += lineHeight + 4;
    painter.setFont(appCaptionFont());
    const QFontMetrics caption(appCaptionFont());
    painter.drawText(QRect(8, y, width() - 16, caption.height()),
                     Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
                     caption.elidedText(words.kinds, Qt::ElideRight, width() - 16));
}

} // namespace qor

#include "moc_DropZone.cpp"
