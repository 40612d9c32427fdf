#include "calendarpage/CalendarSummary.h"

#include "appcore/LedgerText.h"
#include "appearance/AppStyle.h"
#include "appearance/Symbols.h"

#include <theme/Theme.h>

#include <QHBoxLayout>
#include <QPainter>

namespace qor {

namespace {

QString symbolOf(CalendarCardFilter card) {
    switch (card) {
    case CalendarCardFilter::overdue:
        return QStringLiteral("exclamationmark.triangle");
    case CalendarCardFilter::thisWeek:
        return QStringLiteral("calendar.badge.clock");
    case CalendarCardFilter::thisMonth:
        return QStringLiteral("calendar");
    case CalendarCardFilter::autoCompleted:
        return QStringLiteral("checkmark.circle");
    }
    return {};
}

QColor colourOf(CalendarCardFilter card) {
    switch (card) {
    case CalendarCardFilter::overdue:
        return Theme::destructive();
    case CalendarCardFilter::thisWeek:
        return Theme::warning();
    case CalendarCardFilter::thisMonth:
        return Theme::accent();
    case CalendarCardFilter::autoCompleted:
        return Theme::success();
    }
    return Theme::mutedForeground();
}

QFont countFont() { return appFont(20, QFont::DemiBold); }

} // namespace

CalendarSummaryCard::CalendarSummaryCard(CalendarCardFilter card, QWidget* parent)
    : QAbstractButton(parent), card_(card) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    show({}, false);
}

void CalendarSummaryCard::show(const CalendarCardCount& count, bool chosen) {
    count_ = count;
    chosen_ = chosen;
    const QString title = rawValue(card_);
    setToolTip(chosen ? QStringLiteral("Show all events")
                      : QStringLiteral("Show only ") + title.toLower() + QStringLiteral(" events"));
    QString label = title + QStringLiteral(": ") + QString::number(count.count);
    if (const auto amount = amountText()) label += QStringLiteral(", ") + *amount;
    setAccessibleName(label);
    setAccessibleDescription(chosen ? QStringLiteral("Selected") : QString());
    update();
}

std::optional<QString> CalendarSummaryCard::amountText() const {
    if (card_ == CalendarCardFilter::autoCompleted || count_.cents < 1) return std::nullopt;
    return ledgerMoneyText(count_.cents, false);
}

QColor CalendarSummaryCard::tone() const { return count_.count > 0 ? colourOf(card_) : Theme::mutedForeground(); }

QSize CalendarSummaryCard::sizeHint() const {
    return {160, 12 + QFontMetrics(appCaptionFont()).height() + 2 + QFontMetrics(countFont()).height() + 12};
}

void CalendarSummaryCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = tone();
    if (chosen_) {
        QColor fill = colour;
        fill.setAlphaF(0.1);
        painter.fillRect(rect(), fill);
        painter.fillRect(QRect(0, height() - 2, width(), 2), colour);
    }
    const QColor ink = chosen_ ? Theme::foreground() : Theme::mutedForeground();
    const QRect inner = rect().adjusted(12, 12, -12, -12);
    const QFontMetrics caption(appCaptionFont());
    const int symbol = 13;
    painter.drawPixmap(QRect(inner.left(), inner.top() + (caption.height() - symbol) / 2, symbol, symbol),
                       symbolPixmap(symbolOf(card_), colour, symbol, devicePixelRatioF()));
    painter.setFont(appCaptionFont());
    painter.setPen(ink);
    const QRect titleRect(inner.left() + symbol + 8, inner.top(), inner.width() - symbol - 8, caption.height());
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                     caption.elidedText(rawValue(card_), Qt::ElideRight, titleRect.width()));
    const QFontMetrics big(countFont());
    const int baseline = inner.top() + caption.height() + 2 + big.ascent();
    painter.setFont(countFont());
    painter.setPen(colour);
    const QString number = QString::number(count_.count);
    drawTabularText(painter, QRect(inner.left(), baseline - big.ascent(), inner.width(), big.height()),
                    Qt::AlignLeft | Qt::AlignVCenter, number);
    if (const auto amount = amountText()) {
        const int left = inner.left() + tabularWidth(countFont(), number) + 8;
        painter.setFont(appBodyFont());
        painter.setPen(ink);
        const QFontMetrics body(appBodyFont());
        painter.drawText(QPoint(left, baseline),
                         body.elidedText(*amount, Qt::ElideRight, std::max(0, inner.right() - left)));
    }
    if (hasFocus()) {
        painter.setPen(QPen(Theme::accent(), 2));
        painter.drawRect(rect().adjusted(1, 1, -1, -1));
    }
}

CalendarSummary::CalendarSummary(QWidget* parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("Summary"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 1, 0, 1);
    row->setSpacing(1);
    for (CalendarCardFilter card : allCalendarCardFilters) {
        auto* face = new CalendarSummaryCard(card, this);
        connect(face, &QAbstractButton::clicked, this,
                [this, card] { emit choose(chosen == card ? std::nullopt : std::optional(card)); });
        row->addWidget(face, 1);
        cards.push_back(face);
    }
}

void CalendarSummary::show(const std::vector<CalendarEvent>& events, std::optional<CalendarCardFilter> chosen,
                           const QDateTime& now) {
    this->chosen = chosen;
    for (CalendarSummaryCard* face : cards) face->show(cardCount(face->card(), events, now), face->card() == chosen);
}

CalendarSummaryCard* CalendarSummary::card(CalendarCardFilter card) const {
    for (CalendarSummaryCard* face : cards)
        if (face->card() == card) return face;
    return nullptr;
}

void CalendarSummary::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, width(), 1), Theme::border());
    painter.fillRect(QRect(0, height() - 1, width(), 1), Theme::border());
    for (std::size_t i = 1; i < cards.size(); ++i)
        painter.fillRect(QRect(cards[i]->x() - 1, 0, 1, height()), Theme::border());
}

} // namespace qor
