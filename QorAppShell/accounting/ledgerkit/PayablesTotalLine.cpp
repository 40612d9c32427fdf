/*
 * Lays out and paints a label with an amount, and the double rule that goes under a total. The
 * amount is kept in cents and turned into text on each use, so the size hints, the painting and
 * the spoken name follow the same formatting. A locale or palette change refreshes all three.
 */
#include "accounting/ledgerkit/PayablesTotalLine.h"

#include "appearance/AppStyle.h"
#include "appcore/LedgerText.h"
#include "theme/Theme.h"

#include <QEvent>
#include <QPainter>

namespace qor {
namespace {

constexpr int sideInset = 12;
constexpr int verticalInset = 4;
constexpr int labelGap = 16;

} // namespace

PayablesTotalLine::PayablesTotalLine(const QString& label, std::int64_t cents, bool bold, bool t, QWidget* parent)
    : QWidget(parent), title(label), amount(cents), tinted(t) {
    setFont(appFont(14, bold ? QFont::Bold : QFont::Medium));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(title + QStringLiteral(", ") + amountText());
}

QString PayablesTotalLine::amountText() const { return ledgerMoneyText(amount, false); }

QColor PayablesTotalLine::amountColor() const {
    if (!tinted) return Theme::foreground();
    // Zero counts as not negative, so a tinted 0 takes the success colour.
    return amount < 0 ? Theme::destructive() : Theme::success();
}

QSize PayablesTotalLine::sizeHint() const {
    const QFontMetrics metrics(font());
    // A 100-pixel label and a 60-pixel amount ask for 24 + 100 + 16 + 60 = 200 pixels.
    return {2 * sideInset + metrics.horizontalAdvance(title) + labelGap + tabularWidth(font(), amountText()),
            metrics.height() + 2 * verticalInset};
}

// A long label gives way to the amount: it is elided before the amount is.
QSize PayablesTotalLine::minimumSizeHint() const {
    return {2 * sideInset + tabularWidth(font(), amountText()), sizeHint().height()};
}

void PayablesTotalLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    const QRect inner = rect().adjusted(sideInset, verticalInset, -sideInset, -verticalInset);
    const QString money = amountText();
    const int moneyWidth = std::min(inner.width(), tabularWidth(font(), money));
    p.setPen(amountColor());
    drawAmountText(p, inner, Qt::AlignRight | Qt::AlignVCenter, money);
    p.setPen(palette().color(QPalette::WindowText));
    // An inner width of 150 with a 60-pixel amount leaves 74 for the label. At the minimum width
    // the subtraction gives -16, so the clamp keeps the label's rectangle from going negative.
    const int room = std::max(0, inner.width() - moneyWidth - labelGap);
    p.drawText(QRect(inner.left(), inner.top(), room, inner.height()), Qt::AlignLeft | Qt::AlignVCenter,
               fontMetrics().elidedText(title, Qt::ElideRight, room));
}

void PayablesTotalLine::changeEvent(QEvent* event) {
    // The locale or the appearance changed: the amount's text or colour may have too.
    if (event->type() == QEvent::LocaleChange || event->type() == QEvent::PaletteChange) {
        // The spoken name holds a formatted copy of the amount, so it must be rebuilt; the hints
        // depend on that text too, hence updateGeometry().
        setAccessibleName(title + QStringLiteral(", ") + amountText());
        updateGeometry();
        update();
    }
    QWidget::changeEvent(event);
}

PayablesDoubleRule::PayablesDoubleRule(QWidget* parent) : QWidget(parent) {
    setFixedHeight(3);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PayablesDoubleRule::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(QRect(0, 0, width(), 1), Theme::border());
    // Row 1 of the three stays unpainted and forms the gap.
    p.fillRect(QRect(0, 2, width(), 1), Theme::border());
}

} // namespace qor

#include "moc_PayablesTotalLine.cpp"
