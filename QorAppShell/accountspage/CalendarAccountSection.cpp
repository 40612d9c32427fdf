/*
 * Draws a titled header with a count pill over content the caller supplies, and folds that content
 * away when the header is clicked. The collapsed flag decides what shows: setCollapsed writes it,
 * and showState derives the chevron, the content's visibility and the accessible description from
 * it. The constructor calls showState last because it uses the header, chevron and content, which
 * must all exist by then.
 */
#include "accountspage/CalendarAccountSection.h"

#include "appearance/AccessibleHeading.h"
#include "appearance/AppStyle.h"
#include "appearance/Symbols.h"
#include "controls/Pill.h"

#include <theme/Theme.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTransform>
#include <QVBoxLayout>

namespace qor {

CalendarAccountSection::CalendarAccountSection(const QString& label, int count,
                                               const std::function<QWidget*(QWidget* section)>& content,
                                               QWidget* parent)
    : QWidget(parent), label(label), count(count) {
    setObjectName(QStringLiteral("accounts.section"));
    auto* column = new QVBoxLayout(this);
    // The spare pixel at the bottom is where paintEvent draws the lower line; without it the
    // content would cover that line.
    column->setContentsMargins(0, 0, 0, 1);
    column->setSpacing(0);
    header = new QPushButton(this);
    header->setObjectName(QStringLiteral("accounts.sectionHeader"));
    header->setFlat(true);
    header->setCursor(Qt::PointingHandCursor);
    header->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; text-align: left; padding: 0; }"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(4, 10, 4, 10);
    row->setSpacing(8);
    chevron = new QLabel(header);
    row->addWidget(chevron);
    auto* title = new QLabel(label, header);
    title->setFont(appFont(14, QFont::DemiBold));
    row->addWidget(title);
    row->addWidget(makePill(QString::number(count), PillStyle::secondary, header));
    row->addStretch(1);
    // Mouse events over the labels go to the button beneath, so the header reacts as one control.
    for (QLabel* part : header->findChildren<QLabel*>()) part->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A push button sizes itself from its own text and icon, not from a layout placed in it, so
    // the row's height is passed on by hand.
    header->setMinimumHeight(row->sizeHint().height());
    header->setAccessibleName(QStringLiteral("%1, %2").arg(label).arg(count));
    markAccessibleHeading(header);
    // Connected here, so it runs before handlers that callers add to headerButton() later; they
    // already read the new state from isCollapsed().
    connect(header, &QPushButton::clicked, this, [this] { setCollapsed(!collapsed); });
    column->addWidget(header);
    // The function runs once, before the constructor returns, and must return a widget: showState
    // uses it without a null check.
    content_ = content(this);
    column->addWidget(content_);
    showState();
}

void CalendarAccountSection::setCollapsed(bool on) {
    collapsed = on;
    showState();
}

void CalendarAccountSection::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) showState();
}

void CalendarAccountSection::showState() {
    QPixmap arrow = symbolPixmap(QStringLiteral("chevron.down"), Theme::mutedForeground(), 11, devicePixelRatioF());
    // Turned a quarter anticlockwise it points right.
    if (collapsed) arrow = arrow.transformed(QTransform().rotate(-90), Qt::SmoothTransformation);
    // Set on whichever pixmap is used, turned or not, so both draw at the same logical size on a
    // high-density screen.
    arrow.setDevicePixelRatio(devicePixelRatioF());
    chevron->setPixmap(arrow);
    content_->setVisible(!collapsed);
    header->setAccessibleDescription(collapsed ? QStringLiteral("Collapsed") : QStringLiteral("Expanded"));
}

void CalendarAccountSection::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The header lies over this line, which shows through its transparent background.
    painter.fillRect(QRect(0, header->y(), width(), 1), Theme::border());
    painter.fillRect(QRect(0, height() - 1, width(), 1), Theme::border());
}

} // namespace qor

#include "moc_CalendarAccountSection.cpp"
