/*
 * Turns a report period into calendar months, reads a cash flow statement for each of them in a
 * library task and paints the balances as a chart. Control runs from start(), setPeriod() or a
 * ledger change into load(), whose result goes through display() into the list that the plot reads
 * back from its card. Each load has its own cancel flag, so a superseded task stops between two
 * months and its late result is dropped. The plot keeps no figures itself: hovering stores a
 * month's label in the card, and painting looks that label up again.
 */
#include "accounting/reports/PayablesCashChart.h"

#include "appearance/AccessibleHeading.h"
#include "appcore/LibraryChanges.h"
#include "appearance/AppStyle.h"
#include "appcore/AppTasks.h"
#include "helpers/InfoText.h"
#include "accounting/dashboard/LedgerChartScale.h"
#include "accounting/dashboard/LedgerChartText.h"
#include "appcore/LedgerText.h"
#include "theme/Theme.h"
#include "controls/ToneLabel.h"

#include <base/HomeCurrency.h>
#include <store/ImportStore.h>
#include <store/money/CashFlowStore.h>
#include <services/Inflected.h>

#include <QDate>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace qor {
namespace {

constexpr int plotHeight = 200;
constexpr int annotationGap = 4;

// Floating point is for positions in the plot only; the amounts shown as text are formatted from
// the whole cents.
double plotted(std::int64_t cents) { return HomeCurrency::doubleAmount(cents); }

QString dayText(const QDate& date) { return QString::fromStdString(InfoText::calendarDayString(date)); }

// Looks at the year of each month's last day. That is enough, because a month's from and to lie in
// the same calendar month.
bool spansYears(const std::vector<PayablesCashChart::Month>& months) {
    QSet<QString> years;
    for (const PayablesCashChart::Month& month : months) years.insert(month.to.left(4));
    return years.size() > 1;
}

QFont annotationValueFont() { return appFont(14, QFont::Medium); }

// Room above the plot for the hovered month's read-out, so it never covers a point.
int headroom(const QFont& caption) {
    // Must match the box height in annotationRect(): caption line, 2 between, value line and 12 of
    // padding. annotationGap then keeps the box clear of the plot.
    return QFontMetrics(caption).height() + 2 + QFontMetrics(annotationValueFont()).height() + 12 + annotationGap;
}

} // namespace

// Walks from the first day of the start's month in steps of one month and cuts each month to the
// period. For 2025-01-15 to 2025-03-10 with today 2025-02-20 it gives January from the 15th and
// the whole of February, neither of them full: January starts before the period, February has not
// ended. March begins after today and ends the walk.
std::vector<PayablesCashChart::Month> PayablesCashChart::monthsOf(const QString& start, const QString& end,
                                                                  const QString& today) {
    const std::optional<QDate> first = InfoText::dateFromCardText(start.toStdString());
    const std::optional<QDate> last = InfoText::dateFromCardText(end.toStdString());
    if (!first || !last || *first > *last) return {};
    std::vector<Month> months;
    for (QDate cursor(first->year(), first->month(), 1); cursor.isValid() && cursor <= *last;
         cursor = cursor.addMonths(1)) {
        QDate monthEnd = cursor.addMonths(1).addDays(-1);
        // At the far end of the range QDate can hold, the next month is no valid date, so the
        // period's end stands in for the month's end.
        if (!monthEnd.isValid()) monthEnd = *last;
        Month month;
        month.to = dayText(std::min(*last, monthEnd));
        month.from = dayText(std::max(*first, cursor));
        // The days are compared as text here and below, which sorts like dates because
        // "yyyy-MM-dd" puts the year first. A month that ends today is not yet full.
        month.full = cursor >= *first && monthEnd <= *last && month.to < today;
        if (month.from > today) break; // the months after it begin later still
        months.push_back(std::move(month));
    }
    // The oldest months go, so the latest balance stays at the back, where runwayText() takes it
    // from.
    if (months.size() > monthLimit) months.erase(months.begin(), months.end() - monthLimit);
    return months;
}

