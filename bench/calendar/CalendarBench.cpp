// The calendar at size: bench_calendar fills a library with 5,000 documents, 500 of them bills,
// and times the fetch with payments applied against one derivation alone, first with no payment
// to match, then with bank lines paying half the bills (a marking pass and the derivation
// after it), then with repeating bills on autopay that take all twelve passes; a scheduling plan
// of 10,000 events and todos against building its reminder list alone; and exporting 5,000 events
// against writing the same bytes with QSaveFile. Each is measured in turns with its reference.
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
#include <store/chunks/ChunkStore.h>
#include <store/documents/DocumentStore.h>
#include <store/money/DueEventStore.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QSaveFile>
#include <QTemporaryDir>
#include <cstdio>
#include <iostream>
#include <map>

namespace {

using namespace qor;
using Clock = std::chrono::steady_clock;

constexpr int runs = 7;
constexpr int documents = 5000;
constexpr int bills = 500;

std::string day(int i) {
    char text[16];
    std::snprintf(text, sizeof text, "2026-%02d-%02d", i % 12 + 1, i % 28 + 1);
    return text;
}

std::string payee(int i) { return "Stadtwerke " + std::to_string(i) + " M\u00fcnchen"; }

std::vector<std::int64_t> fill(ImportStore& store) {
    std::vector<std::int64_t> billIds;
    static const DocumentKind others[] = {DocumentKind::receipt, DocumentKind::letter, DocumentKind::insurance,
                                          DocumentKind::medical, DocumentKind::cardStatement};
    for (int d = 0; d < documents; ++d) {
        DocumentCard card;
        card.currency = "USD";
        card.date = CardDay::fromText(day(d));
        if (d < bills) {
            card.type = DocumentKind::utilityBill;
            card.issuer = payee(d);
            card.totalCents = 2000 + d * 13;
            card.dueDate = CardDay::fromText(day(d + 10));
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
            if (d % 3 == 0) card.dueDate = CardDay::fromText(day(d + 5));
            if (d % 7 == 0) {
                card.expiresAt = CardDay::fromText(day(d + 40));
                card.expiresKind = "warranty";
            }
        }
        const std::int64_t id = saveReadDocument(store, "Dokument " + std::to_string(d) + ".pdf", card);
        if (d < bills) billIds.push_back(id);
    }
    return billIds;
}

void payHalf(ImportStore& store) {
    for (int b = 0; b < bills; b += 2)
        store.database().withConnection([&](const SQLConnection& c) {
            c.execute("INSERT INTO bank_imports (account_id, date, description, cents, occurrence, imported_at)\n"
                      "VALUES (1, ?1, ?2, ?3, ?4, 0)",
                      {day(b + 9), payee(b), -(2000 + b * 13), b});
        });
}

// Every tenth bill repeats monthly and is paid by autopay on its due day for thirteen months, so
// each of a fetch's passes pays one more month and hands the next to the following pass.
constexpr int repeating = bills / 10;

std::string dueMonth(int b, int months) {
    const std::string due = day(b + 10);
    const int month = std::stoi(due.substr(5, 2)) - 1 + months;
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%s", 2026 + month / 12, month % 12 + 1, due.substr(8, 2).c_str());
    return text;
}

void repeatMonthly(ImportStore& store, const std::vector<std::int64_t>& billIds) {
    for (int r = 0; r < repeating; ++r) {
        const int b = r * 10;
        EventState rule(EventStatus::pending);
        rule.recurrence = EventRecurrence{RecurrenceRule::monthly, 1, std::nullopt};
        store.dueEvents().writeEventState(rule, {billIds[b], day(b + 10)});
    }
}

void payMonthly(ImportStore& store) {
    for (int r = 0; r < repeating; ++r) {
        const int b = r * 10;
        for (int m = 0; m < 13; ++m)
            store.database().withConnection([&](const SQLConnection& c) {
                c.execute("INSERT INTO bank_imports (account_id, date, description, cents, occurrence, imported_at)\n"
                          "VALUES (1, ?1, ?2, ?3, ?4, 0)",
                          {dueMonth(b, m), payee(b) + " AUTOPAY", -(2000 + b * 13), 10000 + r * 13 + m});
            });
    }
}

// One run of the work (after its set-up, untimed), in milliseconds.
double timedOnce(const std::function<void()>& work, const std::function<void()>& before = {}) {
    if (before) before();
    const auto start = Clock::now();
    work();
    return millisecondsSince(start);
}

// The work and its reference in turns, each after the same set-up, so that a change of load falls
// on both; the medians and the largest ratio of one turn.
struct Turns {
    double work = 0, reference = 0, worst = 0;
};

Turns inTurns(const std::function<void()>& work, const std::function<void()>& reference,
              const std::function<void()>& before = {}) {
    std::vector<double> works, references;
    double worst = 0;
    for (int r = 0; r < runs; ++r) {
        references.push_back(timedOnce(reference, before));
        works.push_back(timedOnce(work, before));
        worst = std::max(worst, works.back() / references.back());
    }
    return {median(works), median(references), worst};
}

void report(const char* what, const Turns& turns, const char* against) {
    std::printf("%-46s %9.1f ms  %5.2fx %s (%.1f ms), worst turn %.2fx\n", what, turns.work,
                turns.work / turns.reference, against, turns.reference, turns.worst);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    HomeCurrency::setCachedCode("USD");
    BenchLibrary library("calendar");
    ImportStore& store = *library.store;
    const std::vector<std::int64_t> billIds = fill(store);

    const auto derive = [&] { CalendarModel::deriveEvents(store, false); };
    const auto fetch = [&] { CalendarModel::fetchEvents(store); };
    report("fetch, 5,000 documents, nothing to match", inTurns(fetch, derive), "one derivation");
    payHalf(store);
    // Each run starts from the unpaid bills, so each run marks the 250 bills again.
    const auto noStates = [&] {
        store.database().withConnection([](const SQLConnection& c) { c.execute("DELETE FROM event_states"); });
    };
    report("fetch marking 250 bills paid by bank lines", inTurns(fetch, derive, noStates), "one derivation");
    payMonthly(store);
    const auto unpaid = [&] {
        noStates();
        repeatMonthly(store, billIds);
    };
    unpaid();
    CalendarModel::fetchEvents(store);
    int paid = 0;
    std::map<std::int64_t, int> paidPerBill;
    for (const auto& [key, state] : store.dueEvents().eventStates())
        if (state.paidBy) {
            ++paid;
            ++paidPerBill[key.documentID];
        }
    int passes = 0;
    for (const auto& entry : paidPerBill) passes = std::max(passes, entry.second);
    // The derivation reads the same unpaid states as the fetch's first pass.
    const Turns twelve = inTurns(fetch, derive, unpaid);
    std::printf("(one fetch marks %d occurrences paid; the most months of one repeating bill: %d)\n", paid, passes);
    report("fetch of 12 passes, repeating bills on autopay", twelve, "one derivation");

    // 6,000 events (the library's, repeated) and 4,000 todos.
    std::vector<CalendarEvent> events = CalendarModel::fetchEvents(store);
    const std::size_t fetched = events.size();
    events.reserve(6000);
    for (std::size_t i = fetched; i < 6000; ++i) events.push_back(events[i % fetched]);
    std::vector<Todo> todos;
    for (int i = 0; i < 4000; ++i)
        todos.push_back(
            {i + 1, std::nullopt, "Aufgabe " + std::to_string(i), "", Todo::Priority::p3, day(i), std::nullopt, 0});
    const auto now = CalendarClock::time_point(*dayDate("2026-01-01"));
    DesktopNotifications notifications(QDBusConnection::sessionBus());
    CalendarReminderPresenter presenter(AppTasks::shared(), notifications);
    report("scheduling plan of 10,000 events and todos",
           inTurns(
               [&] { presenter.plan(events, todos); },
               [&] { CalendarReminderList::reminders(events, todos, now, CalendarReminderList::pendingLimit, {}, 3); }),
           "its reminder list alone");

    std::vector<CalendarEvent> exported(events.begin(), events.begin() + 5000);
    QTemporaryDir folder;
    const QString path = folder.filePath("calendar.ics");
    const auto write = [&](const std::string& bytes) {
        QSaveFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes.data(), qint64(bytes.size()));
        file.commit();
    };
    const std::string bytes = icsCalendarText(exported, {}, CalendarClock::now(), "Quorrel");
    report(
        "export of 5,000 events",
        inTurns([&] { write(icsCalendarText(exported, {}, CalendarClock::now(), "Quorrel")); }, [&] { write(bytes); }),
        "QSaveFile of the same bytes");
    std::printf("(%zu bytes)\n", bytes.size());
    return 0;
}
