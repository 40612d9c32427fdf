/*
 * Lays out a tinted notice, paints its rounded frame and speaks warnings and failures. The style
 * chosen at construction sets the tone, and the tone colours the labels, the symbol and the frame.
 * The spoken text joins title and detail and doubles as the accessible name, so it is set again
 * whenever the text changes.
 */
#include "controls/Banner.h"

#include "appearance/Announce.h"
#include "appearance/AppStyle.h"
#include "appearance/ControlLabels.h"
#include "appearance/SymbolLabel.h"
#include "appearance/TextTone.h"
#include "theme/Theme.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace qor {

Banner::Banner(Style s, const QString& icon, const QString& title, const std::optional<QString>& detail,
               const QList<QWidget*>& actions, QWidget* parent)
    : QFrame(parent), style(s) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    titleLabel = makeLabel(title, "bannerTitle", this, true);
    titleLabel->setFont(appLabelFont());
    detailLabel = makeLabel(detail.value_or(QString()), "bannerDetail", this, true);
    detailLabel->setFont(appCaptionFont());
    detailLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A missing detail hides the label. One that is present but empty still shows it and counts in
    // spokenText().
    detailLabel->setVisible(detail.has_value());
    hasDetail = detail.has_value();
    // The symbol stands as high as the title's first line and centred in it, and the text keeps
    // its own height in the middle of a row the actions make taller: the symbol stays beside the
    // title however many lines follow.
    symbol = makeSymbolLabel(
        icon, [this] { return tint(); }, 14, this);
    symbol->setFixedHeight(std::max(14, QFontMetrics(titleLabel->font()).height()));
    symbol->setAlignment(Qt::AlignCenter);
    auto* text = new QGridLayout;
    text->setHorizontalSpacing(8);
    text->setVerticalSpacing(2);
    text->addWidget(symbol, 0, 0, Qt::AlignTop);
    text->addWidget(titleLabel, 0, 1);
    text->addWidget(detailLabel, 1, 1);
    text->setColumnStretch(1, 1);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    column->addStretch(1);
    column->addLayout(text);
    column->addStretch(1);
    row->addLayout(column, 1);
    // Adding an action to the row also makes this banner its parent, so Qt deletes it with the
    // banner.
    for (QWidget* action : actions) row->addWidget(action, 0, Qt::AlignVCenter);
    for (QLabel* label : {titleLabel, detailLabel}) keepTextTone(label, tone());
    setAccessibleName(spokenText());
}

Theme::Color Banner::tone() const {
    switch (style) {
    case Style::warning:
        return Theme::Color::warning;
    case Style::destructive:
        return Theme::Color::destructive;
    case Style::info:
        return Theme::Color::accent;
    }
    return Theme::Color::accent;
}

QColor Banner::tint() const { return Theme::color(tone()); }

QString Banner::spokenText() const {
    // hasDetail is asked rather than the label's visibility, because a label in a banner not yet
    // shown reports itself as not visible. The title "Disk full" with the detail "Free some space"
    // gives "Disk full. Free some space".
    if (!hasDetail) return titleLabel->text();
    return titleLabel->text() + QStringLiteral(". ") + detailLabel->text();
}

void Banner::setText(const QString& title, const std::optional<QString>& detail) {
    // Taken before the labels change, so that setting the same text again is not announced. A
    // hidden banner stays quiet here, since showEvent() speaks its text when it appears.
    const QString before = spokenText();
    titleLabel->setText(title);
    detailLabel->setText(detail.value_or(QString()));
    detailLabel->setVisible(detail.has_value());
    hasDetail = detail.has_value();
    setAccessibleName(spokenText());
    if (style != Style::info && isVisible() && spokenText() != before) announce(this, spokenText());
}

void Banner::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    if (style != Style::info) announce(this, spokenText());
}

void Banner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = tint();
    fill.setAlphaF(0.1f);
    QColor line = tint();
    line.setAlphaF(0.3f);
    p.setPen(QPen(line, 1));
    p.setBrush(fill);
    // A 1 pixel pen is centred on its path, so the half pixel inset keeps the line inside the
    // widget: at a width of 100 the path runs from 0.5 to 99.5 and the line covers 0 to 100.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

} // namespace qor

#include "moc_Banner.cpp"
