// The calendar page's drawing against its own arithmetic, offscreen:
//   - a search keystroke to the repainted events list over 2,000 events of which 200 repeat,
//     against the filter and the grouping into sections alone on the same events;
//   - a month of 300 entries drawn by the month grid, against a QTableView of the same 42 cells
//     and titles;
//   - over a real library of 400 bills, twenty commits at once to the page's updated events,
//     against one reload of the page's todos and events started by hand.
// Each figure is the median of its runs. bench_calendar_page [--quick]

#include "appcore/AppTasks.h"
#include "appcore/LibraryChanges.h"
#include "appearance/AppStyle.h"
#include "bench/BenchLibrary.h"
#include "bench/BenchMedian.h"
#include "calendarpage/CalendarEventList.h"
#include "calendarpage/CalendarMonthGrid.h"
#include "calendarpage/CalendarPage.h"
#include "calendarpage/CalendarPageModel.h"

#include <base/HomeCurrency.h>
#include <store/records/ManualEventStore.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>

#include <chrono>
#include <functional>
#include <cstdio>
#include <cstring>

using namespace qor;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Renders straight into an image, so the drawing is done when the call returns, with no event loop
// needed. A new image is allocated on each call, which adds the same kind of cost to both sides of
// a comparison.
void paint(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    widget.render(&image);
}

// The first repeating events are manual, monthly and have negative ids, starting at -1 because 0
// has no negative; the others use their index. With 2000 and 200 the ids are -1 to -200 and 200 to
// 1999, so they don't collide. Due dates cycle from 30 days before today to 89 days after it, and
// each eleventh event is completed.
std::vector<CalendarEvent> events(int count, int repeating, const QDate& today) {
    static const char* payees[] = {"City Power",   "Blue Water Works", "Northwind Broadband", "Stadtwerke München",
                                   "Café Lumière", "Harbor Insurance", "Oak Street Rent"};
    std::vector<CalendarEvent> made;
    for (int i = 0; i < count; ++i) {
        CalendarEvent event;
        event.id = i < repeating ? -(i + 1) : i;
        event.title = std::string(payees[i % 7]) + " " + std::to_string(i);
        event.cardType = i < repeating ? "manual" : "utility_bill";
        event.cents = 1000 + i * 7;
        event.dueDate = today.addDays(i % 120 - 30).toString(Qt::ISODate).toStdString();
        if (i < repeating) event.recurrence = EventRecurrence{RecurrenceRule::monthly, 1, std::nullopt};
        if (i % 11 == 0) event.state = EventState(EventStatus::completed);
        made.push_back(std::move(event));
    }
    return made;
}

