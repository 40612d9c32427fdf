#include "mailintake/IntakeDropZone.h"

#include "appearance/AccessibleHidden.h"
#include "appearance/AppStyle.h"
#include "appearance/PlatformWords.h"
#include "appearance/Symbols.h"
#include "controls/QorProgressBar.h"
#include "controls/ToneLabel.h"
#include "states/Spinner.h"
#include "theme/Theme.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace qor {
namespace {

constexpr int zonePadding = 32;
constexpr int zoneSymbolSize = 34;
const QString zoneChooseText = QStringLiteral("Choose .eml files");
const QString zoneDragText = QStringLiteral(" or drag emails here");

QString kindsText() { return platformWords(QStringLiteral("Messages from Mail or .eml files")); }

} // namespace

QString intakeProgressText(const std::optional<std::pair<std::size_t, std::size_t>>& progress) {
    if (!intakeProgressHasBar(progress)) return QStringLiteral("Adding emails\u2026");
    return QStringLiteral("Reading email %1 of %2\u2026").arg(progress->first + 1).arg(progress->second);
}

bool intakeProgressHasBar(const std::optional<std::pair<std::size_t, std::size_t>>& progress) {
    return progress && progress->second >= 2;
}

IntakeDropZone::IntakeDropZone(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("emailIntake.drop"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Choose .eml files to add"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(QStringLiteral("Import the PDFs attached to emails"));

    busyRow = new QWidget(this);
    auto* row = new QHBoxLayout(busyRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    spinner = new Spinner(16, busyRow);
    hideFromAssistiveTechnology(spinner);
    bar = new QorProgressBar(busyRow);
    bar->setFixedWidth(240);
    busyLabel = new ToneLabel(
        QString(), appBodyFont(), [] { return Theme::mutedForeground(); }, busyRow);
    row->addWidget(spinner);
    row->addWidget(bar);
    row->addWidget(busyLabel);
    busyRow->hide();
}

void IntakeDropZone::setTargeted(bool on) {
    if (targeted == on) return;
    targeted = on;
    update();
}

void IntakeDropZone::setWithoutColor(bool on) {
    withoutColor = on;
    update();
}

void IntakeDropZone::setBusy(bool on, const std::optional<std::pair<std::size_t, std::size_t>>& progress) {
    busy = on;
    setEnabled(!on);
    setToolTip(on ? QStringLiteral("Emails are being added; wait for them to finish")
                  : QStringLiteral("Import the PDFs attached to emails"));
    const bool withBar = intakeProgressHasBar(progress);
    spinner->setVisible(!withBar);
    bar->setVisible(withBar);
    if (withBar) bar->setProgress(static_cast<double>(progress->first), static_cast<double>(progress->second));
    busyLabel->setText(intakeProgressText(progress));
    busyRow->setAccessibleName(busyLabel->text());
    busyRow->setVisible(on);
    placeBusy();
    update();
}

QString IntakeDropZone::busyText() const { return busy ? busyLabel->text() : QString(); }

QSize IntakeDropZone::sizeHint() const {
    const int lines = QFontMetrics(appBodyFont()).height() + QFontMetrics(appCaptionFont()).height();
    return {480, zonePadding * 2 + zoneSymbolSize + 12 + 4 + lines};
}

void IntakeDropZone::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    hovering = true;
    update();
}

void IntakeDropZone::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    hovering = false;
    update();
}

void IntakeDropZone::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    placeBusy();
}

void IntakeDropZone::placeBusy() {
    busyRow->adjustSize();
    busyRow->move((width() - busyRow->width()) / 2, (height() - busyRow->height()) / 2);
}

void IntakeDropZone::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool on = active();
    const int stroke = outlineWidth();
    const QRectF frame = QRectF(rect()).adjusted(stroke / 2.0, stroke / 2.0, -stroke / 2.0, -stroke / 2.0);
    QPainterPath shape;
    shape.addRoundedRect(frame, 8, 8);
    if (on) {
        QColor wash = Theme::accent();
        wash.setAlphaF(0.05);
        painter.fillPath(shape, wash);
    }
    QPen pen(on ? Theme::accent() : Theme::strongBorder(), hasFocus() && !on ? 3 : stroke, Qt::CustomDashLine,
             Qt::FlatCap, Qt::MiterJoin);
    pen.setDashPattern({6.0 / stroke, 4.0 / stroke});
    painter.setPen(pen);
    painter.drawPath(shape);
    if (busy) return;

    const QColor symbolColour = on ? Theme::accent() : Theme::mutedForeground();
    int y = zonePadding;
    painter.drawPixmap(
        QRect((width() - zoneSymbolSize) / 2, y, zoneSymbolSize, zoneSymbolSize),
        symbolPixmap(QStringLiteral("envelope.badge"), symbolColour, zoneSymbolSize, devicePixelRatioF()));
    y += zoneSymbolSize + 12;
    const QFont medium = appFont(14, QFont::Medium);
    const QFont body = appBodyFont();
    const int lineWidth =
        QFontMetrics(medium).horizontalAdvance(zoneChooseText) + QFontMetrics(body).horizontalAdvance(zoneDragText);
    const int lineHeight = QFontMetrics(body).height();
    int x = std::max(8, (width() - lineWidth) / 2);
    painter.setFont(medium);
    painter.setPen(Theme::accent());
    painter.drawText(QRect(x, y, width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, zoneChooseText);
    x += QFontMetrics(medium).horizontalAdvance(zoneChooseText);
    painter.setFont(body);
    painter.setPen(Theme::mutedForeground());
    painter.drawText(QRect(x, y, width() - x, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, zoneDragText);
    y += lineHeight + 4;
    painter.setFont(appCaptionFont());
    const QFontMetrics caption(appCaptionFont());
    painter.drawText(QRect(8, y, width() - 16, caption.height()), Qt::AlignHCenter | Qt::AlignVCenter,
                     caption.elidedText(kindsText(), Qt::ElideRight, width() - 16));
}

} // namespace qor
