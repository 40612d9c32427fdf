/*
 * Lays out a fixed-height row as title, stretch and detail, so widgets passed to addTrailing land
 * to the right of the detail in the order of the calls.
 */
#include "notebooks/PaneHeader.h"

#include "appearance/AccessibleHeading.h"
#include "appearance/TextTone.h"
#include "appearance/AppStyle.h"

#include <theme/Theme.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace qor {

PaneHeader::PaneHeader(const QString& title, QWidget* parent) : QWidget(parent) {
    setFixedHeight(height);
    row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    auto* name = new QLabel(title, this);
    name->setObjectName(QStringLiteral("notebook.paneTitle"));
    name->setFont(appFont(12, QFont::DemiBold));
    keepTextTone(name, Theme::Color::mutedForeground);
    markAccessibleHeading(name);
    row->addWidget(name);
    row->addStretch(1);
    detail = new QLabel(this);
    detail->setFont(appCaptionFont());
    keepTextTone(detail, Theme::Color::mutedForeground);
    detail->hide();
    row->addWidget(detail);
}

void PaneHeader::setDetail(const QString& text) {
    detail->setText(text);
    // An empty text hides the label as well, so the layout gives it neither room nor spacing.
    detail->setVisible(!text.isEmpty());
}

void PaneHeader::addTrailing(QWidget* widget) { row->addWidget(widget); }

void PaneHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Fills the bottom pixel row, y = 39 at the fixed height of 40, across the whole width.
    painter.fillRect(QRect(0, height - 1, width(), 1), Theme::border());
}

} // namespace qor

#include "moc_PaneHeader.cpp"
