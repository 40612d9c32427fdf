// The calendar at size: bench_calendar fills a library with 5,000 documents, 500 of them bills,
// and times the fetch with payments applied against one derivation alone, first with no payment
// to match and then with bank lines paying half the bills (a marking pass and the derivation
// after it); a scheduling plan of 10,000 events and todos against building its reminder list
// alone; and exporting 5,000 events against writing the same bytes with QSaveFile.
#include "bench/BenchLibrary.h"
#include "bench/BenchMedian.h"

#include "appcore/AppTasks.h"
#include "reminders/CalendarReminderPresenter.h"
#include "reminders/DesktopNotifications.h"

#include <base/HomeCurrency.h>
#include <calendar/CalendarDerivation.h>
#include <calendar/CalendarFetch.h>
#include <calendar/CalendarReminderList.h>
#include <calendar/ICalendarExport.h>
#include <store/books/BookStore.h>
#include <store/chunks/ChunkStore.h>
#include <store/documents/DocumentStore.h>
#include <store/money/MoneyStore.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QSaveFile>
#include <QTemporaryDir>
#include <cstdio>
#include <iostream>

namespace {

using namespace qor;
using Clock = std::chrono::steady_clock;

constexpr int runs = 5;
constexpr int documents = 5000;
// The bills are the documents numbered 0 to 499; fill and payHalf both rely on that.
constexpr int bills = 500;

// A valid date for any i from 0 up, as the day never passes 28. Month and day both move with i, so
// i + 10 is not ten days later: day(0) is 2026-01-01 and day(10) is 2026-11-11. Dates repeat after
// 84.
std::string day(int i) {
    char text[16];
    std::snprintf(text, sizeof text, "2026-%02d-%02d", i % 12 + 1, i % 28 + 1);
    return text;
}

std::string payee(int i) { return "Stadtwerke " + std::to_string(i) + " M\u00fcnchen"; }

void fill(ImportStore& store) {
    static const char* others[] = {"receipt", "letter", "insurance", "medical", "card_statement"};
    for (int d = 0; d < documents; ++d) {
        DocumentCard card;
        card.currency = "USD";
        card.date = day(d);
        if (d < bills) {
            card.type = "utility_bill";
            card.issuer = payee(d);
            // The amount differs for each bill, from 2000 to 8487 cents. payHalf repeats this
            // formula, so the two must change together.
            card.totalCents = 2000 + d * 13;
            card.dueDate = day(d + 10);
            // The bill also carries one transaction of its own, with the card's date, issuer and
            // total.
            CardTransaction own;
            own.date = card.date;
            own.merchant = card.issuer;
            own.cents = *card.totalCents;
            own.kind = CardTransaction::Kind::bill;
            card.transactions = {own};
        } else {
            card.type = others[d % 5];
            card.issuer = "Absender " + std::to_string(d % 700);
            card.totalCents = 500 + d % 9000;
            // Every third document has a due date and every seventh an expiry, so multiples of 21,
            // such as 504, have both.
            if (d % 3 == 0) card.dueDate = day(d + 5);
            if (d % 7 == 0) {
                card.expiresAt = day(d + 40);
                card.expiresKind = "warranty";
            }
        }
        saveReadDocument(store, "Dokument " + std::to_string(d) + ".pdf", card);
    }
}

// Adds a bank line for each even bill, 250 in all, with the bill's payee and its amount negated.
// Bill 0 has 2000 cents due on 2026-11-11 and gets a line of -2000 on 2026-10-10.
void payHalf(ImportStore& store) {
    for (int b = 0; b < bills; b += 2)
        store.database().withConnection([&](const SQLConnection& c) {
            c.execute("INSERT INTO bank_imports (account_id, date, description, cents, occurrence, imported_at)\n"
                      "VALUES (1, ?1, ?2, ?3, ?4, 0)",
                      {day(b + 9), payee(b), -(2000 + b * 13), b});
        });
}

// The median time of the runs, so a single slow run doesn't move the result much. before runs
// ahead of each run and outside the clock, for work that has to be set back first.
template <class Work>
double timed(Work&& work, const std::function<void()>& before = {}) {
    std::vector<double> values;
    for (int r = 0; r < runs; ++r) {
        if (before) before();
        const auto start = Clock::now();
        work();
        values.push_back(millisecondsSince(start));
    }
    return median(values);
}

// Prints ms as a multiple of reference: 30 ms against 20 ms shows as 1.50x.
void report(const char* what, double ms, double reference, const char* against) {
    std::printf("%-46s %9.1f ms  %5.2fx %s (%.1f ms)\n", what, ms, ms / reference, against, reference);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Line buffering makes each result appear as soon as it is measured, also when the output goes
    // to a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Set before the library is filled, so that local times come out in the same zone on any
    // machine; tzset makes the C library take up the change.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    HomeCurrency::setCachedCode("USD");
    BenchLibrary library("calendar");
    ImportStore& store = *library.store;
    fill(store);

    // The reference for both fetch reports below.
    const double derive = timed([&] { CalendarModel::deriveEvents(store, false); });
    const double fetch = timed([&] { CalendarModel::fetchEvents(store); });
    report("fetch, 5,000 documents, nothing to match", fetch, derive, "one derivation");
    // Has to come after the fetch above, which is measured while there are no bank lines to match.
    payHalf(store);
    // Each run starts from the unpaid bills, so each run marks the 250 bills again.
    const double marking = timed([&] { CalendarModel::fetchEvents(store); },
                                 [&] {
                                     store.database().withConnection(
                                         [](const SQLConnection& c) { c.execute("DELETE FROM event_states"); });
                                 });
    report("fetch marking 250 bills paid by bank lines", marking, derive, "one derivation");
    // Worked out, not measured: one plain fetch and eleven marking ones. With 10 ms and 25 ms it
    // would be 285 ms.
    std::printf("%-46s %9.1f ms  (12 passes of derivation and matching at most)\n", "bound of a fetch of 12 passes",
                fetch + 11 * marking);

    // 6,000 events (the library's, repeated) and 4,000 todos.
    std::vector<CalendarEvent> events = CalendarModel::fetchEvents(store);
    // Kept before the list grows, so the copies cycle through the fetched events alone. It must
    // not be 0, as the loop divides by it.
    const std::size_t fetched = events.size();
    events.reserve(6000);
    for (std::size_t i = fetched; i < 6000; ++i) events.push_back(events[i % fetched]);
    std::vector<Todo> todos;
    for (int i = 0; i < 4000; ++i)
        todos.push_back(
            {i + 1, std::nullopt, "Aufgabe " + std::to_string(i), "", Todo::Priority::p3, day(i), std::nullopt, 0});
    const auto now = CalendarClock::time_point(*dayDate("2026-01-01"));
    const double list =
        timed([&] { CalendarReminderList::reminders(events, todos, now, CalendarReminderList::pendingLimit, {}, 3); });
    // Made before the clock starts, so the time measured is that of plan() and not of setting
    // these up.
    DesktopNotifications notifications(QDBusConnection::sessionBus());
    CalendarReminderPresenter presenter(AppTasks::shared(), notifications);
    const double plan = timed([&] { presenter.plan(events, todos); });
    report("scheduling plan of 10,000 events and todos", plan, list, "its reminder list alone");

    // Needs at least 5,000 events, which the filling up to 6,000 above ensures.
    std::vector<CalendarEvent> exported(events.begin(), events.begin() + 5000);
    QTemporaryDir folder;
    const QString path = folder.filePath("calendar.ics");
    // QSaveFile writes to a temporary file and puts it in place of the target on commit, so each
    // run replaces the file of the one before.
    const auto write = [&](const std::string& bytes) {
        QSaveFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes.data(), qint64(bytes.size()));
        file.commit();
    };
    // Built once outside the clock, so save holds the writing alone; the export timed next builds
    // the text again in each run.
    const std::string bytes = icsCalendarText(exported, {}, CalendarClock::now(), "Quorrel");
    const double save = timed([&] { write(bytes); });
    const double exportMs = timed([&] { write(icsCalendarText(exported, {}, CalendarClock::now(), "Quorrel")); });
    report("export of 5,000 events", exportMs, save, "QSaveFile of the same bytes");
    std::printf("(%zu bytes)\n", bytes.size());
    return 0;
}
