/*
 * Draws one budget line in one of three shapes, as a widget or straight into a table row. The
 * line's shape decides everything else: the height, what is painted and what is read out. The
 * widget fixes its height and accessible text once, in its constructor, from its own copy of the
 * line, and its paint event goes through the same static paint that a table can call with a row's
 * rectangle.
 */
#include "accounting/budgets/LedgerBudgetBar.h"

#include "appearance/AppStyle.h"
#include "accounting/ledgerkit/LedgerChecklist.h"
#include "appcore/LedgerText.h"
#include "theme/Theme.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace qor {
namespace {

constexpr int barHeight = 8;
constexpr int chartHeight = 20;
constexpr int captionGap = 2;

QFont captionFont() { return appFont(12); }

// Worked out on each call because the caption's height comes from the font's metrics; height() and
// paint() both use it, so the space reserved and the space drawn agree.
int sparklineHeight() { return chartHeight + captionGap + QFontMetrics(captionFont()).height(); }

// One bar a month, scaled to the largest; a month below zero draws none, a rule marks zero.
void paintSparkline(QPainter& p, const QRect& rect, const LedgerBudgetLine& line) {
    // Only a line of Shape::sparkline gets here, so at least one month is above zero and largest
    // can serve as the divisor below.
    const std::int64_t largest = *std::max_element(line.history.begin(), line.history.end());
    const QRectF chart(rect.left(), rect.top(), rect.width(), chartHeight);
    const double slot = chart.width() / LedgerBudgetLine::historyMonths;
    // Half a slot, held between 2 and 10 pixels: six months over 60 pixels give slots of 10 and
    // bars of 5, while over 200 pixels the bars stop at 10.
    const double barWidth = std::clamp(slot * 0.5, 2.0, 10.0);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::mutedForeground());
    for (int i = 0; i < LedgerBudgetLine::historyMonths; ++i) {
        const std::int64_t value = std::max<std::int64_t>(0, line.history[static_cast<std::size_t>(i)]);
        if (value == 0) continue;
        // One pixel of the height is kept for the zero rule, so the largest month rises 19 pixels
        // and a month of half that 9.5.
        const double h = (chart.height() - 1) * static_cast<double>(value) / static_cast<double>(largest);
        p.drawRoundedRect(QRectF(chart.left() + slot * i + (slot - barWidth) / 2, chart.bottom() - 1 - h, barWidth, h),
                          1, 1);
    }
    p.fillRect(QRectF(chart.left(), chart.bottom() - 1, chart.width(), 1), Theme::border());
    p.setFont(captionFont());
    p.setPen(Theme::mutedForeground());
    const QRect caption(rect.left(), rect.top() + chartHeight + captionGap, rect.width(),
                        QFontMetrics(captionFont()).height());
    p.drawText(
        caption, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(captionFont()).elidedText(LedgerBudgetBar::averageCaption(line), Qt::ElideRight, caption.width()));
    p.restore();
}

} // namespace

LedgerBudgetBar::LedgerBudgetBar(LedgerBudgetLine line, QWidget* parent) : QWidget(parent), shown(std::move(line)) {
    setObjectName(QStringLiteral("budgetBar"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(height(shown));
    // Reads the member, since the parameter has been moved from by now.
    switch (shape(shown)) {
    case Shape::bar:
        setAccessibleName(barLabel(shown));
        break;
    case Shape::sparkline:
        setToolTip(averageHelp(shown));
        setAccessibleName(averageHelp(shown));
        break;
    case Shape::empty:
        // Nothing to read out: the cell stays empty.
        setAccessibleName(QString());
        break;
    }
}

LedgerBudgetBar::Shape LedgerBudgetBar::shape(const LedgerBudgetLine& line) {
    // A budget of zero is still a budget and gives a bar, an unfilled one as usedFraction() is
    // then 0. Without a budget, months of zero or below alone leave the shape empty.
    if (line.budget) return Shape::bar;
    const bool spent = std::any_of(line.history.begin(), line.history.end(), [](std::int64_t m) { return m > 0; });
    return spent ? Shape::sparkline : Shape::empty;
}

QString LedgerBudgetBar::barLabel(const LedgerBudgetLine& line) {
    // usedFraction() stops at 1, so the figure never passes 100: 150 spent of 100 reads as 100
    // percent, and only the suffix can tell it from a budget just used up.
    const long percent = std::lround(line.usedFraction() * 100);
    QString label = QString::number(percent) + QStringLiteral(" percent of budget");
    if (line.overBudget()) label += QStringLiteral(", over budget");
    return label;
}

QString LedgerBudgetBar::averageCaption(const LedgerBudgetLine& line) {
    // The average divides by all the months, idle ones too, and counts negative months that the
    // chart leaves out: a single month of 600 among six gives 100.
    return QStringLiteral("avg ") + ledgerMoneyText(line.monthlyAverage(), false) + QStringLiteral("/mo");
}

QString LedgerBudgetBar::averageHelp(const LedgerBudgetLine& line) {
    return QStringLiteral("Averages ") + ledgerMoneyText(line.monthlyAverage(), false) + QStringLiteral(" a month");
}

int LedgerBudgetBar::height(const LedgerBudgetLine& line) {
    switch (shape(line)) {
    case Shape::bar:
        return barHeight;
    case Shape::sparkline:
        return sparklineHeight();
    case Shape::empty:
        break;
    }
    return 1;
}

void LedgerBudgetBar::paint(QPainter& p, const QRect& rect, const LedgerBudgetLine& line) {
    switch (shape(line)) {
    case Shape::bar:
        // Centred in the row: in one 30 pixels high the 8 pixel bar starts 11 below the top.
        LedgerBar::paint(p,
                         QRectF(rect.left(), rect.top() + (rect.height() - barHeight) / 2.0, rect.width(), barHeight),
                         line.usedFraction(), line.overBudget() ? Theme::destructive() : Theme::accent());
        return;
    case Shape::sparkline:
        paintSparkline(
            p,
            QRect(rect.left(), rect.top() + (rect.height() - sparklineHeight()) / 2, rect.width(), sparklineHeight()),
            line);
        return;
    case Shape::empty:
        return;
    }
}

QSize LedgerBudgetBar::sizeHint() const { return {200, height(shown)}; }

void LedgerBudgetBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, rect(), shown);
}

} // namespace qor

#include "moc_LedgerBudgetBar.cpp"