// Divides the latest balance by the average monthly loss of the last three full months. The
// balance comes from the last month of the list, which may be a running one that does not count
// towards the pace. Fewer than three full months, or no cash left, give no sentence.
std::optional<QString> PayablesCashChart::runwayText(const std::vector<Month>& months) {
    std::vector<const Month*> full;
    for (const Month& month : months)
        if (month.full) full.push_back(&month);
    if (full.size() < 3) return std::nullopt;
    const std::int64_t cash = months.back().ending;
    if (cash <= 0) return std::nullopt;
    // The three changes added in thirds with their remainders apart, so no sum leaves 64 bits:
    // sum = 3 * thirds + rest, with rest in 0...2.
    std::int64_t thirds = 0;
    std::int64_t rest = 0;
    for (std::size_t i = full.size() - 3; i < full.size(); ++i) {
        thirds += full[i]->change / 3;
        rest += full[i]->change % 3;
    }
    // Changes of -100, -100 and -101 give thirds -99 and rest -4 after the loop. This step makes
    // that -100 and -1, and the correction below -101 and 2, which is again -301 in all.
    thirds += rest / 3;
    rest %= 3;
    if (rest < 0) {
        thirds -= 1;
        rest += 3;
    }
    // A sum of -2 or more (cash grew, held or fell by less than 3 minor units) burns nothing.
    if (thirds >= 0 || (thirds == -1 && rest >= 1)) return std::nullopt;
    // For the sum -301 this is 101 - 1 = 100, so a balance of 1000 lasts about 10 months. The
    // return above leaves only sums of -3 or less, so burn is at least 1 and the division below
    // cannot be by zero.
    const std::int64_t burn = -thirds - (rest > 0 ? 1 : 0); // the sum's negation divided by 3, rounded down
    const auto runway = static_cast<long long>(cash / burn);
    QString text = QStringLiteral("At the last 3 months' pace, your cash lasts ");
    if (runway == 0)
        text += QStringLiteral("less than a month");
    else
        text += QStringLiteral("about ") + QString::fromStdString(inflected("^[%lld month](inflect: true)", runway));
    return text + QLatin1Char('.');
}

// The label is also the key for the hovered month, so it has to be unique in the list. Twelve
// successive months in one year have different names, and the year is added once the list crosses
// into another.
QString PayablesCashChart::label(const Month& month, const std::vector<Month>& months) {
    return monthLabel(month.to.left(7), spansYears(months));
}

PayablesCashChart::PayablesCashChart(QString s, QString e, QWidget* parent)
    : QorCard(24, parent), first(std::move(s)), last(std::move(e)) {
    content()->setSpacing(16);
    auto* title = new ToneLabel(
        QStringLiteral("Cash Balance"), appFont(16, QFont::DemiBold), [] { return Theme::foreground(); }, this);
    markAccessibleHeading(title);
    content()->addWidget(title);
    runway = new ToneLabel(
        QString(), appBodyFont(), [] { return Theme::mutedForeground(); }, this);
    runway->setObjectName(QStringLiteral("cashChart.runway"));
    runway->setWordWrap(true);
    runway->hide();
    content()->addWidget(runway);
    chart = new PayablesCashPlot(this);
    content()->addWidget(chart);
    // Hidden until display() has figures to draw. A hidden card gets no show event, so the first
    // load then depends on a call to start().
    setVisible(false);
    LibraryChanges::onChange(this, ledgerChanges, [this] {
        // Before the first load there is nothing out of date, and start() will read the current
        // books anyway.
        if (started) load();
    });
}

// The task shares ownership of the flag, so it can still read it after the card is gone, and it
// stops before its next month.
PayablesCashChart::~PayablesCashChart() {
    if (running) running->store(true);
}

bool PayablesCashChart::hasFigures() const {
    return std::any_of(shown.begin(), shown.end(),
                       [](const Month& month) { return month.change != 0 || month.ending != 0; });
}

void PayablesCashChart::showEvent(QShowEvent* event) {
    QorCard::showEvent(event);
    start();
}

// Runs once, however often it is called; both showEvent() and the holder may call it. Later reads
// come from a new period or a ledger change.
void PayablesCashChart::start() {
    if (started) return;
    started = true;
    load();
}

// Before start() the days are only stored, and the first load picks them up.
void PayablesCashChart::setPeriod(const QString& s, const QString& e) {
    if (s == first && e == last) return;
    first = s;
    last = e;
    if (started) load();
}

void PayablesCashChart::setOffered(bool on) {
    offered = on;
    setVisible(offered && hasFigures());
}

void PayablesCashChart::setSelected(std::optional<QString> label) {
    if (label == selection) return;
    selection = std::move(label);
    chart->update();
}

