// Home and feedback at size: bench_home fills a library with 10,000 documents and 50,000 bank
// lines and times the home data load against the same store reads alone, with the largest gap of
// an event loop running beside the load; then writes a journal of 100,000 entries of the last
// hour with the journal's own tool and times reading the application's error lines from it
// against journalctl over the same file.
#include "bench/BenchLibrary.h"
#include "bench/BenchMedian.h"

#include "feedback/FeedbackContext.h"
#include "home/AuditHomeData.h"

#include <base/HomeCurrency.h>
#include <calendar/CalendarFetch.h>
#include <ledger/LedgerTransaction.h>
#include <store/cards/CardStore.h>
#include <store/chunks/ChunkStore.h>
#include <store/documents/DocumentStore.h>
#include <store/money/MoneyStore.h>
#include <store/records/RecordStore.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <iostream>
#include <thread>

namespace {

using namespace qor;
using Clock = std::chrono::steady_clock;

// With five runs the median is the third value in order, so a single slow first run doesn't shift
// the figure.
constexpr int runs = 5;
constexpr int documents = 10000;
constexpr int bankLines = 50000;
constexpr int journalEntries = 100000;

// Turns an index into an ISO date of 2026. The day stops at 28, so it exists in every month: 0
// gives 2026-01-01 and 13 gives 2026-02-14. Month and day wrap separately, so the dates repeat
// after 84 steps.
std::string day(int i) {
    char text[16];
    std::snprintf(text, sizeof text, "2026-%02d-%02d", i % 12 + 1, i % 28 + 1);
    return text;
}

// Documents and to-dos go in through the store's own calls, the bank lines as plain SQL. All
// values follow from the indexes, so each run of the bench fills the library alike.
void fill(ImportStore& store) {
    static const char* types[] = {"receipt", "utility_bill", "letter", "insurance", "card_statement"};
    for (int d = 0; d < documents; ++d) {
        DocumentCard card;
        // The same currency that home() sets as the home currency; change the two together.
        card.currency = "EUR";
        card.date = day(d);
        card.type = types[d % 5];
        card.issuer = "Absender " + std::to_string(d % 700) + " Gr\u00fcn";
        card.totalCents = 500 + d % 9000;
        if (d % 3 == 0) card.dueDate = day(d + 5);
        const std::string name = "Beleg " + std::to_string(d) + ".pdf";
        // The first argument is the name padded with "e" to 64 characters: "Beleg 0.pdf" has 11,
        // so 53 are added. The number in the name keeps it different for each document.
        store.documents().addDocument(name + std::string(64 - name.size() % 64, 'e'), name, 1000, "reading", "bench",
                                      {});
        // The new document's id is read back as the highest in the table, which holds because
        // nothing else adds documents while the library is being filled. The row just added also
        // means that max(id) is not null.
        const std::int64_t id = store.database().withConnection(
            [](const SQLConnection& c) { return *c.query("SELECT max(id) FROM documents")[0][0].intValue(); });
        store.documents().savePage(id, 0, "page one", std::nullopt, std::nullopt, "vision", std::nullopt, 0,
                                   std::nullopt);
        store.documents().setPageCount(1, id);
        store.chunks().saveIndex(card, {}, {}, std::nullopt, id, 1.0);
        store.documents().finishDocument(id);
    }
    store.database().withConnection([](const SQLConnection& c) {
        // One transaction around all 50,000 inserts; without it each would commit on its own and
        // the filling would take far longer. BEGIN, the inserts and COMMIT have to share this one
        // connection.
        c.execute("BEGIN");
        // Amounts are all negative, from -100 to -7099 cents, and the occurrence is the index
        // itself, so no two lines share one.
        for (int i = 0; i < bankLines; ++i)
            c.execute("INSERT INTO bank_imports (account_id, date, description, cents, occurrence, imported_at)\n"
                      "VALUES (14, ?1, ?2, ?3, ?4, 0)",
                      {day(i), "Kartenzahlung H\u00e4ndler " + std::to_string(i % 900), std::int64_t(-(100 + i % 7000)),
                       std::int64_t(i)});
        c.execute("COMMIT");
    });
    for (int t = 0; t < 200; ++t)
        store.records().addTodo("Aufgabe " + std::to_string(t), std::nullopt, Todo::Priority::p3, day(t), "");
}

// The reference for the home load: the reads run one after another on the calling thread and their
// results are dropped.
void storeReads(ImportStore& store, CalendarClock::time_point now) {
    CalendarModel::dueEvents(store, now);
    loadLedgerTransactions(store, true);
    store.money().dismissedAnomalyKeys();
    store.cards().entityResolver();
    store.documents().libraryRows("");
    store.records().todos();
}

template <class Work>
double timed(Work work) {
    std::vector<double> values;
    for (int r = 0; r < runs; ++r) {
        const auto start = Clock::now();
        work();
        values.push_back(millisecondsSince(start));
    }
    return median(values);
}

// The largest gap between ticks of a 5 ms timer while work runs on another thread.
double loopGapDuring(const std::function<void()>& work) {
    // Written by the worker and read by the timer on the event loop's thread, hence atomic.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, widest = 0;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 at = clock.elapsed();
        // Ticks at 5, 10 and 48 ms give gaps of 5, 5 and 38, so 38 is kept. A result near 5 means
        // the loop was never held up.
        widest = std::max(widest, at - last);
        last = at;
        // The flag is checked on a tick, after that tick's gap has been counted. Work that ends
        // before exec() starts still stops the loop, as the flag stays set.
        if (done) QCoreApplication::quit();
    });
    tick.start();
    QCoreApplication::exec();
    // The worker uses `done` and `work` by reference, and destroying a thread that is still
    // joinable ends the program, so it is joined before returning.
    worker.join();
    return static_cast<double>(widest);
}

