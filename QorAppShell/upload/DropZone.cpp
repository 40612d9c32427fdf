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

const QString chooseText = QStringLiteral("Choose files");
const QString dropText = QStringLiteral(" or drop them here");
const QString kindsText = QStringLiteral("PDFs, images (JPEG, PNG, HEIC), emails (.eml) or folders of them");
constexpr int padding = 32;
constexpr int symbolSize = 34;

} // namespace

DropZone::DropZone(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("import.choose"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(QStringLiteral("Import PDFs, images, emails or folders"));
    setAccessibleName(QStringLiteral("Choose files to import"));
    setAccessibleDescription(QStringLiteral("PDFs, images, emails or folders"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize DropZone::sizeHint() const {
    const int lines = QFontMetrics(appBodyFont()).height() + QFontMetrics(appCaptionFont()).height();
    return {480, padding * 2 + symbolSize + 12 + 4 + lines};
}

void DropZone::setDragging(bool on) {
    if (dragging == on) return;
    dragging = on;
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
    setAccessibleDescription(isEnabled() ? QStringLiteral("PDFs, images, emails or folders")
                                         : QStringLiteral("Unavailable while files are added"));
    update();
}

void DropZone::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(0.5);
    const bool on = lit() && isEnabled();
    const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath shape;
    shape.addRoundedRect(frame, 8, 8);
    if (on) {
        QColor wash = Theme::accent();
        wash.setAlphaF(0.05);
        painter.fillPath(shape, wash);
    }
    QColor stroke = on ? Theme::accent() : Theme::mutedForeground();
    if (!on) stroke.setAlphaF(0.8);
    QPen pen(stroke, hasFocus() ? 3 : 2, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setDashPattern({3, 2}); // 6 on, 4 off at a 2-pixel width
    painter.setPen(pen);
    painter.drawPath(shape);

    QColor symbolColour = on ? Theme::accent() : Theme::mutedForeground();
    if (!on) symbolColour.setAlphaF(0.5);
    const QPixmap symbol =
        symbolPixmap(QStringLiteral("square.and.arrow.down"), symbolColour, symbolSize, devicePixelRatioF());
    int y = padding;
    painter.drawPixmap(QRect((width() - symbolSize) / 2, y, symbolSize, symbolSize), symbol);
    y += symbolSize + 12;

    const QFont medium = appFont(14, QFont::Medium);
    const QFont body = appBodyFont();
    const int lineWidth =
        QFontMetrics(medium).horizontalAdvance(chooseText) + QFontMetrics(body).horizontalAdvance(dropText);
    const int lineHeight = QFontMetrics(body).height();
    int x = (width() - lineWidth) / 2;
    painter.setFont(medium);
    painter.setPen(Theme::accent());
    painter.drawText(QRect(x, y, width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, chooseText);
    x += QFontMetrics(medium).horizontalAdvance(chooseText);
    painter.setFont(body);
    painter.setPen(Theme::mutedForeground());
    painter.drawText(QRect(x, y, width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, dropText);
    y += lineHeight + 4;
    painter.setFont(appCaptionFont());
    painter.drawText(QRect(8, y, width() - 16, QFontMetrics(appCaptionFont()).height()),
                     Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetrics(appCaptionFont()).elidedText(kindsText, Qt::ElideRight, width() - 16));
}

} // namespace qor