// Replaces whatever load is under way. The old flag is raised first, then a new one is made,
// because reusing a single flag would either cancel the new task or revive the old one.
void PayablesCashChart::load() {
    if (running) running->store(true);
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    running = cancelled;
    std::vector<Month> months = monthsOf(first, last, dayText(QDate::currentDate()));
    if (months.empty()) {
        // Nothing to read: whatever is on its way is stale.
        AppTasks::shared().drop(this);
        return display({});
    }
    AppTasks::shared().library(
        this,
        [months, cancelled](ImportStore& store) {
            // The task works on its own copy of the months and touches only the store and the
            // flag, not the widget.
            std::vector<Month> read = months;
            for (Month& month : read) {
                // Checked before each month, since each one costs a whole statement. The
                // exception's text is not shown: the callback below returns early on the same
                // flag.
                if (cancelled->load()) throw std::runtime_error("The chart's load was superseded.");
                const CashFlowStatement statement =
                    store.cashFlow().cashFlowStatement(month.from.toStdString(), month.to.toStdString());
                month.change = statement.netChange();
                month.ending = statement.endingCash;
            }
            return read;
        },
        [this, cancelled](const Outcome<std::vector<Month>>& outcome) {
            // Needed as well as the check in the task, because a load can be superseded after its
            // last month was read. A failure that was not superseded ends in an empty list, which
            // hides the card.
            if (cancelled->load()) return;
            display(outcome.ok() ? outcome.value() : std::vector<Month>());
        });
}

// The one place where the list changes, so the sentence, the spoken text, the plot and the
// visibility are renewed together before monthsChanged() goes out. The selection is left alone: a
// label that matches none of the new months simply marks nothing.
void PayablesCashChart::display(std::vector<Month> months) {
    shown = std::move(months);
    const std::optional<QString> sentence = runwayText(shown);
    runway->setText(sentence.value_or(QString()));
    runway->setVisible(sentence.has_value());
    QStringList spoken;
    for (const Month& month : shown)
        spoken << QStringLiteral("End of ") + label(month, shown) + QStringLiteral(": ") +
                      ledgerMoneyText(month.ending, false);
    chart->setAccessibleDescription(spoken.join(QStringLiteral("; ")));
    chart->update();
    setVisible(offered && hasFigures());
    emit monthsChanged();
}

