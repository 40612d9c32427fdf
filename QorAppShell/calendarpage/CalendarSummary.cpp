/*
 * Draws a grid of clickable count cards and keeps them in step with a filter that the owner
 * decides. A click only emits the wished filter; the stored choice and the faces change when show
 * is called with it, so the owner has to answer the signal with a call to show. Each show recounts
 * every card from the events passed in and then reflows the grid, as a resize does too.
 */
#include "calendarpage/CalendarSummary.h"

#include "appcore/LedgerText.h"
#include "appearance/AppStyle.h"
#include "appearance/Symbols.h"

#include <theme/Theme.h>

#include <QGridLayout>
#include <QPainter>

#include <algorithm>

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

// Hides QWidget::show: this sets what the card displays and does not make it visible.
void CalendarSummaryCard::show(const CalendarCardCount& count, bool chosen) {
    count_ = count;
    chosen_ = chosen;
    const QString title = rawValue(card_);
    setToolTip(chosen ? QStringLiteral("Show all events")
                      : QStringLiteral("Show only ") + title.toLower() + QStringLiteral(" events"));
    // The card paints its own text, so the accessible name has to carry the title, count and
    // amount for a screen reader.
    QString label = title + QStringLiteral(": ") + QString::number(count.count);
    if (const auto amount = amountText()) label += QStringLiteral(", ") + *amount;
    setAccessibleName(label);
    setAccessibleDescription(chosen ? QStringLiteral("Selected") : QString());
    update();
}

// Cents below 1 count as no amount, so neither a zero nor a negative sum is shown, and the
// auto-completed card has none whatever its cents are.
std::optional<QString> CalendarSummaryCard::amountText() const {
    if (card_ == CalendarCardFilter::autoCompleted || count_.cents < 1) return std::nullopt;
    return ledgerMoneyText(count_.cents, false);
}

QColor CalendarSummaryCard::tone() const { return count_.count > 0 ? colourOf(card_) : Theme::mutedForeground(); }

// Mirrors the horizontal layout of paintEvent: 12 of padding on both sides, a symbol 13 wide with
// a gap of 8 before the title, and 8 between number and amount. A title of 60 and figures of 90
// give 12 + max(81, 90) + 12 = 114. Numbers changed in one method must change in the other, or
// columnsAt misjudges the fit.
int CalendarSummaryCard::wholeWidth() const {
    const int title = 13 + 8 + QFontMetrics(appCaptionFont()).horizontalAdvance(rawValue(card_));
    int figures = tabularWidth(countFont(), QString::number(count_.count));
    if (const auto amount = amountText()) figures += 8 + QFontMetrics(appBodyFont()).horizontalAdvance(*amount);
    return 12 + std::max(title, figures) + 12;
}

// The vertical policy is fixed, so this height is the one paintEvent has to fit into; the width of
// 160 is only a preference, since the card expands.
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
    // Number and amount stand on this one baseline although their fonts differ in size.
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
        // In a narrow card the number can use up the whole width, so the space left is held at 0
        // before eliding.
        painter.drawText(QPoint(left, baseline),
                         body.elidedText(*amount, Qt::ElideRight, std::max(0, inner.right() - left)));
    }
    if (hasFocus()) {
        painter.setPen(QPen(Theme::accent(), 2));
        // The inset of 1 keeps the pen, 2 wide, inside the widget.
        painter.drawRect(rect().adjusted(1, 1, -1, -1));
    }
}

CalendarSummary::CalendarSummary(QWidget* parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("Summary"));
    grid = new QGridLayout(this);
    grid->setContentsMargins(0, 1, 0, 1);
    grid->setSpacing(1);
    for (CalendarCardFilter card : allCalendarCardFilters) {
        auto* face = new CalendarSummaryCard(card, this);
        // The comparison runs at click time against the last choice given to show: the chosen card
        // asks for none, another card for itself.
        connect(face, &QAbstractButton::clicked, this,
                [this, card] { emit choose(chosen == card ? std::nullopt : std::optional(card)); });
        cards.push_back(face);
    }
    arrange(static_cast<int>(cards.size()));
}

// The cards on one line, of equal widths, while each shows its whole title and amount, else two by two.
int CalendarSummary::columnsAt(int width) const {
    const int count = static_cast<int>(cards.size());
    int widest = 0;
    for (const CalendarSummaryCard* face : cards) widest = std::max(widest, face->wholeWidth());
    // The added count - 1 is for the gaps of 1 between cards: four cards with a widest of 150 need
    // 4 * 150 + 3 = 603, so a width of 602 gives two columns.
    return width >= widest * count + count - 1 ? count : 2;
}

void CalendarSummary::arrange(int columns) {
    // As columns_ starts at 0, the constructor's call gets past this check and places the cards
    // for the first time.
    if (columns == columns_) return;
    columns_ = columns;
    for (CalendarSummaryCard* face : cards) grid->removeWidget(face);
    for (int i = 0; i < static_cast<int>(cards.size()); ++i) grid->addWidget(cards[i], i / columns, i % columns);
    // Columns past the new count are reset to 0, or after going from four to two the empty ones
    // would keep their share of the width.
    for (int column = 0; column < static_cast<int>(cards.size()); ++column)
        grid->setColumnStretch(column, column < columns ? 1 : 0);
}

void CalendarSummary::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange(columnsAt(width()));
}

void CalendarSummary::show(const std::vector<CalendarEvent>& events, std::optional<CalendarCardFilter> chosen,
                           const QDateTime& now) {
    this->chosen = chosen;
    for (CalendarSummaryCard* face : cards) face->show(cardCount(face->card(), events, now), face->card() == chosen);
    // New figures can be wider than the old ones, so the fit is judged again even though the width
    // is the same.
    arrange(columnsAt(width()));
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
    for (const CalendarSummaryCard* face : cards) {
        // The lines lie in the gaps the layout leaves. A card at x 0 has no left neighbour and one
        // at y 1 sits right under the top margin, so neither draws a line there.
        if (face->x() > 0) painter.fillRect(QRect(face->x() - 1, face->y(), 1, face->height()), Theme::border());
        if (face->y() > 1) painter.fillRect(QRect(face->x(), face->y() - 1, face->width(), 1), Theme::border());
    }
}

} // namespace qor

#include "moc_CalendarSummary.cpp"