// Runs the event loop until done holds; false after a minute.
bool until(const std::function<bool()>& done) {
    const auto start = Clock::now();
    // The condition is tested before any event is handled, so one that already holds returns at
    // once. processEvents comes back as soon as nothing is pending, so this loop spins instead of
    // sleeping and notices a change quickly. A single handler that runs long can stretch the wait
    // past the minute.
    while (!done()) {
        if (Clock::now() - start > std::chrono::minutes(1)) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void libraryChanges(int runs, const QDate& today) {
    BenchLibrary library("calendar-page");
    for (int i = 0; i < 400; ++i) {
        DocumentCard card;
        card.type = DocumentKind::utilityBill;
        card.issuer = "Stadtwerke " + std::to_string(i % 40);
        card.totalCents = 4200 + i;
        card.dueDate = CardDay::fromText(today.addDays(i % 90 - 20).toString(Qt::ISODate).toStdString());
        saveReadDocument(*library.store, "bill-" + std::to_string(i) + ".pdf", card);
    }
    // Ownership moves out of the library here, leaving library.store empty; from now on the store
    // is reached through this pointer.
    std::shared_ptr<ImportStore> store(library.store.release());
    AppTasks::shared().openLibrary(store);
    LibraryChanges::shared().follow(*store);
    std::vector<double> burst, single;
    int loads = 0, bursts = 0;
    {
        // The page lives in its own block so that it is gone before the store stops being followed
        // and the library work is finished. The connection below writes to loads by reference,
        // which is fine because loads outlives the page's model.
        CalendarPage page(AppTasks::shared(), [](std::int64_t) {});
        page.resize(1200, 800);
        page.show();
        CalendarPageModel& model = *page.model();
        QObject::connect(&model, &CalendarPageModel::eventsChanged, [&] { ++loads; });
        // Gives 0 while the events are not loaded, so a wait for a higher count can't be met in
        // the middle of a reload.
        const auto count = [&] { return model.events().loaded() ? model.events().value.size() : std::size_t(0); };
        if (!until([&] { return count() > 0; })) std::printf("the page never loaded\n");
        // Goes round runs + 1 times, as round 0 is thrown away: 15 runs mean 16 rounds and 320
        // added events.
        for (int run = 0; run <= runs; ++run) {
            // Taken anew in each round, since the events of earlier rounds stay in the library.
            const std::size_t before = count();
            const int loadsBefore = loads;
            // The commits are made first; the figure starts when the last of them is in.
            for (int i = 0; i < 20; ++i) {
                ManualEvent event;
                event.title = "Abschlag " + std::to_string(run) + "-" + std::to_string(i);
                event.dueDate = today.addDays(i).toString(Qt::ISODate).toStdString();
                store->manualEvents().addManualEvent(event);
            }
            auto start = Clock::now();
            // Each commit adds one event that doesn't repeat, so the page has caught up at exactly
            // 20 more. A wait that runs out would show as a figure of about 60,000 ms.
            until([&] { return count() == before + 20; });
            const double heard = msSince(start);
            // Handles what the burst left queued, so that it isn't charged to the reload timed
            // next.
            QCoreApplication::processEvents();
            start = Clock::now();
            // The wait below needs a signal later than this count. The loaded state alone wouldn't
            // do, as it may still hold from the burst.
            const int loadsNow = loads;
            // The page's own reload: its todos, then its events.
            model.loadTodos();
            model.load();
            until([&] { return loads > loadsNow && model.events().loaded(); });
            const double reloaded = msSince(start);
            if (run == 0) continue; // warms the caches for both
            burst.push_back(heard);
            single.push_back(reloaded);
            // Skipped for round 0 like the two figures, so dividing by runs gives the true mean:
            // 30 signals over 15 runs print as 2.0.
            bursts += loadsNow - loadsBefore;
        }
    }
    LibraryChanges::shared().stopFollowing(*store);
    AppTasks::shared().finishLibraryWork();
    std::printf("400 bills: twenty commits at once, from the last to the updated events %.2f ms (%.1f loads a burst); "
                "one reload of "
                "todos and events %.2f ms; ratio %.2f\n",
                median(burst), runs > 0 ? double(bursts) / runs : 0, median(single),
                median(single) > 0 ? median(burst) / median(single) : 0);
}

} // namespace

int main(int argc, char** argv) {
    // Has to come before the QApplication, which picks its platform plugin when it is constructed.
    // It also replaces a value set by the caller.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppAppearances::apply(AppAppearance::light);
    HomeCurrency::setCachedCode(std::string("USD"));
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const int runs = quick ? 3 : 25;
    const QDate today = QDate::currentDate();
    // Read once, so that each run filters and groups against the same moment.
    const QDateTime now = QDateTime::currentDateTime();

    const std::vector<CalendarEvent> all = events(2000, 200, today);
    CalendarEventList list;
    list.resize(900, 700);
    // This first showing and painting stay outside the figures.
    list.show({all, {}, std::nullopt, std::nullopt}, now);
    paint(list);
    // The search text grows letter by letter, shrinks again and changes to another word, so the
    // list both narrows and widens. Ten keys over 25 runs give 250 samples, or 30 with --quick.
    const QStringList keys = {"C", "Ci", "Cit", "City", "City ", "City P", "Cit", "", "Blue", ""};
    std::vector<double> typed, filtered;
    volatile std::size_t sink = 0; // keeps the reference's result alive
    for (int run = 0; run < runs; ++run) {
        for (const QString& key : keys) {
            CalendarEventFilter filter;
            filter.search = key;
            auto start = Clock::now();
            // The filter runs on both sides, so the ratio shows what showing and painting the list
            // add to the arithmetic.
            const auto visible = filter.apply(all, now);
            list.show({visible, {}, std::nullopt, std::nullopt}, now);
            paint(list);
            typed.push_back(msSince(start));
            start = Clock::now();
            // Filtered again rather than reusing visible, so that the reference pays for its own
            // filter.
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
        // Spreads the entries evenly: ten a day in a month of 30 days; in one of 31, ten on the
        // first 21 days and nine on the rest.
        event.dueDate = first.addDays(i % first.daysInMonth()).toString(Qt::ISODate).toStdString();
        month.push_back(std::move(event));
    }
    CalendarMonthGrid grid;
    grid.resize(1000, 700);
    grid.setEntries(month, {});
    paint(*grid.grid());
    QStandardItemModel cells(6, 7);
    // Uses the same entries as the grid, keyed by ISO date, which is why the days below are looked
    // up in that format.
    const auto byDay = entriesByDay(gridEntries(month, {}, now));
    const auto days = monthDays(first, QLocale().firstDayOfWeek());
    for (std::size_t i = 0; i < days.size(); ++i) {
        QStringList titles{QString::number(days[i].day())};
        const auto found = byDay.find(days[i].toString(Qt::ISODate));
        if (found != byDay.end())
            for (const GridEntry& entry : found->second) titles << entry.title;
        // Fills the table row by row, so index 9 lands in row 1, column 2. The model takes
        // ownership of the item.
        cells.setItem(static_cast<int>(i / 7), static_cast<int>(i % 7), new QStandardItem(titles.join('\n')));
    }
    QTableView table;
    // The view doesn't own its model; cells is declared before table and therefore outlives it.
    table.setModel(&cells);
    table.resize(1000, 700);
    // Stretching both headers fits all 42 cells into the table's area, so each of them is painted.
    table.horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table.verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    paint(table);
    std::vector<double> gridTimes, tableTimes;
    for (int run = 0; run < runs * 4; ++run) {
        auto start = Clock::now();
        // The grid's figure includes working out the entries again, while the table's model was
        // filled beforehand and its figure covers painting alone.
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
    libraryChanges(quick ? 3 : 15, today);
    return 0;
}