PayablesCashPlot::PayablesCashPlot(PayablesCashChart* owner) : QWidget(owner), card(owner) {
    setObjectName(QStringLiteral("cashChart.plot"));
    // Without tracking, move events would come only while a button is held. The font is set before
    // the height, which is measured from it.
    setMouseTracking(true);
    setFont(appCaptionFont());
    setFixedHeight(headroom(font()) + plotHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Cash balance at the end of each month"));
}

ChartFrame PayablesCashPlot::frame() const {
    const std::vector<PayablesCashChart::Month>& months = card->months();
    // Both bounds start at 0 so that zero is always in the scale, even when all balances are well
    // above or below it; the area is drawn down to that level.
    double lo = 0;
    double hi = 0;
    for (const PayablesCashChart::Month& month : months) {
        lo = std::min(lo, plotted(month.ending));
        hi = std::max(hi, plotted(month.ending));
    }
    const QFontMetrics metrics(font());
    const double axis = metrics.height() + 8;
    return ChartFrame::of(lo, hi, 4, metrics, width(), headroom(font()), height() - axis, months.size());
}

int PayablesCashPlot::pointX(std::size_t index) const { return static_cast<int>(std::lround(frame().x(index))); }

std::optional<std::size_t> PayablesCashPlot::selectedIndex() const {
    const std::optional<QString> selected = card->selected();
    if (!selected) return std::nullopt;
    const std::vector<PayablesCashChart::Month>& months = card->months();
    for (std::size_t i = 0; i < months.size(); ++i)
        if (PayablesCashChart::label(months[i], months) == *selected) return i;
    return std::nullopt;
}

QRect PayablesCashPlot::annotationRect() const {
    const std::optional<std::size_t> index = selectedIndex();
    if (!index) return {};
    const std::vector<PayablesCashChart::Month>& months = card->months();
    const QString name = PayablesCashChart::label(months[*index], months);
    const QString money = ledgerMoneyText(months[*index].ending, false);
    const QFontMetrics caption(font());
    const QFont value = annotationValueFont();
    // The 12 is 6 of padding on either side, the same 6 by which paintEvent() insets the text.
    const int width = std::max(caption.horizontalAdvance(name), tabularWidth(value, money)) + 12;
    const int height = caption.height() + 2 + QFontMetrics(value).height() + 12;
    // Centred over the rule, moved back as far as it takes to stay inside the chart.
    const int centre = static_cast<int>(std::lround(frame().x(*index)));
    // In a chart 480 wide, a box of 90 centred on 470 would start at 425 and run out at the right,
    // so it is moved to 390. The inner max keeps the bounds in order when the box is wider than
    // the chart.
    const int left = std::clamp(centre - width / 2, 0, std::max(0, this->width() - width));
    return {left, 0, width, height};
}

void PayablesCashPlot::paintEvent(QPaintEvent*) {
    const std::vector<PayablesCashChart::Month>& months = card->months();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ChartFrame f = frame();
    const QFontMetrics metrics(font());
    drawValueAxis(p, f, metrics);
    if (months.empty()) return;
    // The month axis: as many labels as fit without touching.
    int widest = 0;
    for (const PayablesCashChart::Month& month : months)
        widest = std::max(widest, metrics.horizontalAdvance(PayablesCashChart::label(month, months)));
    // With a widest label of 50 and a band of 20, 58 / 20 rounds up to 3, so every third month is
    // labelled, each in a space 60 wide. Ticks are still drawn for all months.
    const std::size_t stride = f.band > 0 ? std::max<std::size_t>(1, std::ceil((widest + 8) / f.band)) : 1;
    for (std::size_t i = 0; i < months.size(); ++i) {
        const double x = f.x(i);
        p.setPen(QPen(Theme::border(), 1));
        p.drawLine(QPointF(x, f.plot.bottom()), QPointF(x, f.plot.bottom() + 4));
        if (i % stride != 0) continue;
        p.setPen(Theme::mutedForeground());
        p.drawText(QRectF(x - f.band * stride / 2.0, f.plot.bottom() + 6, f.band * stride, metrics.height()),
                   Qt::AlignHCenter | Qt::AlignTop, PayablesCashChart::label(months[i], months));
    }
    // The area down to zero and the line over the same straight segments, then a circle per month.
    QPolygonF line;
    for (std::size_t i = 0; i < months.size(); ++i) line << QPointF(f.x(i), f.y(plotted(months[i].ending)));
    drawAreaLine(p, f, line, Theme::accent());
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::accent());
    for (const QPointF& at : line) p.drawEllipse(at, 3.5, 3.5);
    // The hovered month: a rule down the plot under its read-out.
    const std::optional<std::size_t> index = selectedIndex();
    if (!index) return;
    // Drawn last so that the rule and the box lie over the area and the circles.
    const QRect box = annotationRect();
    const double ruleX = f.x(*index);
    QColor rule = Theme::mutedForeground();
    rule.setAlphaF(0.5f * rule.alphaF());
    p.setPen(QPen(rule, 1));
    // QRect::bottom() is the last row inside the box, hence the + 1 to reach its edge before the
    // gap.
    p.drawLine(QPointF(ruleX, box.bottom() + 1 + annotationGap), QPointF(ruleX, f.plot.bottom()));
    QPainterPath shape;
    // Half a pixel inwards, so that the 1-pixel outline falls on whole pixels and stays inside the
    // box.
    shape.addRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.fillPath(shape, Theme::background());
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Theme::border(), 1));
    p.drawPath(shape);
    const QRect inner = box.adjusted(6, 6, -6, -6);
    p.setFont(font());
    p.setPen(Theme::mutedForeground());
    p.drawText(QRect(inner.left(), inner.top(), inner.width(), metrics.height()), Qt::AlignHCenter | Qt::AlignTop,
               PayablesCashChart::label(months[*index], months));
    const QFont value = annotationValueFont();
    p.setFont(value);
    p.setPen(Theme::foreground());
    drawTabularText(
        p, QRect(inner.left(), inner.top() + metrics.height() + 2, inner.width(), QFontMetrics(value).height()),
        Qt::AlignHCenter | Qt::AlignVCenter, ledgerMoneyText(months[*index].ending, false));
}

// Only the position across counts: a pointer above or below the plot still picks the month of its
// band. With the plot starting at 60 and bands of 35, x = 140 gives 80 / 35, cut to index 2.
void PayablesCashPlot::mouseMoveEvent(QMouseEvent* event) {
    const std::vector<PayablesCashChart::Month>& months = card->months();
    const ChartFrame f = frame();
    const QPointF at = event->position();
    if (months.empty() || at.x() < f.plot.left() || at.x() > f.plot.right()) return card->setSelected(std::nullopt);
    // On the right edge itself the division can come out one past the last month, so the index is
    // capped.
    const auto index = std::min(months.size() - 1, static_cast<std::size_t>((at.x() - f.plot.left()) / f.band));
    card->setSelected(PayablesCashChart::label(months[index], months));
}

void PayablesCashPlot::leaveEvent(QEvent*) { card->setSelected(std::nullopt); }

} // namespace qor

#include "moc_PayablesCashChart.cpp"
