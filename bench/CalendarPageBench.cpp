// The calendar page's drawing against its own arithmetic, offscreen:
//   - a search keystroke to the repainted events list over 2,000 events of which 200 repeat,
//     against the filter and the grouping into sections alone on the same events;
//   - a month of 300 entries drawn by the month grid, against a QTableView of the same 42 cells
//     and titles.
// Each figure is the median of its runs. bench_calendar_page [--quick]

#include "appearance/AppStyle.h"
#include "bench/BenchMedian.h"
#include "calendarpage/CalendarEventList.h"
#include "calendarpage/CalendarMonthGrid.h"

#include <base/HomeCurrency.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>

#include <chrono>
#include <cstdio>
#include <cstring>

using namespace qor;

namespace {

using Clock = std::chrono::steady_clock;

// Steady-clock milliseconds with the fraction kept, so runs shorter than a millisecond still give
// a usable figure.
double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// QWidget::render draws the widget and its children before it returns, with no event loop needed,
// so timing around this call covers the whole repaint.
void paint(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    widget.render(&image);
}

// The events follow from the index and the given day alone, so runs on the same day measure
// identical data. The first `repeating` of them recur monthly and are "manual"; the rest are
// single "utility_bill" entries.
std::vector<CalendarEvent> events(int count, int repeating, const QDate& today) {
    static const char* payees[] = {"City Power",   "Blue Water Works", "Northwind Broadband", "Stadtwerke München",
                                   "Café Lumière", "Harbor Insurance", "Oak Street Rent"};
    std::vector<CalendarEvent> made;
    for (int i = 0; i < count; ++i) {
        CalendarEvent event;
        // Repeating events take negative ids and the others keep their index, so ids stay unique:
        // with 200 repeating, i = 0 gives -1, i = 199 gives -200 and i = 200 gives 200. The extra
        // 1 keeps the first one from getting 0.
        event.id = i < repeating ? -(i + 1) : i;
        event.title = std::string(payees[i % 7]) + " " + std::to_string(i);
        event.cardType = i < repeating ? "manual" : "utility_bill";
        event.cents = 1000 + i * 7;
        // Due dates run from 30 days before today to 89 days after it and then start over: i = 0
        // gives -30, i = 119 gives +89, i = 120 gives -30 again.
        event.dueDate = today.addDays(i % 120 - 30).toString(Qt::ISODate).toStdString();
        if (i < repeating) event.recurrence = EventRecurrence{RecurrenceRule::monthly, 1, std::nullopt};
        if (i % 11 == 0) event.state = EventState(EventStatus::completed);
        made.push_back(std::move(event));
    }
    return made;
}

} // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin while QApplication is constructed, so the variable has to be
    // set before that line.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppAppearances::apply(AppAppearance::light);
    HomeCurrency::setCachedCode(std::string("USD"));
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const int runs = quick ? 3 : 25;
    const QDate today = QDate::currentDate();
    // One instant serves every filter, grouping and show call of the list, so the timed path and
    // its reference judge the events against the same time.
    const QDateTime now = QDateTime::currentDateTime();

    const std::vector<CalendarEvent> all = events(2000, 200, today);
    CalendarEventList list;
    list.resize(900, 700);
    list.show({all, {}, std::nullopt, std::nullopt}, now);
    // A first paint outside the timing, so that one-time work such as loading fonts doesn't land
    // in the first sample.
    paint(list);
    // The search grows letter by letter to "City P", goes back to "Cit" and later turns to another
    // word, so the samples mix narrowing and widening results.
    const QStringList keys = {"C", "Ci", "Cit", "City", "City ", "City P", "Cit", "", "Blue", ""};
    std::vector<double> typed, filtered;
    volatile std::size_t sink = 0; // keeps the reference's result alive
    for (int run = 0; run < runs; ++run) {
        for (const QString& key : keys) {
            CalendarEventFilter filter;
            filter.search = key;
            auto start = Clock::now();
            // The keystroke sample includes this filter call, and the reference below repeats it,
            // so the ratio shows what showing and painting add to the bare arithmetic.
            const auto visible = filter.apply(all, now);
            list.show({visible, {}, std::nullopt, std::nullopt}, now);
            paint(list);
            typed.push_back(msSince(start));
            start = Clock::now();
            const auto alone = filter.apply(all, now);
            const auto groups = eventsByGroup(alone, now);
            filtered.push_back(msSince(start));
            sink += groups.size();
        }
    }
    const double keystroke = median(typed), reference = median(filtered);
    std::printf("search keystroke to repainted list, 2,000 events (200 repeating): %.2f ms; filter and sections "
                "alone: %.2f ms; ratio %.1f\n",
                keystroke, reference, reference > 0 ? keystroke / reference : 0);

    // 300 entries over one month's days.
    std::vector<CalendarEvent> month;
    const QDate first(today.year(), today.month(), 1);
    for (int i = 0; i < 300; ++i) {
        CalendarEvent event;
        event.id = i;
        event.title = "Entry " + std::to_string(i);
        event.cardType = "invoice";
        // The index wraps over the month's length to spread the entries evenly: a 30-day month
        // gets 10 a day, a 31-day month 10 on each of the first 21 days and 9 on the other 10.
        event.dueDate = first.addDays(i % first.daysInMonth()).toString(Qt::ISODate).toStdString();
        month.push_back(std::move(event));
    }
    CalendarMonthGrid grid;
    grid.resize(1000, 700);
    grid.setEntries(month, {});
    paint(*grid.grid());
    QStandardItemModel cells(6, 7);
    const auto byDay = entriesByDay(gridEntries(month, {}, now));
    const auto days = monthDays(first, QLocale().firstDayOfWeek());
    for (std::size_t i = 0; i < days.size(); ++i) {
        QStringList titles{QString::number(days[i].day())};
        // The map is keyed by ISO date text, so the day has to be formatted the same way to be
        // found. A day without entries keeps just its number.
        const auto found = byDay.find(days[i].toString(Qt::ISODate));
        if (found != byDay.end())
            for (const GridEntry& entry : found->second) titles << entry.title;
        // Row and column come from the running index, so i = 9 lands in row 1, column 2. The model
        // takes ownership of the item.
        cells.setItem(static_cast<int>(i / 7), static_cast<int>(i % 7), new QStandardItem(titles.join('\n')));
    }
    QTableView table;
    // The view doesn't own its model; `cells` is declared earlier and so outlives the table.
    table.setModel(&cells);
    table.resize(1000, 700);
    // Stretching both headers fits all 42 cells into the same 1000 by 700 as the grid's window, so
    // no cell is scrolled out of view and left unpainted.
    table.horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table.verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    paint(table);
    std::vector<double> gridTimes, tableTimes;
    // Four times the list's runs, 100 or 12 with --quick, as each run adds just one sample per
    // side.
    for (int run = 0; run < runs * 4; ++run) {
        auto start = Clock::now();
        // Setting the entries again makes the grid work them out inside the timing, while the
        // table's texts were prepared beforehand and its side is painting alone.
        grid.setEntries(month, {});
        paint(*grid.grid());
        gridTimes.push_back(msSince(start));
        start = Clock::now();
        table.viewport()->update();
        paint(table);
        tableTimes.push_back(msSince(start));
    }
    const double gridMs = median(gridTimes), tableMs = median(tableTimes);
    std::printf("a month of 300 entries, worked out and painted by the grid: %.2f ms; QTableView of the same cells "
                "and titles painted: %.2f ms; ratio %.1f\n",
                gridMs, tableMs, tableMs > 0 ? gridMs / tableMs : 0);
    return 0;
}
