// Home and feedback at size: bench_home fills a library with 10,000 documents and 50,000 bank
// lines and times the home data load against the same store reads alone, then runs the load as the
// page does, on the task layer, while a window draws a frame every 16 ms, and reports the frames'
// times; then writes a journal of 100,000 entries of the last hour with the journal's own tool and
// times reading the application's error lines from it against journalctl over the same file.
#include "bench/BenchLibrary.h"
#include "bench/BenchMedian.h"

#include "appcore/AppTasks.h"
#include "feedback/FeedbackContext.h"
#include "home/AuditHomeData.h"

#include <base/HomeCurrency.h>
#include <calendar/CalendarFetch.h>
#include <ledger/LedgerTransaction.h>
#include <store/cards/EntityNameStore.h>
#include <store/chunks/ChunkStore.h>
#include <store/documents/DocumentStore.h>
#include <store/money/CategoryStore.h>
#include <store/records/TodoStore.h>
#include <store/documents/LibraryRowStore.h>

#include <QApplication>
#include <QEventLoop>
#include <QPainter>
#include <QWidget>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <iostream>

namespace {

using namespace qor;
using Clock = std::chrono::steady_clock;

// Odd, so the middle sample is a measured time. It also counts the chained loads in home() and
// divides their total there.
constexpr int runs = 5;
constexpr int documents = 10000;
constexpr int bankLines = 50000;
constexpr int journalEntries = 100000;

// Month and day advance together and the day stops at 28, so each date exists in its month. For
// example, i = 30 gives 30 % 12 + 1 = 7 and 30 % 28 + 1 = 3, so 2026-07-03. The pattern repeats
// after 84 values.
std::string day(int i) {
    char text[16];
    std::snprintf(text, sizeof text, "2026-%02d-%02d", i % 12 + 1, i % 28 + 1);
    return text;
}

void fill(BenchLibrary& library) {
    static const DocumentKind types[] = {DocumentKind::receipt, DocumentKind::utilityBill, DocumentKind::letter,
                                         DocumentKind::insurance, DocumentKind::cardStatement};
    ImportStore& store = *library.store;
    saveReadDocuments(*library.database, documents, [](int d) {
        DocumentCard card;
        card.currency = "EUR";
        card.date = CardDay::fromText(day(d));
        card.type = types[d % 5];
        // 700 is a multiple of the 5 types, so an issuer keeps one type throughout: documents 3
        // and 703 share both issuer and type.
        card.issuer = "Absender " + std::to_string(d % 700) + " Gr\u00fcn";
        card.totalCents = 500 + d % 9000;
        // Because day() moves the month as well, the due date is not five days after the
        // document's: d = 0 is dated 2026-01-01 and due 2026-06-06.
        if (d % 3 == 0) card.dueDate = CardDay::fromText(day(d + 5));
        return std::pair{"Beleg " + std::to_string(d) + ".pdf", card};
    });
    store.database().withConnection([](const SQLConnection& c) {
        // One transaction around the loop, so the inserts share a single commit instead of paying
        // for 50,000.
        c.execute("BEGIN");
        // Amounts are all negative, from -100 to -7099 cents, spread over 900 merchant names. The
        // occurrence column takes i itself, which keeps the rows distinct whatever the other
        // columns hold.
        for (int i = 0; i < bankLines; ++i)
            c.execute("INSERT INTO bank_imports (account_id, date, description, cents, occurrence, imported_at)\n"
                      "VALUES (14, ?1, ?2, ?3, ?4, 0)",
                      {day(i), "Kartenzahlung H\u00e4ndler " + std::to_string(i % 900), std::int64_t(-(100 + i % 7000)),
                       std::int64_t(i)});
        c.execute("COMMIT");
    });
    for (int t = 0; t < 200; ++t)
        store.todos().addTodo("Aufgabe " + std::to_string(t), std::nullopt, Todo::Priority::p3, day(t), "");
}

// The baseline for the ratio that home() prints. Results are dropped because just the time counts;
// a read added to or removed from this list shifts the ratio.
void storeReads(ImportStore& store, CalendarClock::time_point now) {
    CalendarModel::dueEvents(store, now);
    loadLedgerTransactions(store, true);
    store.categories().dismissedAnomalyKeys();
    store.entityNames().entityResolver();
    store.rows().libraryRows("");
    store.todos().todos();
}

// Work's return value is ignored, so callers carry results out through captured references and see
// those of the last run. There is no warm-up pass: a slow first run is one of the samples, and the
// median keeps it from dominating.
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

// A window asked for a frame every 16 ms; it keeps how long each frame took to come.
class FrameWindow : public QWidget {
public:
    FrameWindow() {
        resize(900, 700);
        clock.start();
        ticks.setInterval(16);
        // update() merely schedules a paint, and Qt merges requests that pile up. A blocked GUI
        // thread therefore shows as one long frame, not as several short ones.
        QObject::connect(&ticks, &QTimer::timeout, this, [this] { update(); });
    }
    void start() {
        frames.clear();
        // Forgets the previous paint, so the first one after start() sets the reference point and
        // records nothing. Paints at 3, 19 and 43 ms leave two frames, 16 and 24.
        last = -1;
        ticks.start();
    }
    void stop() { ticks.stop(); }
    std::vector<double> frames;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, QString::number(frames.size()));
        // Stamped after the drawing calls, so a frame's time runs from the end of one paint to the
        // end of the next.
        const qint64 at = clock.nsecsElapsed();
        if (last >= 0) frames.push_back(static_cast<double>(at - last) / 1e6);
        last = at;
    }

