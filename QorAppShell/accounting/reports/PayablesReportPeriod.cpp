/*
 * Turns a pair of moments into a named report period and back, and draws the controls that show
 * and change it. presets makes the named spans from the current time, selection finds the one that
 * covers the same days, and items lists the names for the picker. ReportPeriodFields holds the
 * pair: an edit in the picker or in a date field goes through change, which stores it, redraws by
 * refresh and then emits periodChanged. ReportChoice keeps a strip and a pop-up on one selection
 * and shows the one that fits its width.
 */
#include "accounting/reports/PayablesReportPeriod.h"

#include "appearance/AppStyle.h"
#include "appearance/RetireWidget.h"
#include "helpers/CalendarLogic.h"
#include "accounting/ledgerkit/LedgerFilters.h"
#include "accounting/dashboard/LedgerRange.h"
#include "accounting/ledgerreports/LedgerStatements.h"
#include "accounting/ledgerkit/PayablesParts.h"
#include "accounting/ledgerkit/PopupSelect.h"
#include "theme/Theme.h"
#include "controls/ToneLabel.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QResizeEvent>
#include <QTimeZone>
#include <QVBoxLayout>
#include <algorithm>

namespace qor {

namespace ReportPeriods {

std::vector<ReportPeriodPreset> presets(const QDateTime& now, QCalendar calendar) {
    std::vector<ReportPeriodPreset> list;
    for (LedgerRange range :
         {LedgerRange::thisMonth, LedgerRange::lastMonth, LedgerRange::thisQuarter, LedgerRange::ytd}) {
        const LedgerRanges::Bounds span = LedgerRanges::bounds(range, now, calendar);
        // The end is raised to the start where the bounds come out reversed, which keeps the rule
        // that last is not before first.
        list.push_back({LedgerRanges::rawValue(range), span.start, std::max(span.start, span.end)});
    }
    const int year = calendar.partsFromDate(now.date()).year;
    // A date the calendar does not have, or a day without a start in the zone, gives now instead.
    // On 2025-03-10 Last Year runs from the start of 2024-01-01 to the start of 2024-12-31, so
    // last names the closing day and not its final moment.
    const auto midnight = [&](int month, int day) {
        const QDate date(year - 1, month, day, calendar);
        const QDateTime moment = date.isValid() ? date.startOfDay(now.timeZone()) : QDateTime();
        return moment.isValid() ? moment : now;
    };
    const QDateTime first = midnight(1, 1);
    list.push_back({QStringLiteral("Last Year"), first, std::max(first, midnight(12, 31))});
    return list;
}

std::optional<QString> selection(const std::vector<ReportPeriodPreset>& list, const QDateTime& start,
                                 const QDateTime& end) {
    // Compared by day, so a period saved at 09:00 still matches a preset made at 17:00. Where two
    // presets cover the same days the earlier name wins, even if the person picked the later one.
    const QString startDay = calendarDayString(start);
    const QString endDay = calendarDayString(end);
    for (const ReportPeriodPreset& preset : list)
        if (calendarDayString(preset.first) == startDay && calendarDayString(preset.last) == endDay) return preset.name;
    return std::nullopt;
}

QStringList items(const std::vector<ReportPeriodPreset>& list, const std::optional<QString>& chosen) {
    QStringList names;
    if (!chosen) names << customName;
    for (const ReportPeriodPreset& preset : list) names << preset.name;
    return names;
}

bool endsBeforeStart(const QDateTime& start, const QDateTime& end) {
    return end.date().startOfDay(end.timeZone()) < start.date().startOfDay(start.timeZone());
}

QString spanText(const QString& startDay, const QString& endDay) {
    return statementDayText(startDay) + QStringLiteral(" to ") + statementDayText(endDay);
}

} // namespace ReportPeriods

ReportChoice::ReportChoice(const QString& l, const QStringList& items, const QString& selection, QWidget* parent)
    : QWidget(parent), label(l), options(items), chosen(selection) {
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    build();
}

void ReportChoice::setItems(const QStringList& items, const QString& selection) {
    if (items == options && selection == chosen) return;
    if (items == options) {
        chosen = selection;
        strip->setSelection(selection);
        menu->setSelection(selection);
        return;
    }
    // The strip and the pop-up get their options when they are made, so a new list needs new
    // controls. menu is a child of popUpRow and is retired with it; build then sets all three
    // pointers again.
    options = items;
    chosen = selection;
    retireWidget(strip);
    retireWidget(popUpRow);
    build();
    updateGeometry();
}

void ReportChoice::build() {
    strip = new LedgerFilters(options, chosen, this);
    strip->setAccessibleName(label);
    // The other control is told as well, so that the two agree when a change of width swaps them.
    // menu is read when the signal comes, by which time build has made it.
    connect(strip, &LedgerFilters::chosen, this, [this](const QString& option) {
        chosen = option;
        menu->setSelection(option);
        emit picked(option);
    });
    popUpRow = new QWidget(this);
    auto* row = new QHBoxLayout(popUpRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* title = new QLabel(label, popUpRow);
    title->setFont(appLabelFont());
    row->addWidget(title);
    std::vector<PopupOption> choices;
    for (const QString& option : options) choices.push_back({option, option});
    // As tall as the style's least button height with its border, which a smaller fixed height would overflow.
    menu = new PopupSelect(label, std::nullopt, std::move(choices), chosen, std::nullopt, 42, popUpRow);
    menu->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(menu, &PopupSelect::selected, this, [this](const QString& option) {
        chosen = option;
        strip->setSelection(option);
        emit picked(option);
    });
    row->addWidget(menu);
    title->setAlignment(Qt::AlignVCenter);
    // The height is that of the taller form, so a swap between the forms does not move what lies
    // below.
    setFixedHeight(sizeHint().height());
    place();
}

bool ReportChoice::segmented() const { return width() >= strip->sizeHint().width(); }

QSize ReportChoice::sizeHint() const {
    return {strip->sizeHint().width(), std::max(strip->sizeHint().height(), popUpRow->sizeHint().height())};
}

// The least width is the pop-up row's, which lets a layout narrow the control past the point where
// the strip stops fitting.
QSize ReportChoice::minimumSizeHint() const { return {popUpRow->sizeHint().width(), sizeHint().height()}; }

void ReportChoice::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void ReportChoice::place() {
    const bool fits = segmented();
    QWidget* shown = fits ? static_cast<QWidget*>(strip) : popUpRow;
    QWidget* hidden = fits ? popUpRow : static_cast<QWidget*>(strip);
    const QSize size = shown->sizeHint();
    // Centred in the height and cut to the width at hand: a form 30 high in a control 42 high
    // starts at 6.
    shown->setGeometry(0, (height() - size.height()) / 2, std::min(size.width(), std::max(width(), 1)), size.height());
    hidden->hide();
    shown->show();
}

ReportPeriodFields::ReportPeriodFields(const QDateTime& start, const QDateTime& end, QWidget* parent)
    : QWidget(parent), first(start), last(end) {
    setObjectName(QStringLiteral("reports.period"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // Made with its items, so that it is built once.
    const std::vector<ReportPeriodPreset> list = ReportPeriods::presets(QDateTime::currentDateTime());
    const std::optional<QString> chosen = ReportPeriods::selection(list, first, last);
    periods = new ReportChoice(QStringLiteral("Period"), ReportPeriods::items(list, chosen),
                               chosen.value_or(ReportPeriods::customName), this);
    periods->setObjectName(QStringLiteral("reports.periodPicker"));
    column->addWidget(periods);
    auto* dates = new QHBoxLayout;
    dates->setSpacing(12);
    startDate = new PayablesDateField(QStringLiteral("Start Date"), 176, std::nullopt, std::nullopt, this);
    endDate = new PayablesDateField(QStringLiteral("End Date"), 176, std::nullopt, std::nullopt, this);
    dates->addWidget(startDate, 0, Qt::AlignBottom);
    dates->addWidget(endDate, 0, Qt::AlignBottom);
    dates->addStretch(1);
    column->addLayout(dates);
    message = new ToneLabel(
        ReportPeriods::endBeforeStartText, appCaptionFont(), [] { return Theme::destructiveText(); }, this);
    message->setObjectName(QStringLiteral("reports.periodWarning"));
    message->setWordWrap(true);
    column->addWidget(message);

    connect(periods, &ReportChoice::picked, this, [this](const QString& name) {
        // The presets are made again at the click, so a page left open past midnight uses the new
        // day. change redraws by itself, hence the return.
        for (const ReportPeriodPreset& preset : ReportPeriods::presets(QDateTime::currentDateTime()))
            if (preset.name == name) return change(preset.first, preset.last);
        // "Custom" changes nothing.
        refresh();
    });
    // A field keeps the time of day of the moment it replaces: the end of a period that runs to now
    // stays now while its day stays.
    connect(startDate, &PayablesDateField::dateChanged, this, [this](const QDate& day) {
        if (day.isValid()) change(QDateTime(day, first.time(), first.timeZone()), last);
    });
    connect(endDate, &PayablesDateField::dateChanged, this, [this](const QDate& day) {
        if (day.isValid()) change(first, QDateTime(day, last.time(), last.timeZone()));
    });
    refresh();
}

void ReportPeriodFields::setPeriod(const QDateTime& start, const QDateTime& end) {
    first = start;
    last = end;
    refresh();
}

// Both the picker and the date fields come through here. An unchanged period sends no signal but
// is still redrawn, because the picker may already show the name just clicked.
void ReportPeriodFields::change(const QDateTime& start, const QDateTime& end) {
    if (start == first && end == last) return refresh();
    setPeriod(start, end);
    emit periodChanged(first, last);
}

void ReportPeriodFields::refresh() {
    const std::vector<ReportPeriodPreset> list = ReportPeriods::presets(QDateTime::currentDateTime());
    const std::optional<QString> chosen = ReportPeriods::selection(list, first, last);
    periods->setItems(ReportPeriods::items(list, chosen), chosen.value_or(ReportPeriods::customName));
    {
        // Setting a range or a day can make a field report a change. Unblocked, that would come
        // back through change as if the person had edited it, with one field still on the former
        // period.
        const QSignalBlocker holdStart(startDate);
        const QSignalBlocker holdEnd(endDate);
        // The start allows no day after the end, the end none before the start.
        startDate->setRange(std::nullopt, last);
        endDate->setRange(first, std::nullopt);
        startDate->setDate(first.date());
        endDate->setDate(last.date());
    }
    // The ranges hold back the fields only; setPeriod takes a reversed pair as it is, and then
    // this warning shows.
    message->setVisible(ReportPeriods::endsBeforeStart(first, last));
}

} // namespace qor

#include "moc_PayablesReportPeriod.cpp"
