/*
 * Adds up events with an amount into weekly bars and shows them as a card that can be folded away.
 * The free functions do the sums and take the time as an argument; the widget holds just the
 * events, the range and the collapsed flag. Each setter changes that state and ends in refresh(),
 * which works out the bars again and rebuilds the chart, the totals and the table from them. The
 * chart is drawn by a module loaded at run time, so its path has to be set before bars are first
 * drawn if they are to appear then.
 */
#include "calendarpage/CalendarCashFlow.h"

#include "calendarpage/CashFlowChart.h"

#include "appcore/LedgerText.h"
#include "appcore/ProgramModule.h"
#include "appearance/AppStyle.h"
#include "appearance/Symbols.h"
#include "controls/SectionPicker.h"
#include "controls/ToneLabel.h"
#include "helpers/CalendarEventFilter.h"
#include "helpers/CalendarLogic.h"

#include <base/HomeCurrency.h>
#include <theme/Theme.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <set>

namespace qor {

namespace {

// A static inside a function is made on first use, so the path can be set from start-up code
// without depending on the order in which other statics are built.
QString& chartModulePath() {
    static QString path;
    return path;
}

// The bars' module, loaded the first time bars are drawn; null, with the reason, when it would
// not load.
CashFlowChartEntry chartModule(QString& failure) {
    // Tested before the statics below are initialised: drawing without a path uses up nothing, and
    // a path set later still gets its one attempt.
    if (chartModulePath().isEmpty()) {
        failure = QStringLiteral("this program has no chart module.");
        return nullptr;
    }
    static QString error;
    // Initialised once per process. A failed load is therefore not tried again: later calls return
    // the same null with the reason kept in the static error, and a path set after this point has
    // no effect.
    static const auto entry =
        reinterpret_cast<CashFlowChartEntry>(programModuleEntry(chartModulePath(), cashFlowChartEntry, error));
    failure = error;
    return entry;
}

// Qt numbers Monday 1 through Sunday 7, so the remainder by 7 is the number of days since Sunday:
// a Wednesday gives 3 and goes back three days, a Sunday gives 0 and stays where it is.
QString sundayOf(const QDate& day) { return calendarDayString(day.addDays(-(day.dayOfWeek() % 7)).startOfDay()); }

QString money(std::int64_t cents) { return ledgerMoneyText(cents, false); }

} // namespace

std::vector<CalendarCashFlowBar> cashFlowBars(const std::vector<CalendarEvent>& events, int days,
                                              const QDateTime& now) {
    // The map's order is the order of the result. "yyyy-MM-dd" sorts as text in date order, so
    // bars come out by week and then by kind, and no week and kind pair occurs twice.
    std::map<std::pair<QString, QString>, std::int64_t> sums;
    for (const CalendarEvent& event : events) {
        // This tests whether an amount is present, not its size: an event of zero cents still
        // makes a bar.
        if (!event.cents) continue;
        const QString due = QString::fromStdString(event.dueDate);
        const auto date = calendarDate(due);
        const auto ahead = daysUntil(due, now);
        // Both ends count: a range of 30 takes 0 through 30 days ahead, which is 31 dates. Overdue
        // events and dates that can't be read are left out.
        if (!date || !ahead || *ahead < 0 || *ahead > days) continue;
        sums[{sundayOf(date->date()), QString::fromStdString(event.kindTitle())}] += *event.cents;
    }
    std::vector<CalendarCashFlowBar> bars;
    for (const auto& [key, cents] : sums) bars.push_back({key.first, key.second, cents});
    return bars;
}

std::vector<QString> cashFlowWeeks(int days, const QDateTime& now) {
    const QDate today = now.date();
    std::vector<QString> weeks;
    // Starts at the Sunday on or before today, as sundayOf does, since refresh() matches these
    // strings against the bars' weeks. From a Wednesday with 30 days the Sundays lie at -3, 4, 11,
    // 18 and 25 days; the next, at 32, is past the end.
    for (QDate sunday = today.addDays(-(today.dayOfWeek() % 7)); sunday <= today.addDays(days);
         sunday = sunday.addDays(7))
        weeks.push_back(calendarDayString(sunday.startOfDay()));
    return weeks;
}

std::vector<std::pair<QString, std::int64_t>> typeTotals(const std::vector<CalendarCashFlowBar>& bars) {
    std::map<QString, std::int64_t> sums;
    for (const CalendarCashFlowBar& bar : bars) sums[bar.type] += bar.cents;
    std::vector<std::pair<QString, std::int64_t>> totals(sums.begin(), sums.end());
    // The pairs arrive in name order from the map, and a stable sort keeps that order among
    // equals: Bill Due 500, Event 900, Renewal 500 becomes Event, Bill Due, Renewal.
    std::stable_sort(totals.begin(), totals.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return totals;
}

QString cashFlowSummary(const std::vector<CalendarCashFlowBar>& bars, int days, const QDateTime& now) {
    std::int64_t total = 0;
    std::map<QString, std::int64_t> weeks;
    for (const CalendarCashFlowBar& bar : bars) {
        total += bar.cents;
        weeks[bar.week] += bar.cents;
    }
    QString sentence = money(total) + QStringLiteral(" due in the next %1 days").arg(days);
    // Of several equal weeks max_element returns the first, which in this map is the earliest.
    // Without bars it returns end(), and the sentence stops after the total.
    const auto peak =
        std::max_element(weeks.begin(), weeks.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    if (peak != weeks.end()) sentence += QStringLiteral(", most in the week of ") + calendarDayText(peak->first, now);
    return sentence + u'.';
}

QString axisAmountText(double amount) {
    // Rounding NaN to an integer has no defined value, so such an axis position gets an empty
    // label.
    if (std::isnan(amount)) return {};
    // Rounds instead of cutting off, because a double may fall just short of a whole minor unit:
    // with 100 units, 0.29 * 100 is slightly under 29 and would otherwise become 28.
    return ledgerMoneyText(static_cast<std::int64_t>(std::llround(amount * HomeCurrency::minorUnitsPerUnit())), true);
}

QColor typeColor(const QString& type) {
    // The table holds theme keys, not finished colours, so being static doesn't freeze it: the
    // colour is looked up at each call. Names must match the events' kind titles exactly; others
    // get the muted colour.
    static const std::pair<const char*, Theme::Color> colours[] = {{"Bill Due", Theme::Color::accent},
                                                                   {"Payment Due", Theme::Color::warning},
                                                                   {"Invoice Due", Theme::Color::success},
                                                                   {"Renewal", Theme::Color::destructive},
                                                                   {"Tax Deadline", Theme::Color::mutedForeground},
                                                                   {"Event", Theme::Color::foreground}};
    for (const auto& [name, colour] : colours)
        if (type == QLatin1String(name)) return Theme::color(colour);
    return Theme::mutedForeground();
}

CalendarCashFlow::CalendarCashFlow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("calendar.cashFlow"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    titleButton = new QToolButton(this);
    titleButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    titleButton->setAutoRaise(true);
    titleButton->setText(QStringLiteral("Cash Flow Forecast"));
    titleButton->setAccessibleName(QStringLiteral("Cash Flow Forecast"));
    titleButton->setFont(appLabelFont());
    titleButton->setMinimumHeight(28);
    connect(titleButton, &QToolButton::clicked, this, [this] { setCollapsed(!collapsed_); });
    header->addWidget(titleButton);
    header->addStretch();
    QStringList rangeNames;
    // Index 0 stays selected if range_ is not one of the offered ranges.
    int selected = 0;
    for (int i = 0; i < int(std::size(cashFlowRanges)); ++i) {
        rangeNames << QStringLiteral("%1d").arg(cashFlowRanges[i]);
        if (cashFlowRanges[i] == range_) selected = i;
    }
    ranges = new SectionPicker(QStringLiteral("Forecast range"), rangeNames, selected, this);
    ranges->setToolTip(QStringLiteral("Days ahead"));
    connect(ranges, &SectionPicker::selectionChanged, this, [this](int index) { setRange(cashFlowRanges[index]); });
    header->addWidget(ranges);
    column->addLayout(header);

    content = new QWidget(this);
    contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(8);
    empty = new ToneLabel(
        QStringLiteral("No upcoming events with amounts"), appBodyFont(), [] { return Theme::mutedForeground(); },
        content);
    empty->setAlignment(Qt::AlignCenter);
    empty->setContentsMargins(0, 32, 0, 32);
    contentLayout->addWidget(empty);
    summary = new ToneLabel(
        {}, appBodyFont(), [] { return Theme::mutedForeground(); }, content);
    summary->setObjectName(QStringLiteral("calendar.cashFlow.summary"));
    summary->setWordWrap(true);
    contentLayout->addWidget(summary);
    chartHolder = new QWidget(content);
    chartHolder->setFixedHeight(280);
    // Left empty here; refresh() reaches it through chartHolder->layout() and puts in either the
    // chart or the failure message.
    auto* chartLayout = new QVBoxLayout(chartHolder);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->addWidget(chartHolder);
    totals = new QWidget(content);
    auto* totalsLayout = new QVBoxLayout(totals);
    totalsLayout->setContentsMargins(0, 0, 0, 0);
    totalsLayout->setSpacing(4);
    contentLayout->addWidget(totals);
    // Unseen: the chart's figures for screen readers, which read a table row by row.
    table_ = new QTableWidget(content);
    table_->setAccessibleName(QStringLiteral("Upcoming amounts by week"));
    table_->setColumnCount(3);
    table_->setHorizontalHeaderLabels({QStringLiteral("Week"), QStringLiteral("Type"), QStringLiteral("Amount")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Zero height instead of hidden: a hidden table would drop out of the tab order and be
    // reported to assistive technology as invisible.
    table_->setFixedHeight(0);
    table_->setFocusPolicy(Qt::TabFocus);
    contentLayout->addWidget(table_);
    column->addWidget(content);
    // Has to come last, as refresh() uses the widgets made above. It also applies the initial
    // collapsed state.
    refresh();
}

// Keeps its own copy, because refresh() needs the events again whenever the range, the collapsed
// state or the appearance changes.
void CalendarCashFlow::setEvents(const std::vector<CalendarEvent>& shown) {
    events = shown;
    refresh();
}

void CalendarCashFlow::setCollapsed(bool collapsed) {
    collapsed_ = collapsed;
    refresh();
}

// Choosing a different range also opens the card, while choosing the current one leaves it as it
// is: collapsed at 30, setRange(30) stays closed and setRange(60) opens.
void CalendarCashFlow::setRange(int days) {
    if (days != range_) {
        range_ = days;
        collapsed_ = false;
    }
    // A number of days outside cashFlowRanges is still used for the forecast, but leaves the
    // picker's selection alone.
    for (int i = 0; i < int(std::size(cashFlowRanges)); ++i)
        if (cashFlowRanges[i] == range_) ranges->setSelected(i);
    refresh();
}

void CalendarCashFlow::setChartModule(const QString& path) { chartModulePath() = path; }

// This is the sentence last drawn: refresh() does not touch it while the card is collapsed or has
// no bars.
QString CalendarCashFlow::summaryText() const { return summary->text(); }

void CalendarCashFlow::refresh() {
    titleButton->setIcon(symbolIcon(collapsed_ ? QStringLiteral("chevron.right") : QStringLiteral("chevron.down")));
    titleButton->setAccessibleDescription(collapsed_ ? QStringLiteral("Collapsed") : QStringLiteral("Expanded"));
    content->setVisible(!collapsed_);
    // Nothing below is worked out for a closed card. Opening it runs refresh() again, so events
    // set in the meantime show then.
    if (collapsed_) return;
    // One reading of the clock serves the bars, the weeks and the texts, so they agree even when
    // midnight passes during the work.
    const QDateTime now = QDateTime::currentDateTime();
    const std::vector<CalendarCashFlowBar> bars = cashFlowBars(events, range_, now);
    empty->setVisible(bars.empty());
    for (QWidget* part : {static_cast<QWidget*>(summary), chartHolder, totals}) part->setVisible(!bars.empty());
    // The old widgets go when control returns to the event loop. A second refresh() before that
    // finds them again, which does no harm, as repeated deleteLater() calls lead to one deletion.
    for (QWidget* old : chartHolder->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) old->deleteLater();
    for (QWidget* old : totals->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) old->deleteLater();
    // Set before the early return so that a table without bars loses its old rows. Rows that
    // remain get new items below, and setItem deletes the ones it replaces.
    table_->setRowCount(static_cast<int>(bars.size()));
    if (bars.empty()) return;
    summary->setText(cashFlowSummary(bars, range_, now));

    // One set per kind, zero where a week has none of it, so each week's column stacks; every week
    // of the range has its column, so the axis spaces weeks evenly.
    const std::vector<QString> weeks = cashFlowWeeks(range_, now);
    std::set<QString> types;
    for (const CalendarCashFlowBar& bar : bars) types.insert(bar.type);
    // The height reached so far in each week's column, built up kind by kind.
    std::map<QString, double> columnSums;
    CashFlowChartInputs chart;
    for (const QString& type : types) {
        CashFlowChartInputs::Kind kind{type, typeColor(type), {}};
        for (const QString& week : weeks) {
            double amount = 0;
            // There is at most one bar for a week and kind, so assigning is enough and nothing has
            // to be added up.
            for (const CalendarCashFlowBar& bar : bars)
                if (bar.week == week && bar.type == type) amount = HomeCurrency::doubleAmount(bar.cents);
            kind.amounts << amount;
            // The top of the axis is the highest stack, not the largest single bar: 100 and 50 in
            // one week against 0 and 120 in another give 150.
            chart.top = std::max(chart.top, columnSums[week] += amount);
        }
        chart.kinds << kind;
    }
    // Same order as the amounts above, so label and amount with the same index belong to the same
    // week.
    for (const QString& week : weeks) chart.weeks << calendarDayText(week, now);
    chart.foreground = Theme::foreground();
    chart.mutedForeground = Theme::mutedForeground();
    chart.border = Theme::border();
    chart.captionFont = appCaptionFont();
    QString failure;
    const CashFlowChartEntry draw = chartModule(failure);
    // A chart that can't be drawn costs just the bars: its place takes the reason, and the totals
    // and the table are still filled.
    chartHolder->layout()->addWidget(draw
                                         ? draw(chart, chartHolder)
                                         : new ToneLabel(
                                               QStringLiteral("The chart couldn't be drawn: ") + failure,
                                               appCaptionFont(), [] { return Theme::mutedForeground(); }, chartHolder));

    for (const auto& [type, cents] : typeTotals(bars)) {
        auto* row = new QWidget(totals);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        auto* dot = new QLabel(row);
        // Sized in device pixels but painted in logical ones: at a ratio of 2 the pixmap is 16 by
        // 16 and the circle below still measures 8 by 8.
        QPixmap pixmap(QSize(8, 8) * devicePixelRatioF());
        pixmap.setDevicePixelRatio(devicePixelRatioF());
        // A new pixmap's content is undefined, so the corners around the dot have to be cleared
        // first.
        pixmap.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the pixmap is handed to the label.
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setBrush(typeColor(type));
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(QRectF(0, 0, 8, 8));
        }
        dot->setPixmap(pixmap);
        layout->addWidget(dot);
        layout->addWidget(new ToneLabel(
            type, appCaptionFont(), [] { return Theme::foreground(); }, row));
        layout->addStretch();
        layout->addWidget(new ToneLabel(
            money(cents), appCaptionFont(), [] { return Theme::mutedForeground(); }, row));
        // The dot carries the kind by colour alone, so the row's name says the kind and the amount
        // together.
        row->setAccessibleName(type + QStringLiteral(", ") + money(cents));
        totals->layout()->addWidget(row);
    }
    // A bar's index is its table row, which relies on the row count set from the same bars above.
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const int r = static_cast<int>(i);
        table_->setItem(r, 0, new QTableWidgetItem(QStringLiteral("Week of ") + calendarDayText(bars[i].week, now)));
        table_->setItem(r, 1, new QTableWidgetItem(bars[i].type));
        table_->setItem(r, 2, new QTableWidgetItem(money(bars[i].cents)));
    }
}

// While the card is collapsed this renews little more than the arrow icon; the chart gets its new
// colours when the card is next opened.
void CalendarCashFlow::changeEvent(QEvent* event) {
    // The chart draws its colours in, so a new appearance draws it again.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) refresh();
    QWidget::changeEvent(event);
}

void CalendarCashFlow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The half pixel inset puts the middle of the one pixel pen inside the edge pixels: on a width
    // of 200 the outline runs from 0.5 to 199.5 and isn't cut off.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(card, Theme::surface());
    painter.setPen(QPen(Theme::border(), 1));
    painter.drawPath(card);
}

} // namespace qor

#include "moc_CalendarCashFlow.cpp"