void home() {
    BenchLibrary library("home");
    HomeCurrency::setCachedCode("EUR");
    fill(*library.store);
    // Taken once, so the reads and the loads work from the same moment.
    const auto now = CalendarClock::now();
    const double reads = timed([&] { storeReads(*library.store, now); });
    std::int64_t anomalies = 0;
    const double load = timed([&] { anomalies = AuditHomeData::load(*library.store, now).anomalies; });
    // One more load, outside the median, this time on a worker thread while this thread does
    // nothing but run the event loop.
    const double gap = loopGapDuring([&] { AuditHomeData::load(*library.store, now); });
    std::cout << "home data load, " << documents << " documents and " << bankLines << " bank lines: " << load
              << " ms; the store reads alone " << reads << " ms; ratio " << load / reads << "; " << anomalies
              << " anomalies; largest event-loop gap while loading " << gap << " ms\n";
}

void journal() {
    const QString tool = QStringLiteral("/usr/lib/systemd/systemd-journal-remote");
    // Without the tool this part is skipped with a message, and the home figures are already
    // printed.
    if (!QFile::exists(tool)) {
        std::cout << "journal: systemd-journal-remote is not installed\n";
        return;
    }
    QTemporaryDir dir;
    const QDateTime now = QDateTime::currentDateTime();
    // Journal timestamps count microseconds, hence the factor of 1000. Starting 3,500 seconds back
    // puts the first entry inside the hour that journalctl is asked for, with 100 seconds left for
    // the import and the timed runs.
    const qint64 start = now.addSecs(-3500).toMSecsSinceEpoch() * 1000;
    QFile input(dir.filePath(QStringLiteral("in.export")));
    if (!input.open(QIODevice::WriteOnly)) return;
    for (int i = 0; i < journalEntries; ++i) {
        // One entry in ten gets priority 3, which is journalctl's "err"; the others get 6,
        // informational, and are there to be filtered out.
        const bool error = i % 10 == 0;
        QByteArray entry;
        entry += "__REALTIME_TIMESTAMP=" + QByteArray::number(start + i * 30000) + '\n';
        entry += "__MONOTONIC_TIMESTAMP=" + QByteArray::number(i + 1) + '\n';
        // The process id has to match the 4242 given to both readers below, or they would find
        // nothing.
        entry += "_BOOT_ID=0123456789abcdef0123456789abcdef\n_PID=4242\n";
        entry += "PRIORITY=" + QByteArray(error ? "3" : "6") + '\n';
        // The blank line at the end closes the entry in the journal's export format.
        entry += "MESSAGE=com.tarnwicklabs.quorreldocs [store] event " + QByteArray::number(i) +
                 " at /home/j\xc3\xb6rg/Bank/M\xc3\xa4rz.pdf: done\n\n";
        input.write(entry);
    }
    // Closing flushes the buffered entries to disk before the import tool, a separate process,
    // reads the file.
    input.close();
    const QString file = dir.filePath(QStringLiteral("app.journal"));
    // execute() waits for the tool to exit, so neither reader starts while the journal is being
    // written.
    QProcess::execute(tool, {QStringLiteral("--output=") + file, input.fileName()});
    std::size_t lines = 0;
    const double ours = timed([&] {
        lines = FeedbackContext::recentLogErrors({file.toStdString(), 4242}, now).size();
    });
    const double theirs = timed([&] {
        // The shell is there for the redirection to /dev/null. Each of these runs therefore
        // includes starting a shell and journalctl.
        QProcess::execute(QStringLiteral("sh"),
                          {QStringLiteral("-c"), QStringLiteral("journalctl --file='%1' --since=-1h -p err _PID=4242 "
                                                                ">/dev/null")
                                                     .arg(file)});
    });
    std::cout << "diagnostics' error lines over " << journalEntries << " journal entries of the last hour: " << ours
              << " ms (" << lines << " lines kept); journalctl --since=-1h -p err on the same file " << theirs
              << " ms; ratio " << ours / theirs << "\n";
}

} // namespace

int main(int argc, char** argv) {
    // The timer and event loop in loopGapDuring need this object, so it is created before home()
    // runs.
    QCoreApplication app(argc, argv);
    home();
    journal();
    return 0;
}