private:
    // Started once in the constructor and not reset by start(); only differences between its
    // readings are used.
    QElapsedTimer clock;
    QTimer ticks;
    qint64 last = -1;
};

void home() {
    BenchLibrary library("home");
    HomeCurrency::setCachedCode("EUR");
    const auto filling = Clock::now();
    fill(library);
    std::cout << "filled " << documents << " documents and " << bankLines << " bank lines in "
              << millisecondsSince(filling) << " ms\n";
    // One instant serves both the reads and the loads, so they are asked about the same moment.
    const auto now = CalendarClock::now();
    const double reads = timed([&] { storeReads(*library.store, now); });
    std::int64_t anomalies = 0;
    const double load = timed([&] { anomalies = AuditHomeData::load(*library.store, now).anomalies; });
    std::cout << "home data load: " << load << " ms; the store reads alone " << reads << " ms; ratio " << load / reads
              << "; " << anomalies << " anomalies\n";

    // The loads as the page starts them, one after another on the library lane, while the window draws.
    std::shared_ptr<ImportStore> store(std::move(library.store));
    AppTasks tasks;
    // The store was moved out of library, so library.store is null from here on and the code below
    // must use store.
    tasks.openLibrary(store);
    FrameWindow window;
    window.show();
    QEventLoop loop;
    int left = runs;
    QElapsedTimer loading;
    // A std::function captured by reference, so that the completion callback can start the
    // following load. With left at 5, four callbacks call next() again and the fifth quits the
    // loop. The captured locals must stay alive until then.
    std::function<void()> next = [&] {
        tasks.library(
            &window, [now](ImportStore& s) { return AuditHomeData::load(s, now).anomalies; },
            [&](const Outcome<std::int64_t>&) {
                if (--left > 0) return next();
                loop.quit();
            });
    };
    window.start();
    loading.start();
    next();
    // Blocks until the last callback quits; the window's timer and paints are served by this same
    // loop.
    loop.exec();
    window.stop();
    // Elapsed time covers the whole chain, so the handover between loads is part of each load's
    // share.
    const double through = static_cast<double>(loading.elapsed()) / runs;
    std::vector<double> frames = window.frames;
    // The 95th percentile and the longest frame are picked by position, which needs ascending
    // order: with 200 frames the percentile is index 190.
    std::sort(frames.begin(), frames.end());
    std::cout << "the same load on the task layer: " << through << " ms each; meanwhile " << frames.size()
              << " frames asked every 16 ms took " << median(frames) << " ms (median), "
              << frames[frames.size() * 95 / 100] << " ms (95th percentile), " << frames.back() << " ms (longest)\n";
    QEventLoop closing;
    // Connected before closeLibrary() is called, so the signal cannot go by unheard; exec() then
    // holds tasks and the store alive until it comes.
    QObject::connect(&tasks, &AppTasks::libraryClosed, &closing, &QEventLoop::quit);
    tasks.closeLibrary();
    closing.exec();
}

void journal() {
    const QString tool = QStringLiteral("/usr/lib/systemd/systemd-journal-remote");
    if (!QFile::exists(tool)) {
        std::cout << "journal: systemd-journal-remote is not installed\n";
        return;
    }
    QTemporaryDir dir;
    const QDateTime now = QDateTime::currentDateTime();
    // Microseconds, as the journal's timestamps are. Entries begin 3500 s back and step 30,000 µs,
    // so 100,000 of them span 3000 s and end about 500 s ago. The 100 s left at the old end matter
    // because journalctl's one-hour limit moves on while the bench runs.
    const qint64 start = now.addSecs(-3500).toMSecsSinceEpoch() * 1000;
    QFile input(dir.filePath(QStringLiteral("in.export")));
    if (!input.open(QIODevice::WriteOnly)) return;
    for (int i = 0; i < journalEntries; ++i) {
        // One entry in ten gets priority 3 (error) and the rest 6 (info), which makes 10,000
        // errors among 100,000.
        const bool error = i % 10 == 0;
        QByteArray entry;
        entry += "__REALTIME_TIMESTAMP=" + QByteArray::number(start + static_cast<qint64>(i) * 30000) + '\n';
        entry += "__MONOTONIC_TIMESTAMP=" + QByteArray::number(i + 1) + '\n';
        // The PID must match the 4242 given to both readers below, or they would select nothing.
        entry += "_BOOT_ID=0123456789abcdef0123456789abcdef\n_PID=4242\n";
        entry += "PRIORITY=" + QByteArray(error ? "3" : "6") + '\n';
        // The blank line made by the second newline ends the entry in the export format.
        entry += "MESSAGE=com.tarnwicklabs.quorreldocs [store] event " + QByteArray::number(i) +
                 " at /home/j\xc3\xb6rg/Bank/M\xc3\xa4rz.pdf: done\n\n";
        input.write(entry);
    }
    // Flushes the buffered entries to disk before another process reads the file.
    input.close();
    const QString file = dir.filePath(QStringLiteral("app.journal"));
    QProcess::execute(tool, {QStringLiteral("--output=") + file, input.fileName()});
    std::size_t lines = 0;
    const double ours = timed([&] {
        lines = FeedbackContext::recentLogErrors({file.toStdString(), 4242}, now).size();
    });
    // This time includes starting the shell and journalctl in each run. The shell is there for the
    // redirection, which keeps the output off the terminal.
    const double theirs = timed([&] {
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
    // Must precede the QApplication, which picks its platform plugin when constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    home();
    journal();
    return 0;
}
