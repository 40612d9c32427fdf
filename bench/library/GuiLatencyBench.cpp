// How long the GUI thread's event loop goes unserved while the application works, with the
// documents list, the register and Financial Reports open over one library: a 0 ms timer's firings
// are timed with a steady clock, and each phase reports its longest gap, the 99th percentile of
// its gaps (by count, and by time: the gap an input arriving at a random moment falls into), how
// many gaps passed 50 ms, and where the longest happened (the event being dispatched then, the
// signals of our objects it emitted, how much of the gap its events took, the rest being the loop's
// own, such as letting go of what an event held, how much of the gap the GUI thread spent on a CPU
// and how much it waited for one, which on a busy machine is the scheduler's share of the gap). The
// phases:
//   - documents committed by a writer beside the window, each timed from its commit to its row
//     showing saved in the documents list (the second figure);
//   - the status panel shown, the appearance switched to dark and back, and three documents
//     opened beside the list;
//   - 200 multi-page PDFs dropped on the Import page (intake, and the list's thumbnails);
//   - a 1,000,000-line bank file imported through the register's Import CSV… and its sheet;
//   - the vault session's backup of the library's 1,000 documents.
// The bank import phase also reports the register's memory (what is resident after its reload, less
// before the import, each with the heap's free memory handed back) against the rows' own size, the
// whole process's resident memory as the system counts it, before, after and at its peak, and the time from Import to the register's rows
// against the row loader alone. Offscreen, inside dbus-run-session (the vault keeps its history head
// in the Secret Service):
//   dbus-run-session -- bench_gui_latency [--quick] [--bank]
// --quick runs small sizes for a check that the program works; its figures mean little. --bank runs
// the bank import alone, over a library of 40 documents, with the pages open, each page's opening
// a phase of its own, then the plain widget as the reference and the register closed. --documents runs
// 50 commits, a second apart at most, the documents opened beside the list, each a phase of its
// own after a plain widget shown there as the reference, and 20 PDFs dropped, over a library of
// 1,000 documents (60 with --quick). --accounting opens the accounting area's pages in the main
// window over books of 77 journal entries, each opening a phase after a plain widget as the
// reference: Journal Entries, the Chart of Accounts, Financial Reports, Print on its profit and loss
// (to a PDF offscreen; with QOR_BENCH_PLATFORM=xcb on a display, through the print panel, which is
// made ahead while the page is idle) and its Ratios tab; with --dark, in the dark appearance; with
// --lines N, over books of N journal lines written in one transaction. Print is pressed again the
// moment its panel has gone; with --print-at-once, it is first pressed the moment the profit and
// loss offers it, before the page was idle.
// --busy starts a process spinning on each core the program may run on, for the whole run, as the
// other work of a person's computer would take the window's cores in turns with it.
// --chat opens the chat page in the main window over 30 saved chats, the first time in the process
// and again after Home, after a plain widget as the reference. --appearance runs only the appearance switched twice, with the main window's pages
// (Home, Import, Documents, Calendar, Accounting, People) visited before and the settings window
// open, then the plain widget, over a library of 60 documents; before the switches, Settings is
// opened and each of its tabs shown, and Help is opened, each the first of the process, and with Help
// shown the appearance is chosen in Settings four times (Match System, Dark, Light, Dark), each a
// phase of its own. --trace prints each phase's name with the steady clock's time as it
// begins, each event that held the loop 5 ms or more, and each gap over 50 ms; on a display,
// bench_window_ping beside it times the same phases from outside the process. With QOR_PERF_CTL naming the control FIFO of a
// `perf record -D -1 --control fifo:…`, perf records only the phases whose names begin with
// QOR_PERF_PHASE (all when it is unset).

#include "accounting/AccountingPage.h"
#include "accounting/bankimport/BankImportSheet.h"
#include "accounting/books/ChartOfAccountsPage.h"
#include "accounting/books/JournalEntriesPage.h"
#include "accounting/register/TransactionsPage.h"
#include "accounting/reports/ReportsPage.h"
#include "appcore/AppNotifications.h"
#include "appcore/AppSettings.h"
#include "appcore/AppTasks.h"
#include "appcore/LibraryChanges.h"
#include "appcore/ShellModel.h"
#include "appearance/AppStyle.h"
#include "chat/ChatModel.h"
#include "documentslist/DocumentTable.h"
#include "documentpage/DocumentPageModel.h"
#include "documentpage/DocumentPageView.h"
#include "documentslist/DocumentsLayoutView.h"
#include "documentslist/DocumentsPage.h"
#include "documentslist/ThumbnailCache.h"
#include "helpers/PaperReport.h"
#include "helpers/PrintPanel.h"
#include "library/DocumentMenu.h"
#include "library/ImportQueueModel.h"
#include "library/LibraryRows.h"
#include "librarywindow/LibraryWindow.h"
#include "librarywindow/MenuBarPanel.h"
#include "shell/LibraryRootView.h"
#include "shell/MainWindow.h"
#include "shell/SettingsWindow.h"
#include "upload/UploadPage.h"
#include "vaultscreens/VaultSessionModel.h"
#include "bench/BenchMedian.h"
#include "theme/Theme.h"

#include <base/HomeCurrency.h>
#include <intake/ImportPreparation.h>
#include <bankfiles/BankFile.h>
#include <ledger/LedgerTransaction.h>
#include <store/ImportStore.h>
#include <store/books/ChartOfAccountsStore.h>
#include <store/books/JournalStore.h>
#include <store/documents/DocumentStore.h>
#include <store/records/ChatStore.h>
#include <store/documents/LibraryRowStore.h>
#include <database/LibraryDatabase.h>
#include <platform/ProcessHeap.h>
#include <tests/support/KeyringDaemon.h>
#include <QorPages/BenchPDFs.h>
#include <QorPages/SamplePDF.h>

#include <QApplication>
#include <QDate>
#include <QDialog>
#include <QDropEvent>
#include <QFileDialog>
#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QLabel>
#include <QLineEdit>
#include <QMetaEnum>
#include <QMetaMethod>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <malloc.h>
#include <unistd.h>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <functional>
#include <random>
#include <tuple>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace qor;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double goalMilliseconds = 50;
// The list's slowest refresh pace today: commits fall at random points of a span this long.
constexpr std::chrono::milliseconds commitSpread{10000};
// Enough commits for a median and a worst case that mean something, in a phase of under a minute.
constexpr std::chrono::milliseconds documentsSpread{1000};
// A phase ends once its work is done and no signal of ours has come for this long.
constexpr std::chrono::milliseconds quietSpan{2000};
constexpr double traceMilliseconds = 5;
constexpr std::chrono::milliseconds restyleSpan{500};

struct Sizes {
    int pdfs;
    int bankLines;
    int documents; // at the backup: those taken in before, the committed ones and the dropped PDFs
    int commits;
};
constexpr Sizes fullSizes{200, 1000000, 1000, 6};
constexpr Sizes quickSizes{20, 50000, 60, 2};
constexpr Sizes bankSizes{0, 1000000, 40, 0};
constexpr Sizes documentsSizes{20, 0, 1000, 50};
constexpr Sizes quickDocumentsSizes{20, 0, 60, 2};
constexpr Sizes appearanceSizes{0, 0, 60, 0};

// Which phases run.
enum class Only { all, bank, documents, appearance };

// The whole process's resident bytes, as the system counts them.
std::size_t residentNow() {
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// The bytes resident once the heap has handed back what it holds free, in every arena: what the
// live allocations take.
std::size_t residentBytes() {
    malloc_trim(0);
    return residentNow();
}

// The most the process has had resident since the last reset of the mark.
std::size_t peakResident() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return static_cast<std::size_t>(std::stoull(line.substr(6))) * 1024;
    return 0;
}

void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The register is settled once its rows are loaded and its page is drawn from them.
template <class Page>
bool registerSettled(const Page& page) {
    if constexpr (requires { page.settled(); })
        return page.settled();
    else
        return page.loader()->phase() != TransactionsLoader::Phase::loading;
}

// What the register's rows hold, where it can tell; -1 where it can't.
template <class Page>
double registerMiB(const Page& page) {
    if constexpr (requires { page.loader()->rows().heldBytes(); })
        return static_cast<double>(page.loader()->rows().heldBytes()) / 1048576.0;
    else
        return -1;
}

// The rows' own fields: their texts and eight bytes for each number they carry.
std::size_t ownBytes(const std::vector<LedgerTransaction>& rows) {
    std::size_t size = 0;
    for (const LedgerTransaction& row : rows)
        size += row.id.size() + row.account.size() + row.date.value_or("").size() + row.merchant.size() + 8 +
                (row.bankImport ? 24 : 0) + (row.documentID ? 8 : 0) + (row.category ? 8 : 0);
    return size;
}

double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

std::string fixed(double value, int decimals = 1) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Gaps of the event loop: 10 µs buckets up to one second, longer gaps kept as they are.
class GapHistogram {
public:
    static constexpr double bucketMilliseconds = 0.01;
    static constexpr std::size_t bucketCount = 100000;

    GapHistogram() : counts(bucketCount), sums(bucketCount) {}

    void add(double gap) {
        ++turns;
        total += gap;
        worst = std::max(worst, gap);
        if (gap > goalMilliseconds) ++overGoal;
        const auto bucket = static_cast<std::size_t>(gap / bucketMilliseconds);
        if (bucket >= bucketCount) return longGaps.push_back(gap);
        ++counts[bucket];
        sums[bucket] += gap;
    }
    void merge(const GapHistogram& other) {
        turns += other.turns;
        total += other.total;
        worst = std::max(worst, other.worst);
        overGoal += other.overGoal;
        for (std::size_t b = 0; b < bucketCount; ++b) {
            counts[b] += other.counts[b];
            sums[b] += other.sums[b];
        }
        longGaps.insert(longGaps.end(), other.longGaps.begin(), other.longGaps.end());
    }
    // The gap that the share q of the turns does not exceed.
    double byCount(double q) const { return quantile(q * static_cast<double>(turns), counts, 1); }
    // The gap that the share q of the time was spent in gaps no longer than.
    double byTime(double q) const { return quantile(q * total, sums, 0); }

    std::uint64_t turns = 0;
    std::uint64_t overGoal = 0;
    double total = 0;
    double worst = 0;

private:
    template <class Weights>
    double quantile(double target, const Weights& weights, int countEach) const {
        double reached = 0;
        for (std::size_t b = 0; b < bucketCount; ++b) {
            reached += static_cast<double>(weights[b]);
            if (reached >= target && weights[b] > 0)
                return std::min(worst, static_cast<double>(b + 1) * bucketMilliseconds);
        }
        std::vector<double> sorted = longGaps;
        std::sort(sorted.begin(), sorted.end());
        for (double gap : sorted) {
            reached += countEach ? 1.0 : gap;
            if (reached >= target) return gap;
        }
        return worst;
    }

    std::vector<std::uint64_t> counts;
    std::vector<double> sums;
    std::vector<double> longGaps;
};

struct Phase {
    std::string name;
    GapHistogram gaps;
    double seconds = 0;
    std::string worstWhere;
};

// One event delivered on the GUI thread, or a step the bench takes there itself, with the first
// signals of our own classes it emitted.
struct Dispatch {
    Clock::time_point start;
    const QMetaObject* receiver = nullptr;
    const QMetaObject* owner = nullptr; // the nearest of our classes at or above the receiver
    int event = 0;
    const char* step = nullptr;
    std::array<std::pair<const QMetaObject*, int>, 3> heard{};
    std::size_t heardCount = 0;
    double milliseconds = 0;

    void hear(const QMetaObject* sender, int signal) {
        for (std::size_t i = 0; i < heardCount; ++i)
            if (heard[i] == std::pair(sender, signal)) return;
        if (heardCount < heard.size()) heard[heardCount++] = {sender, signal};
    }
};

bool isOurs(const QMetaObject* meta) { return std::strncmp(meta->className(), "qor::", 5) == 0; }

// The GUI thread's own time on a CPU: a gap it spent little of was spent waiting or descheduled.
double threadCPUMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// How long the calling thread has waited, ready to run, for a CPU: on a busy machine a gap can be
// the scheduler's rather than the program's. 0 where the kernel keeps no schedstat.
double threadQueuedMilliseconds() {
    // Read at every turn of the loop: the file stays open.
    thread_local const int stat = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    char text[96];
    const ssize_t size = stat < 0 ? -1 : ::pread(stat, text, sizeof text - 1, 0);
    if (size <= 0) return 0;
    text[size] = '\0';
    unsigned long long running = 0, waiting = 0;
    if (std::sscanf(text, "%llu %llu", &running, &waiting) != 2) return 0;
    return static_cast<double>(waiting) / 1e6;
}

std::string describe(const Dispatch& d) {
    std::string text;
    if (d.step) {
        text = std::string("the bench's step \"") + d.step + "\"";
    } else {
        text = (d.owner ? d.owner : d.receiver)->className();
        if (d.owner && d.owner != d.receiver) text += std::string(" > ") + d.receiver->className();
        const char* event = QMetaEnum::fromType<QEvent::Type>().valueToKey(d.event);
        text += " " + (event ? std::string(event) : std::to_string(d.event));
    }
    for (std::size_t i = 0; i < d.heardCount; ++i) {
        const QMetaMethod signal = d.heard[i].first->method(d.heard[i].second);
        text +=
            std::string(i ? ", " : " emitting ") + d.heard[i].first->className() + "::" + signal.name().toStdString();
    }
    return text + " (" + fixed(d.milliseconds) + " ms of it)";
}

// The application object times every event it delivers on the GUI thread, so that the event that
// held the loop up longest in a gap is known when the gap ends.
class ProbedApplication : public QApplication {
    Q_OBJECT
public:
    ProbedApplication(int& argc, char** argv) : QApplication(argc, argv), gui(QThread::currentThread()) {
        frames.reserve(64);
        beat.setInterval(0);
        connect(&beat, &QTimer::timeout, this, &ProbedApplication::turn);
    }

    bool notify(QObject* receiver, QEvent* event) override {
        if (QThread::currentThread() != gui) return QApplication::notify(receiver, event);
        const QMetaObject* meta = receiver->metaObject();
        const QMetaObject* owner = nullptr;
        for (const QObject* at = receiver; at && !owner; at = at->parent())
            if (isOurs(at->metaObject())) owner = at->metaObject();
        Frame frame(*this, Dispatch{Clock::now(), meta, owner, event->type()});
        return QApplication::notify(receiver, event);
    }

    // A step of the bench's own on the GUI thread, timed like an event.
    void step(const char* name, const std::function<void()>& body) {
        Dispatch d;
        d.start = Clock::now();
        d.step = name;
        Frame frame(*this, d);
        body();
    }

    // Work of the bench's own that no page does, such as measuring memory: the loop's time in it
    // is no gap.
    template <class Body>
    auto aside(Body body) {
        const auto result = body();
        last = Clock::now();
        lastCPU = threadCPUMilliseconds();
        lastQueued = threadQueuedMilliseconds();
        longest = {};
        eventsMilliseconds = 0;
        return result;
    }

    void begin(const std::string& name) {
        end();
        phases.push_back({name, {}, 0, {}});
        // The steady clock's time, to set beside bench_window_ping's answers.
        if (tracing)
            std::printf("%s: (at %.1f ms)\n", name.c_str(),
                        std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count());
        if (name.starts_with(qgetenv("QOR_PERF_PHASE").toStdString())) perfControl("enable");
        began = Clock::now();
        last = began;
        lastCPU = threadCPUMilliseconds();
        lastQueued = threadQueuedMilliseconds();
        longest = {};
        eventsMilliseconds = 0;
        beat.start();
    }
    void end() {
        if (!beat.isActive()) return;
        turn();
        beat.stop();
        perfControl("disable");
        phases.back().seconds = millisecondsBetween(began, Clock::now()) / 1000;
    }
    const std::vector<Phase>& results() const { return phases; }
    // Prints every event and step that held the loop for traceMilliseconds or more, as it ends.
    bool tracing = false;
    Clock::time_point lastSignal() const { return heardAt; }

    // Every signal of our objects under root, and root's own, is heard from now on; those our
    // classes declare also keep a phase from settling, those they inherit from Qt's (a model's
    // reset, a button's click) only name what ran.
    void listen(QObject* root) {
        static const QMetaMethod ours = staticMetaObject.method(staticMetaObject.indexOfSlot("heard()"));
        static const QMetaMethod inherited = staticMetaObject.method(staticMetaObject.indexOfSlot("heardInherited()"));
        QList<QObject*> all = root->findChildren<QObject*>();
        all.push_back(root);
        for (QObject* object : all) {
            const QMetaObject* meta = object->metaObject();
            if (!isOurs(meta)) continue;
            const QMetaObject* base = meta;
            while (base->superClass() && isOurs(base->superClass())) base = base->superClass();
            for (int m = QObject::staticMetaObject.methodCount(); m < meta->methodCount(); ++m)
                if (meta->method(m).methodType() == QMetaMethod::Signal)
                    connect(object, meta->method(m), this, m < base->methodOffset() ? inherited : ours,
                            Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection));
        }
    }

private slots:
    void heard() {
        if (QThread::currentThread() != gui) return;
        heardAt = Clock::now();
        heardInherited();
    }
    void heardInherited() {
        if (QThread::currentThread() != gui) return;
        for (Dispatch& d : frames) d.hear(sender()->metaObject(), senderSignalIndex());
    }

private:
    class Frame {
    public:
        Frame(ProbedApplication& a, const Dispatch& d) : app(a) { app.frames.push_back(d); }
        ~Frame() {
            Dispatch d = app.frames.back();
            app.frames.pop_back();
            // One that began before the gap is a nested loop's caller, not the cause.
            if (d.start < app.last) return;
            d.milliseconds = millisecondsBetween(d.start, Clock::now());
            if (d.milliseconds > app.longest.milliseconds) app.longest = d;
            if (app.frames.empty()) app.eventsMilliseconds += d.milliseconds;
            if (app.tracing && d.milliseconds >= traceMilliseconds) std::printf("  %s\n", describe(d).c_str());
        }

    private:
        ProbedApplication& app;
    };

    static void perfControl(const char* command) {
        static FILE* fifo =
            qEnvironmentVariableIsSet("QOR_PERF_CTL") ? std::fopen(qgetenv("QOR_PERF_CTL"), "w") : nullptr;
        if (!fifo) return;
        std::fprintf(fifo, "%s\n", command);
        std::fflush(fifo);
    }
    void turn() {
        const auto now = Clock::now();
        const double cpu = threadCPUMilliseconds();
        const double queued = threadQueuedMilliseconds();
        const double gap = millisecondsBetween(last, now);
        Phase& phase = phases.back();
        const auto where = [&] {
            return (longest.receiver || longest.step ? describe(longest) : "no event: the loop itself") +
                   "; its events took " + fixed(eventsMilliseconds) + " ms; the GUI thread ran " +
                   fixed(cpu - lastCPU) + " ms of the gap and waited " + fixed(queued - lastQueued) + " ms for a CPU";
        };
        if (gap > phase.gaps.worst) phase.worstWhere = where();
        if (tracing && gap > goalMilliseconds) std::printf("  a gap of %.1f ms: %s\n", gap, where().c_str());
        phase.gaps.add(gap);
        last = now;
        lastCPU = cpu;
        lastQueued = queued;
        longest = {};
        eventsMilliseconds = 0;
    }

    QThread* gui;
    QTimer beat;
    std::vector<Dispatch> frames;
    Dispatch longest;
    double eventsMilliseconds = 0; // of the gap so far, events inside others counted in them
    Clock::time_point began, last, heardAt;
    double lastCPU = 0, lastQueued = 0;
    std::vector<Phase> phases;
};

// Turns the event loop until done; ten minutes without it end the run.
void waitUntil(const std::function<bool()>& done, const char* what) {
    const auto limit = Clock::now() + std::chrono::minutes(10);
    while (!done()) {
        if (Clock::now() > limit) throw std::runtime_error(std::string("waited ten minutes for ") + what);
        QApplication::processEvents(QEventLoop::AllEvents);
    }
}

// Waits for done, then until no signal of ours has come for quietSpan (a minute at most), so that
// what the work set off on the pages belongs to its phase.
void settle(const ProbedApplication& app, const std::function<bool()>& done, const char* what) {
    waitUntil(done, what);
    const auto cap = Clock::now() + std::chrono::minutes(1);
    waitUntil([&] { return Clock::now() > cap || (Clock::now() - app.lastSignal() > quietSpan && done()); }, what);
}

void pauseFor(Clock::duration span) {
    const auto until = Clock::now() + span;
    waitUntil([&] { return Clock::now() >= until; }, "a pause");
}

// A bank statement's pages, each with its own lines.
std::vector<SamplePDF::Lines> statementPages(int document) {
    std::vector<SamplePDF::Lines> pages;
    for (int p = 0; p < 1 + document * 5 % 6; ++p) pages.push_back(BenchPDFs::lines(std::int64_t(document) * 6 + p));
    return pages;
}

// Statements of one to six pages, written by several threads; with scanned, every tenth is a scan
// (pictures of its pages, without a text layer). Each has lines of its own, so none is a duplicate.
std::vector<fs::path> writeStatements(const fs::path& folder, int first, int count, bool scanned) {
    fs::create_directories(folder);
    std::vector<fs::path> files;
    for (int n = first; n < first + count; ++n) {
        char name[40];
        std::snprintf(name, sizeof name, "Statement %04d.pdf", n);
        files.push_back(folder / name);
    }
    std::atomic<int> next = 0;
    std::vector<std::jthread> writers;
    for (int w = 0; w < 4; ++w)
        writers.emplace_back([&] {
            for (int i = next++; i < count; i = next++) {
                const int document = first + i;
                const auto pages = statementPages(document);
                if (scanned && document % 10 == 0)
                    SamplePDF::writeScan(pages, files[static_cast<std::size_t>(i)], BenchPDFs::size,
                                         BenchPDFs::scanDPI);
                else
                    SamplePDF::write(pages, files[static_cast<std::size_t>(i)], BenchPDFs::size, false);
            }
        });
    writers.clear();
    return files;
}

// The pages of a document taken in from a statement file, stored as the importer stores them, and
// the document saved.
void saveRead(ImportStore& store, std::int64_t id, int document) {
    const auto pages = statementPages(document);
    store.documents().setPageCount(static_cast<std::int64_t>(pages.size()), id);
    for (std::size_t p = 0; p < pages.size(); ++p) {
        std::string text;
        for (const std::string& line : pages[p]) text += line + "\n";
        store.documents().savePage(id, static_cast<std::int64_t>(p + 1), text, std::nullopt, std::nullopt, "text",
                                   std::nullopt, 0, std::nullopt);
    }
    store.documents().finishDocument(id);
}

int documentNumber(const std::string& name) { return std::atoi(name.c_str() + std::strlen("Statement ")); }

// Three years of lines with a card reference each, oldest first: about 50 MB at a million.
std::uintmax_t writeBankFile(const fs::path& to, int lines) {
    const char* const payees[] = {"Grocer", "Cafe", "Fuel", "Pharmacy", "Books", "Rail", "Hardware", "Bakery"};
    const QDate first = QDate::currentDate().addDays(-1095);
    std::ofstream out(to, std::ios::binary);
    out << "Date,Description,Amount,Reference\n";
    char line[96];
    for (int i = 0; i < lines; ++i) {
        const QDate day = first.addDays(static_cast<qint64>(i) * 1095 / lines);
        if (i % 250 == 0)
            std::snprintf(line, sizeof line, "%04d-%02d-%02d,Salary %d,4200.00,TRANSFER REF %09d\n", day.year(),
                          day.month(), day.day(), i % 97, i);
        else
            std::snprintf(line, sizeof line, "%04d-%02d-%02d,%s %d,-%d.%02d,CARD 4417 REF %09d\n", day.year(),
                          day.month(), day.day(), payees[i % 8], i % 997, 1 + i * 37 % 250, i % 100, i);
        out << line;
    }
    out.close();
    return fs::file_size(to);
}

void printPhases(const std::vector<Phase>& phases) {
    std::printf("%-34s %8s %10s %10s %9s %12s %9s  %s\n", "phase", "time s", "turns", "worst ms", "p99 ms",
                "p99 time ms", "> 50 ms", "where the worst gap happened");
    const auto row = [](const std::string& name, double seconds, const GapHistogram& g, const std::string& where) {
        std::printf("%-34s %8.1f %10llu %10.1f %9.3f %12.1f %9llu  %s\n", name.c_str(), seconds,
                    static_cast<unsigned long long>(g.turns), g.worst, g.byCount(0.99), g.byTime(0.99),
                    static_cast<unsigned long long>(g.overGoal), where.c_str());
    };
    GapHistogram workloads, everything;
    double workloadSeconds = 0, allSeconds = 0;
    std::string workloadWorst, allWorst;
    for (std::size_t i = 0; i < phases.size(); ++i) {
        const Phase& p = phases[i];
        row(p.name, p.seconds, p.gaps, p.worstWhere);
        if (p.gaps.worst > everything.worst) allWorst = p.name;
        everything.merge(p.gaps);
        allSeconds += p.seconds;
        // The first two phases open the pages and measure commits; the last three are the workloads.
        if (i + 3 < phases.size()) continue;
        if (p.gaps.worst > workloads.worst) workloadWorst = p.name;
        workloads.merge(p.gaps);
        workloadSeconds += p.seconds;
    }
    row("overall, the three workloads", workloadSeconds, workloads, "in \"" + workloadWorst + "\"");
    row("overall, every phase", allSeconds, everything, "in \"" + allWorst + "\"");
}

void printDelays(const std::vector<double>& delays) {
    if (delays.empty()) return;
    std::printf("\ncommit to its row shown saved in the documents list, %zu documents: median %.1f ms, worst "
                "%.1f ms; each:",
                delays.size(), median(delays), *std::max_element(delays.begin(), delays.end()));
    for (double delay : delays) std::printf(" %.1f", delay);
    std::printf("\n");
}

// The run over one library: set up, then the phases with the pages open.
void run(ProbedApplication& app, const Sizes& sizes, Only only) {
    const bool bankOnly = only == Only::bank;
    const bool documentsOnly = only == Only::documents;
    const bool appearanceOnly = only == Only::appearance;
    const int earlier = sizes.documents - sizes.pdfs - sizes.commits;
    const auto setupStart = Clock::now();
    QTemporaryDir work;
    const fs::path root = work.path().toStdString();
    const auto before = writeStatements(root / "Earlier", 0, earlier, false);
    const auto committed = writeStatements(root / "Committed", earlier, sizes.commits, false);
    const auto dropped = writeStatements(root / "Dropped", earlier + sizes.commits, sizes.pdfs, true);
    std::uintmax_t droppedBytes = 0;
    for (const fs::path& file : dropped) droppedBytes += fs::file_size(file);
    const fs::path bankFile = root / "Harbour Bank.csv";
    const std::uintmax_t bankBytes = writeBankFile(bankFile, sizes.bankLines);
    if (bankBytes > BankFile::sizeLimit) throw std::runtime_error("the bank file is larger than the sheet takes");

    VaultSessionModel session(root / "Library");
    session.setUp(QStringLiteral("amber lantern meadow elk"), RecoveryCode::generate(), false);
    waitUntil([&] { return !session.working(); }, "the library's set-up");
    if (session.state() != VaultSessionModel::State::unlocked)
        throw std::runtime_error("the library could not be set up: " + session.message().toStdString());
    const std::shared_ptr<ImportStore> store = session.library();
    ImportPreparation::takeIn(before, *store, "bench");
    for (const LibraryRow& row : store->rows().libraryRows()) saveRead(*store, row.id, documentNumber(row.name));
    std::printf("set up in %.1f s: %d documents read and saved, %d to commit, %d PDFs to drop (%.1f MiB), a "
                "%d-line bank file (%.1f MiB)\n",
                millisecondsBetween(setupStart, Clock::now()) / 1000, earlier, sizes.commits, sizes.pdfs,
                static_cast<double>(droppedBytes) / 1048576.0, sizes.bankLines,
                static_cast<double>(bankBytes) / 1048576.0);

    std::unique_ptr<LibraryWindow> window;
    std::unique_ptr<DocumentMenu> menus;
    std::unique_ptr<UploadPage> upload;
    std::unique_ptr<DocumentsPage> documents;
    std::unique_ptr<DocumentsLayoutView> beside;
    std::unique_ptr<TransactionsPage> transactions;
    std::unique_ptr<ReportsPage> reports;
    if (!bankOnly) app.begin("opening the pages");
    // One page at a time, as a person opens them, each drawn and its first work done before the
    // next is made; the bank run times each opening as a phase of its own.
    const auto opening = [&](const char* what, const std::function<void()>& make) {
        if (bankOnly) app.begin(what);
        app.step(what, make);
        pauseFor(std::chrono::milliseconds(500));
    };
    opening("making the library window", [&] {
        window = std::make_unique<LibraryWindow>(store, nullptr);
        menus = std::make_unique<DocumentMenu>(window->model(), DocumentMenu::Hooks{});
    });
    opening("opening the Import page", [&] {
        upload = std::make_unique<UploadPage>(window->model(), UploadPage::Actions{});
        upload->resize(900, 700);
        upload->show();
    });
    opening("opening the documents list", [&] {
        documents = std::make_unique<DocumentsPage>(window->model(), menus.get(), DocumentsPage::Hooks{}, false);
        documents->resize(1280, 900);
        documents->show();
    });
    opening("opening the documents beside the list", [&] {
        beside = std::make_unique<DocumentsLayoutView>(window->model(), menus.get(), DocumentsPage::Hooks{});
        beside->resize(1060, 860);
        beside->show();
    });
    opening("opening the register", [&] {
        transactions = std::make_unique<TransactionsPage>(TransactionsPage::Open{}, TransactionsOpening{});
        transactions->resize(1300, 900);
        transactions->show();
    });
    opening("opening Financial Reports", [&] {
        reports = std::make_unique<ReportsPage>([](std::int64_t) {});
        reports->resize(1280, 1000);
        reports->show();
    });
    if (bankOnly) app.begin("reading the library");
    app.step("reading the library", [&] { window->appeared(); });
    ImportQueueModel& model = *window->model();
    // Heard from the next phase on; the time it takes stays out of the phases.
    const auto listen = [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) app.listen(top);
        app.listen(window.get());
        app.listen(&AppNotifications::shared());
        app.listen(&AppTasks::shared());
        app.listen(&ThumbnailCache::shared());
        app.listen(&LibraryChanges::shared());
        app.listen(&session);
    };
    const auto pagesIdle = [&] {
        return !model.busy() && registerSettled(*transactions) && reports->transactionsLoaded();
    };
    settle(
        app, [&] { return pagesIdle() && model.rows().size() == static_cast<std::size_t>(earlier); },
        "the pages to load");

    // The reference: a plain widget with a line of text, shown where the document goes.
    const auto showPlainWidget = [&](const char* phase) {
        app.end();
        listen();
        app.begin(phase);
        std::unique_ptr<QWidget> plain;
        app.step("showing a plain widget", [&] {
            plain = std::make_unique<QWidget>();
            new QLabel(QStringLiteral("Statement 0001.pdf"), plain.get());
            plain->resize(760, 860);
            plain->show();
        });
        pauseFor(std::chrono::milliseconds(500)); // shown and painted; nothing of ours is heard
        app.step("closing the plain widget", [&] { plain.reset(); });
    };

    std::vector<double> delays;
    QString dropMessage;
    std::size_t thumbnails = 0;
    if (only == Only::all || documentsOnly) {
        // Commits by a writer beside the window, as the importer's are: the document taken in, its
        // pages stored and the document saved, then timed until the list shows its row saved.
        app.end();
        listen();
        app.begin("committing " + std::to_string(sizes.commits) + " documents");
        auto* listed = qobject_cast<LibraryRows*>(documents->table()->model());
        if (!listed) throw std::runtime_error("the documents list shows no library rows");
        std::atomic<std::int64_t> committedID = 0;
        std::atomic<bool> written = false;
        Clock::time_point commitAt;
        std::optional<Clock::time_point> shownAt;
        std::string writeFailure;
        const auto look = [&] {
            if (shownAt || !written) return;
            const int at = listed->indexOf(committedID);
            if (at >= 0 && listed->row(at)->status == ImportStatus::saved) shownAt = Clock::now();
        };
        // The watch ends with the phase, before the values the look reads go.
        auto watch = std::make_unique<QObject>();
        QObject::connect(listed, &QAbstractItemModel::modelReset, watch.get(), look);
        QObject::connect(listed, &QAbstractItemModel::layoutChanged, watch.get(), look);
        QObject::connect(listed, &QAbstractItemModel::rowsInserted, watch.get(), look);
        QObject::connect(listed, &QAbstractItemModel::dataChanged, watch.get(), look);
        std::mt19937 random(7);
        for (int c = 0; c < sizes.commits; ++c) {
            pauseFor(std::chrono::milliseconds(random() % (documentsOnly ? documentsSpread : commitSpread).count()));
            written = false;
            shownAt.reset();
            std::jthread writer([&, c] {
                try {
                    ImportPreparation::takeIn({committed[static_cast<std::size_t>(c)]}, *store, "bench");
                    const auto job = store->documents().claimNext();
                    if (!job) throw std::runtime_error("nothing was queued");
                    saveRead(*store, job->id, earlier + c);
                    committedID = job->id;
                } catch (const std::exception& error) {
                    writeFailure = error.what();
                }
                commitAt = Clock::now();
                written = true;
            });
            bool looked = false;
            waitUntil(
                [&] {
                    if (written && !std::exchange(looked, true)) look(); // shown before the writer said so
                    return written && (shownAt || !writeFailure.empty());
                },
                "a committed document's row");
            writer.join();
            if (!writeFailure.empty()) throw std::runtime_error("a commit failed: " + writeFailure);
            delays.push_back(std::max(0.0, millisecondsBetween(commitAt, *shownAt)));
        }
        settle(app, pagesIdle, "the pages after the commits");
        watch.reset();
    }
    if (!bankOnly && !documentsOnly) {

        // What a person does between the workloads: the status panel, the other appearance and back,
        // and documents opened beside the list.
        app.end();
        listen();
        app.begin("showing the status panel");
        std::unique_ptr<MenuBarPanel> panel;
        app.step("choosing Show Status Panel", [&] {
            panel = std::make_unique<MenuBarPanel>(MenuBarPanel::Actions{});
            panel->show();
        });
        settle(app, pagesIdle, "the status panel");
        app.step("closing the status panel", [&] { panel.reset(); });
    }
    if (only == Only::all || appearanceOnly) {
        // The main window over the same library, each of its pages visited once, and the settings
        // window: the window in use when the appearance switches.
        app.end();
        std::unique_ptr<MainWindow> main;
        std::unique_ptr<SettingsWindow> settingsWindow;
        app.aside([&] {
            main = std::make_unique<MainWindow>(nullptr, LibraryView::Hooks{}, AppCommands::AppActions{});
            main->root()->attach(session);
            main->resize(1400, 900);
            main->show();
            ShellModel* pages = main->root()->library()->model();
            for (const ShellPage page : {ShellPage::upload, ShellPage::documents, ShellPage::calendar,
                                         ShellPage::accounting, ShellPage::entities, ShellPage::home}) {
                pages->setPage(page);
                pauseFor(std::chrono::milliseconds(300));
            }
            return 0;
        });
        settle(app, pagesIdle, "the main window's pages");

        // The first Settings of the process and each of its tabs, then the first Help page.
        app.end();
        listen();
        app.begin("opening Settings, then each of its tabs");
        AppSettings::shared().setValue(SettingKeys::settingsTab, SettingsPage::title(SettingsPage::Tab::general));
        app.step("opening Settings", [&] {
            settingsWindow = std::make_unique<SettingsWindow>(&session);
            settingsWindow->show();
        });
        // No one chooses a tab in the turn the window opens: without the pause, a quiet library lets
        // the first tab's step fall into the opening's gap.
        pauseFor(std::chrono::milliseconds(300));
        settle(app, pagesIdle, "the settings window");
        for (const int tab : {1, 2, 3, 4, 5, 0}) {
            app.step("showing a tab of Settings", [&] {
                AppSettings::shared().setValue(SettingKeys::settingsTab,
                                               SettingsPage::title(static_cast<SettingsPage::Tab>(tab)));
            });
            pauseFor(std::chrono::milliseconds(300));
            settle(app, pagesIdle, "the tab");
        }
        app.end();
        app.begin("opening Help");
        app.step("choosing Help", [&] { main->root()->library()->model()->setPage(ShellPage::help); });
        pauseFor(std::chrono::milliseconds(1000));
        settle(app, pagesIdle, "the help page");
        app.end();

        // As a person does it: Help read, then the appearance chosen in the Settings window, its
        // own window in use, with the main window still showing Help, Match System among the
        // choices. Each choice is its own phase.
        app.aside([&] {
            settingsWindow->activateWindow();
            QApplication::setActiveWindow(settingsWindow.get());
            AppSettings::shared().setValue(SettingKeys::settingsTab, SettingsPage::title(SettingsPage::Tab::general));
            pauseFor(std::chrono::milliseconds(300));
            return 0;
        });
        settle(app, pagesIdle, "the general tab");
        constexpr std::array<std::pair<AppAppearance, const char*>, 4> choices{{
            {AppAppearance::system, "Light to Match System, Help open"},
            {AppAppearance::dark, "Match System to Dark, Help open"},
            {AppAppearance::light, "Dark to Light, Help open"},
            {AppAppearance::dark, "Light to Dark, Help open"},
        }};
        for (const auto& [appearance, phase] : choices) {
            app.end();
            listen();
            app.begin(phase);
            app.step("choosing the appearance in Settings", [&, appearance = appearance] {
                auto* box = settingsWindow->findChild<QComboBox*>(QStringLiteral("settings.appearance"));
                if (!box) throw std::runtime_error("the settings window has no appearance box");
                box->setCurrentIndex(box->findData(AppAppearances::rawValue(appearance)));
            });
            pauseFor(restyleSpan);
            settle(app, pagesIdle, "the restyled pages");
        }
        app.end();
        app.aside([&] {
            auto* box = settingsWindow->findChild<QComboBox*>(QStringLiteral("settings.appearance"));
            box->setCurrentIndex(box->findData(AppAppearances::rawValue(AppAppearance::light)));
            pauseFor(restyleSpan);
            return 0;
        });
        settle(app, pagesIdle, "the pages back in light");
        app.end();
        app.aside([&] {
            main->root()->library()->model()->setPage(ShellPage::home);
            pauseFor(std::chrono::milliseconds(300));
            main->activateWindow();
            QApplication::setActiveWindow(main.get());
            return 0;
        });
        settle(app, pagesIdle, "the home page");

        app.end();
        listen();
        app.begin("switching the appearance twice");
        for (const AppAppearance appearance : {AppAppearance::dark, AppAppearance::light}) {
            app.step("switching the appearance", [&] { AppAppearances::apply(appearance); });
            // No signal of ours need follow the switch: the loop turns on until the windows are
            // restyled, laid out and painted, so that each switch's own gaps are measured.
            pauseFor(restyleSpan);
            settle(app, pagesIdle, "the restyled pages");
        }

        // The reference: the same two switches made by the application's style sheet, as the
        // appearance was switched before, over the same pages without their windows' sheets.
        app.end();
        const QString lightSheet = appStyleSheet();
        app.aside([&] {
            // The windows' sheets are held by their parts: each goes, leaving what the part's own
            // code set.
            for (QWidget* widget : QApplication::allWidgets())
                if (const QString own = widget->styleSheet(); own.startsWith(lightSheet))
                    widget->setStyleSheet(own.mid(lightSheet.size()).trimmed());
            qApp->setStyleSheet(lightSheet);
            return 0;
        });
        listen();
        app.begin("reference: the application's sheet, twice");
        for (const bool dark : {true, false}) {
            app.step("setting the application's sheet", [&] {
                Theme::setCurrentAppearance({dark, false});
                qApp->setPalette(themePalette());
                qApp->setStyleSheet(appStyleSheet());
                emit AppearanceNotifier::shared().changed();
            });
            pauseFor(restyleSpan);
            settle(app, pagesIdle, "the restyled pages");
        }
        app.end();
        app.aside([&] {
            qApp->setStyleSheet(QString());
            AppAppearances::apply(AppAppearance::light);
            // The other windows take it in turns of their own, which stay out of the next phase.
            pauseFor(restyleSpan);
            return 0;
        });
        settingsWindow.reset();
        main.reset();
    }
    if (appearanceOnly) {
        showPlainWidget("reference: a plain widget");
        app.end();
        std::printf("\nGUI thread: gaps between turns of the event loop (goal: none over %.0f ms)\n", goalMilliseconds);
        printPhases(app.results());
        bool closed = false;
        session.lock(QStringLiteral("command"), [&] { closed = true; });
        waitUntil([&] { return closed; }, "the library to close");
        return;
    }
    if (!bankOnly) {
        showPlainWidget("reference: a plain widget beside the list");

        // Three rounds, each in a fresh view beside the list: a first document (the page is built),
        // a second one (the page is reused), then its Text and Info tabs, which are built when first
        // shown.
        const std::vector<LibraryRow> shownRows(model.rows().begin(), model.rows().end());
        const auto opened = [&](std::int64_t id) {
            const DocumentPageView* page = beside->preview();
            return pagesIdle() && page && page->model()->detail() && page->model()->detail()->row.id == id &&
                   !page->model()->pdf().isEmpty();
        };
        for (std::size_t round = 0; round < 3 && !shownRows.empty(); ++round) {
            const std::string of = " (round " + std::to_string(round + 1) + ")";
            app.end();
            beside = std::make_unique<DocumentsLayoutView>(window->model(), menus.get(), DocumentsPage::Hooks{});
            beside->resize(1060, 860);
            beside->show();
            pauseFor(std::chrono::milliseconds(500));
            for (const char* which : {"first", "second"}) {
                const std::int64_t id = shownRows[(round * 7 + (which[0] == 's' ? 3 : 0)) % shownRows.size()].id;
                app.end();
                listen();
                app.begin(std::string("opening a ") + which + " document" + of);
                app.step("choosing a document in the list", [&] { beside->showDocument(id); });
                settle(
                    app, [&] { return opened(id); }, "the document beside the list");
            }
            app.end();
            listen();
            app.begin("zooming in, out and turning a page" + of);
            PdfController& pdf = beside->preview()->model()->pdfController();
            for (const auto& [what, change] : std::initializer_list<std::pair<const char*, std::function<void()>>>{
                     {"zooming in", [&] { pdf.zoomIn(); }},
                     {"zooming out", [&] { pdf.zoomOut(); }},
                     {"turning a page", [&] { pdf.goToPage(pdf.page() % std::max(1, pdf.pages()) + 1); }}}) {
                app.step(what, change);
                settle(app, pagesIdle, "the PDF");
            }
            app.end();
            listen();
            app.begin("its Text and Info tabs" + of);
            for (const auto tab : {DocumentPageView::Tab::markdown, DocumentPageView::Tab::info}) {
                app.step("choosing a tab", [&] { beside->preview()->setTab(tab); });
                settle(app, pagesIdle, "the tab");
            }
            app.step("choosing the PDF tab", [&] { beside->preview()->setTab(DocumentPageView::Tab::pdf); });
            settle(app, pagesIdle, "the PDF tab");
        }

        app.end();
        listen();
        app.begin("dropping " + std::to_string(sizes.pdfs) + " PDFs on Import");
        const std::size_t thumbnailsBefore = ThumbnailCache::shared().renders();
        QList<QUrl> urls;
        for (const fs::path& file : dropped) urls.append(QUrl::fromLocalFile(QString::fromStdString(file.string())));
        QMimeData files;
        files.setUrls(urls);
        app.step("dropping the files on the Import page", [&] {
            QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(upload.get(), &enter);
            QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(upload.get(), &drop);
        });
        const auto total = static_cast<std::size_t>(sizes.documents);
        settle(
            app, [&] { return pagesIdle() && !model.adding() && model.rows().size() == total; },
            "the dropped documents' rows");
        dropMessage = model.message().value_or(QString());
        thumbnails = ThumbnailCache::shared().renders() - thumbnailsBefore;
    }
    if (documentsOnly) {
        app.end();
        std::printf("\nGUI thread: gaps between turns of the event loop (goal: none over %.0f ms)\n", goalMilliseconds);
        printPhases(app.results());
        printDelays(delays);
        std::printf("\nwhat ran: the drop said \"%s\"; %zu thumbnails rendered\n", dropMessage.toStdString().c_str(),
                    thumbnails);
        bool closed = false;
        session.lock(QStringLiteral("command"), [&] { closed = true; });
        waitUntil([&] { return closed; }, "the library to close");
        return;
    }

    app.end();
    listen();
    app.begin("importing a " + std::to_string(sizes.bankLines) + "-line bank file");
    // As a person does it: the More menu opened and read a moment, Import CSV… chosen in it, and a
    // moment in the file chooser.
    QPushButton* more = transactions->findChild<QPushButton*>(QStringLiteral("transactions.more"));
    if (!more || !more->menu()) throw std::runtime_error("the register has no More menu");
    app.step("opening More in the register",
             [&] { more->menu()->popup(more->mapToGlobal(QPoint(0, more->height()))); });
    pauseFor(std::chrono::milliseconds(300));
    app.step("choosing Import CSV\u2026 in the register", [&] {
        for (QAction* action : more->menu()->actions())
            if (action->text() == QStringLiteral("Import CSV\u2026")) action->trigger();
        more->menu()->hide();
    });
    QFileDialog* chooser = nullptr;
    waitUntil([&] { return (chooser = transactions->findChild<QFileDialog*>()) != nullptr && chooser->isVisible(); },
              "the file chooser");
    pauseFor(std::chrono::milliseconds(300));
    app.step("choosing the bank file", [&] {
        // The chooser's name field has the focus by now, and selectFile leaves a focused field as
        // it is: the name goes in as a person types it.
        chooser->selectFile(QString::fromStdString(bankFile.string()));
        if (auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(QString::fromStdString(bankFile.filename().string()));
        static_cast<QDialog*>(chooser)->accept();
    });
    BankImportSheet* found = nullptr;
    waitUntil([&] { return (found = transactions->findChild<BankImportSheet*>()) != nullptr; }, "the import sheet");
    QPointer<BankImportSheet> sheet(found);
    app.step("listening to the sheet", [&] { app.listen(sheet); });
    waitUntil([&] { return sheet->loaded() && sheet->settled(); }, "the sheet's reading");
    app.step("choosing a new bank account", [&] {
        sheet->setIssuer(QStringLiteral("Harbour Bank"));
        sheet->setTarget(QStringLiteral("new-bank"));
    });
    waitUntil([&] { return sheet->settled() && sheet->importButton()->isEnabled(); }, "the sheet's review");
    const std::uint64_t registerVersion = transactions->loader()->version();
    // The reports keep their old rows on screen while they read the new ones: they are done once the
    // facts of a newer load are made.
    const int reportsLoads = reports->completedLoads();
    int factsOfLoad = 0;
    const QMetaObject::Connection facts = QObject::connect(reports.get(), &ReportsPage::factsMade, reports.get(),
                                                           [&] { factsOfLoad = reports->completedLoads(); });
    const std::size_t wholeBefore = app.aside([] {
        const std::size_t now = residentNow();
        resetPeakResident();
        return now;
    });
    const std::size_t heapBefore = app.aside(residentBytes);
    const auto pressed = Clock::now();
    std::optional<Clock::time_point> registerShown, reportsShown;
    app.step("pressing Import", [&] { sheet->importButton()->click(); });
    waitUntil([&] { return !sheet || sheet->error(); }, "the bank import");
    if (sheet) throw std::runtime_error("the bank import failed: " + sheet->error()->toStdString());
    const auto commitEnded = Clock::now();
    settle(
        app,
        [&] {
            const bool shown = registerSettled(*transactions) && transactions->loader()->version() != registerVersion;
            if (shown && !registerShown) registerShown = Clock::now();
            const int reportLoads = reports->completedLoads();
            const bool reported = reportLoads > reportsLoads && factsOfLoad == reportLoads;
            if (reported && !reportsShown) reportsShown = Clock::now();
            return pagesIdle() && shown && reported;
        },
        "the register's and the reports' reload");
    QObject::disconnect(facts);
    const std::size_t registerRows = transactions->loader()->rows().size();
    const std::size_t wholeAfter = app.aside(residentNow);
    const std::size_t wholePeak = app.aside(peakResident);
    const std::size_t heapAfter = app.aside(residentBytes);
    const double registerHeld = app.aside([&] { return registerMiB(*transactions); });
    if (bankOnly) {
        // The register's window goes after its file chooser was used, as a person closes it.
        showPlainWidget("reference: a plain widget");
        app.end();
        listen();
        app.begin("closing the register");
        app.step("closing the register", [&] { transactions.reset(); });
        pauseFor(std::chrono::milliseconds(300));
    }

    app.end();
    // The row loader alone, with no page open to it, outside the phases.
    double loaderAlone = 0;
    const std::size_t rowsOwn = [&] {
        const auto loaderStart = Clock::now();
        const std::vector<LedgerTransaction> loaded = loadLedgerTransactions(*store, true);
        loaderAlone = millisecondsBetween(loaderStart, Clock::now());
        return ownBytes(loaded);
    }();
    QString backupNotice;
    std::uintmax_t backupBytes = 0;
    if (!bankOnly) {
        listen();
        app.begin("backing up " + std::to_string(sizes.documents) + " documents");
        const fs::path backup = root / "Library.quorrelbackup";
        session.choosePath = [&](VaultSessionModel::PathChoice, const QString&) {
            return QString::fromStdString(backup.string());
        };
        app.step("choosing Back Up\u2026", [&] { session.backUp(); });
        settle(
            app, [&] { return !session.backingUp() && pagesIdle(); }, "the backup");
        app.end();
        backupNotice = session.noticeTitle();
        backupBytes = fs::exists(backup) ? fs::file_size(backup) : 0;
    }

    std::printf("\nGUI thread: gaps between turns of the event loop (goal: none over %.0f ms)\n", goalMilliseconds);
    printPhases(app.results());
    printDelays(delays);
    const double shownAfter = millisecondsBetween(pressed, registerShown.value_or(pressed));
    std::printf("\n\nthe register after the bank import: %zu rows shown %.0f ms after Import (the commit "
                "%.0f ms, Financial Reports %.0f ms), the row loader alone "
                "%.0f ms, ratio %.2f; resident %+.1f MiB (the register's and the reports' rows) for rows whose own "
                "fields are %.1f MiB, "
                "ratio %.2f; the register's rows hold %.1f MiB, ratio %.2f",
                registerRows, shownAfter, millisecondsBetween(pressed, commitEnded),
                millisecondsBetween(pressed, reportsShown.value_or(pressed)), loaderAlone, shownAfter / loaderAlone,
                (static_cast<double>(heapAfter) - static_cast<double>(heapBefore)) / 1048576.0,
                static_cast<double>(rowsOwn) / 1048576.0,
                (static_cast<double>(heapAfter) - static_cast<double>(heapBefore)) / static_cast<double>(rowsOwn),
                registerHeld, registerHeld * 1048576.0 / static_cast<double>(rowsOwn));
    std::printf("\n\nthe whole process, as the system counts it: %.1f MiB resident before the import, %.1f MiB once "
                "the pages showed its rows (%+.1f MiB, ratio %.2f to the rows' own fields), %.1f MiB at its peak; the "
                "heap held %.1f MiB free",
                static_cast<double>(wholeBefore) / 1048576.0, static_cast<double>(wholeAfter) / 1048576.0,
                (static_cast<double>(wholeAfter) - static_cast<double>(wholeBefore)) / 1048576.0,
                (static_cast<double>(wholeAfter) - static_cast<double>(wholeBefore)) / static_cast<double>(rowsOwn),
                static_cast<double>(wholePeak) / 1048576.0,
                (static_cast<double>(wholeAfter) - static_cast<double>(heapAfter)) / 1048576.0);
    std::printf("\n\nwhat ran: the drop said \"%s\"; %zu thumbnails rendered; the register shows %zu rows after the "
                "bank import; the backup (%s) is %.1f MiB\n",
                dropMessage.toStdString().c_str(), thumbnails, registerRows, backupNotice.toStdString().c_str(),
                static_cast<double>(backupBytes) / 1048576.0);

    bool closed = false;
    session.lock(QStringLiteral("command"), [&] { closed = true; });
    waitUntil([&] { return closed; }, "the library to close");
}

// A new library set up in root, unlocked in session.
std::shared_ptr<ImportStore> setUpLibrary(VaultSessionModel& session) {
    session.setUp(QStringLiteral("amber lantern meadow elk"), RecoveryCode::generate(), false);
    waitUntil([&] { return !session.working(); }, "the library's set-up");
    if (session.state() != VaultSessionModel::State::unlocked)
        throw std::runtime_error("the library could not be set up: " + session.message().toStdString());
    return session.library();
}

// The main window over the session's library, open where first leaves it and settled there, then
// the pages' openings as phases of their own: each begins with the page asked for and ends once
// done holds and the page has gone quiet.
class MainWindowPhases {
public:
    MainWindowPhases(ProbedApplication& a, VaultSessionModel& s, const std::function<void(ShellModel&)>& first)
        : app(a), session(s) {
        app.aside([&] {
            main = std::make_unique<MainWindow>(nullptr, LibraryView::Hooks{}, AppCommands::AppActions{});
            main->root()->attach(session);
            main->resize(1280, 860);
            main->show();
            first(model());
            pauseFor(std::chrono::milliseconds(1500));
            return 0;
        });
    }
    ShellModel& model() const { return *main->root()->library()->model(); }
    MainWindow& window() const { return *main; }

    void phase(const std::string& name, const std::function<void()>& act, const std::function<bool()>& done) {
        begin(name);
        app.step(name.c_str(), act);
        settle(app, done, name.c_str());
    }
    // The reference: a plain widget with a line of text, shown as large as a page.
    void plainWidget(const QString& text) {
        begin("reference: a plain widget");
        std::unique_ptr<QWidget> plain;
        app.step("showing a plain widget", [&] {
            plain = std::make_unique<QWidget>();
            new QLabel(text, plain.get());
            plain->resize(760, 860);
            plain->show();
        });
        pauseFor(std::chrono::milliseconds(500));
        settle(
            app, [] { return true; }, "the plain widget");
        app.step("closing the plain widget", [&] { plain.reset(); });
    }
    // Prints the phases, closes the window and locks the library.
    void finish() {
        app.end();
        std::printf("\nGUI thread: gaps between turns of the event loop (goal: none over %.0f ms)\n", goalMilliseconds);
        printPhases(app.results());
        main.reset();
        bool closed = false;
        session.lock(QStringLiteral("command"), [&] { closed = true; });
        waitUntil([&] { return closed; }, "the library to close");
    }

private:
    void begin(const std::string& name) {
        app.end();
        for (QWidget* top : QApplication::topLevelWidgets()) app.listen(top);
        app.listen(&AppTasks::shared());
        app.listen(&LibraryChanges::shared());
        app.begin(name);
    }

    ProbedApplication& app;
    VaultSessionModel& session;
    std::unique_ptr<MainWindow> main;
};

// The accounting area in the main window, open on its dashboard, as a person opens its pages one
// after another over books of 77 journal entries (or of that many journal lines): each opening is a
// phase, with a plain widget shown first as the reference.
void runAccounting(ProbedApplication& app, int entries, std::int64_t lines, bool printAtOnce) {
    QTemporaryDir work;
    VaultSessionModel session(fs::path(work.path().toStdString()) / "Library");
    const std::shared_ptr<ImportStore> store = setUpLibrary(session);
    std::map<std::string, std::int64_t> byCode;
    for (const LedgerAccount& account : store->chart().accounts()) byCode[account.code] = account.id;
    const std::vector<std::pair<const char*, const char*>> movements = {
        {"1000", "4000"}, {"6110", "1000"}, {"6140", "2100"}, {"1000", "3000"}, {"6170", "1000"}, {"1500", "2500"}};
    // A year of entries up to today, some of them today's, so that the reports' default period
    // has figures (and the profit and loss its Print) whatever day the run falls on.
    const QDate today = QDate::currentDate();
    const auto movement = [&](std::int64_t n) {
        const auto& [debit, credit] = movements[static_cast<std::size_t>(n) % movements.size()];
        return std::tuple(byCode.at(debit), byCode.at(credit), std::int64_t(1000 + (n * 7919) % 250000));
    };
    if (lines == 0) {
        for (int n = 0; n < entries; ++n) {
            const auto [debit, credit, cents] = movement(n);
            const std::string day = today.addDays(-(n % 12) * 30).toString(Qt::ISODate).toStdString();
            store->journal().postEntry(day, "Entry " + std::to_string(n + 1), {{debit, cents, 0}, {credit, 0, cents}});
        }
        std::printf("set up: %d journal entries\n", entries);
    } else {
        // Books at size in one transaction of the journal's own rows, two lines an entry over the
        // year up to today; posting them one by one would take the run's hour.
        const auto start = Clock::now();
        std::vector<std::string> days;
        for (int d = 0; d < 365; ++d) days.push_back(today.addDays(-d).toString(Qt::ISODate).toStdString());
        store->database().transaction([&](const SQLConnection& c) {
            for (std::int64_t n = 0; n < lines / 2; ++n) {
                const auto [debit, credit, cents] = movement(n);
                c.execute("INSERT INTO journal_entries (id, date, memo, posted_at) VALUES (?1, ?2, ?3, 0)",
                          {n + 1, days[static_cast<std::size_t>(n % 365)], "Entry " + std::to_string(n + 1)});
                c.execute("INSERT INTO journal_lines VALUES (?1, 0, ?2, ?3, 0), (?1, 1, ?4, 0, ?3)",
                          {n + 1, debit, cents, credit});
            }
        });
        std::printf("set up: %lld journal lines in %.0f ms\n", static_cast<long long>(lines / 2 * 2),
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }

    AppSettings::shared().setValue(SettingKeys::tourDone, true);
    AppSettings::shared().setValue(SettingKeys::accountingSimple, false);
    QTemporaryDir printed;
    qputenv("QOR_PRINT_TO", printed.path().toUtf8());
    // The accounting area open on its dashboard, as a person comes to the books.
    MainWindowPhases pages(app, session, [](ShellModel& model) {
        model.setAccountingTab(AccountingTab::dashboard);
        model.setPage(ShellPage::accounting);
    });
    ShellModel* model = &pages.model();
    const auto section = [&]() -> QWidget* {
        auto* area = pages.window().findChild<AccountingPage*>();
        return area ? area->section() : nullptr;
    };
    pages.plainWidget(QStringLiteral("Journal Entries"));

    // Opening a section whose page says when its first load is shown.
    const auto openLoading = [&]<class Page>(const std::string& name, AccountingTab tab, Page*) {
        bool done = false;
        pages.phase(
            name,
            [&] {
                model->setAccountingTab(tab);
                if (auto* page = qobject_cast<Page*>(section()))
                    QObject::connect(page, &Page::loadFinished, page, [&done] { done = true; });
            },
            [&] { return done; });
    };
    openLoading("opening Journal Entries", AccountingTab::journalEntries, static_cast<JournalEntriesPage*>(nullptr));
    openLoading("opening the Chart of Accounts", AccountingTab::chartOfAccounts,
                static_cast<ChartOfAccountsPage*>(nullptr));
    const auto reports = [&] { return qobject_cast<ReportsPage*>(section()); };
    // The profit and loss offers its Print in the report bar once its own load is done.
    const auto printButton = [&]() -> PrintReportButton* {
        PrintReportButton* print = nullptr;
        for (PrintReportButton* button : reports()->findChildren<PrintReportButton*>())
            if (button->isVisible()) print = button;
        return print;
    };
    // On a display the print panel comes up; it is closed once drawn, as a person cancels it.
    const auto closeShownPanels = [] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* panel = qobject_cast<QDialog*>(top);
                panel && panel->isVisible() && panel->windowHandle() && panel->windowHandle()->isExposed())
                QTimer::singleShot(300, panel, [panel] { panel->reject(); });
    };
    bool printedOnce = false;
    // The panel cold: Print pressed the moment the profit and loss offers it, before anything of
    // printing was made ahead while the page was idle.
    if (printAtOnce) {
        bool pressed = false;
        pages.phase(
            "opening Financial Reports, Print at once", [&] { model->setAccountingTab(AccountingTab::reports); },
            [&] {
                PrintReportButton* print = reports() ? printButton() : nullptr;
                if (print && !pressed) {
                    pressed = true;
                    QObject::connect(print, &PrintReportButton::printed, print, [&](bool) { printedOnce = true; });
                    print->click();
                }
                closeShownPanels();
                return printedOnce;
            });
        printedOnce = false;
    }
    pages.phase(
        "opening Financial Reports", [&] { model->setAccountingTab(AccountingTab::reports); },
        [&] { return reports() && reports()->transactionsLoaded() && reports()->figuresSettled() && printButton(); });
    pages.phase(
        "pressing Print on the profit and loss",
        [&] {
            PrintReportButton* print = printButton();
            if (!print) throw std::runtime_error("the profit and loss has no Print button");
            QObject::connect(print, &PrintReportButton::printed, print, [&](bool) { printedOnce = true; });
            print->click();
        },
        [&] {
            closeShownPanels();
            return printedOnce;
        });
    // Print pressed again the moment the panel has gone, before a panel is made ahead again.
    int printedTwice = 0;
    pages.phase(
        "pressing Print again at once",
        [&] {
            PrintReportButton* print = printButton();
            if (!print) throw std::runtime_error("the profit and loss has no Print button");
            QObject::connect(print, &PrintReportButton::printed, print, [&, print](bool) {
                if (++printedTwice == 1) QTimer::singleShot(0, print, [print] { print->click(); });
            });
            print->click();
        },
        [&] {
            closeShownPanels();
            return printedTwice >= 2;
        });
    pages.phase(
        "choosing the Ratios tab", [&] { reports()->choose(PayablesReport::ratios); },
        [&] { return reports()->findChild<QWidget*>(QStringLiteral("ratiosReport")) != nullptr; });
    pages.finish();
}

// The chat page in the main window over a library of saved chats, as a person first comes to it
// from Home: a plain widget shown as the reference, then the page's first opening in the process,
// Home again and the page's second opening.
void runChat(ProbedApplication& app, int chats) {
    QTemporaryDir work;
    VaultSessionModel session(fs::path(work.path().toStdString()) / "Library");
    const std::shared_ptr<ImportStore> store = setUpLibrary(session);
    for (int n = 0; n < chats; ++n) {
        Answer answer;
        answer.question = "How much did I spend at the market in week " + std::to_string(n + 1) + "?";
        answer.answer = "You spent $" + std::to_string(40 + n) + ".50 at Corner Market that week.";
        store->chats().saveTurn(answer.question, answer, std::nullopt, std::nullopt, std::nullopt, false);
    }
    std::printf("set up: %d saved chats\n", chats);

    AppSettings::shared().setValue(SettingKeys::tourDone, true);
    MainWindowPhases pages(app, session, [](ShellModel& model) { model.setPage(ShellPage::home); });
    pages.plainWidget(QStringLiteral("New Chat"));
    const auto listed = [&] {
        const auto* chat = pages.window().findChild<ChatModel*>();
        return chat && !chat->loadingChats() && chat->chats().size() == static_cast<std::size_t>(chats);
    };
    // Shown and painted, and its conversations listed.
    const auto opened = [&, shown = std::optional<Clock::time_point>()]() mutable {
        if (!listed()) return false;
        if (!shown) shown = Clock::now();
        return Clock::now() - *shown > std::chrono::milliseconds(500);
    };
    pages.phase(
        "opening the chat page", [&] { pages.model().setPage(ShellPage::chat); }, opened);
    pages.phase(
        "going back to Home", [&] { pages.model().setPage(ShellPage::home); }, [] { return true; });
    pages.phase(
        "opening the chat page again", [&] { pages.model().setPage(ShellPage::chat); }, listed);
    pages.finish();
}

// A process spinning on each core this one may run on, for as long as this lives; each ends with
// its parent, however that ends.
class BusyCores {
public:
    BusyCores() {
        cpu_set_t mine;
        CPU_ZERO(&mine);
        if (sched_getaffinity(0, sizeof mine, &mine) != 0) return;
        const pid_t parent = getpid();
        std::string named;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (!CPU_ISSET(cpu, &mine)) continue;
            const pid_t child = fork();
            if (child == 0) spin(cpu, parent);
            if (child < 0) continue;
            children.push_back(child);
            named += (named.empty() ? "" : ",") + std::to_string(cpu);
        }
        std::printf("busy: a process spinning on each of cores %s\n", named.c_str());
    }
    ~BusyCores() {
        for (const pid_t child : children) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

private:
    [[noreturn]] static void spin(int cpu, pid_t parent) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) std::_Exit(0);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        sched_setaffinity(0, sizeof one, &one);
        volatile unsigned long turns = 0;
        for (;;) turns = turns + 1;
    }

    std::vector<pid_t> children;
};

} // namespace

int main(int argc, char** argv) {
    // The heap as the application sets it up.
    qor::ProcessHeap::mergeFreedBlocksAtOnce();
    // The page service that shows the documents, unless one is named already.
    ::setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 0);
    bool quick = false, bankOnly = false, documentsOnly = false, appearanceOnly = false, tracing = false,
         accountingOnly = false, chatOnly = false, dark = false, busy = false, printAtOnce = false;
    std::int64_t lines = 0;
    for (int i = 1; i < argc; ++i) {
        quick = quick || std::strcmp(argv[i], "--quick") == 0;
        accountingOnly = accountingOnly || std::strcmp(argv[i], "--accounting") == 0;
        chatOnly = chatOnly || std::strcmp(argv[i], "--chat") == 0;
        bankOnly = bankOnly || std::strcmp(argv[i], "--bank") == 0;
        documentsOnly = documentsOnly || std::strcmp(argv[i], "--documents") == 0;
        appearanceOnly = appearanceOnly || std::strcmp(argv[i], "--appearance") == 0;
        tracing = tracing || std::strcmp(argv[i], "--trace") == 0;
        dark = dark || std::strcmp(argv[i], "--dark") == 0;
        busy = busy || std::strcmp(argv[i], "--busy") == 0;
        printAtOnce = printAtOnce || std::strcmp(argv[i], "--print-at-once") == 0;
        if (std::strcmp(argv[i], "--lines") == 0 && i + 1 < argc) lines = std::strtoll(argv[++i], nullptr, 10);
    }
    // Before any thread of the program's own: the spinning children are plain copies of it.
    const std::unique_ptr<BusyCores> busyCores = busy ? std::make_unique<BusyCores>() : nullptr;
    // QOR_BENCH_PLATFORM names another platform, such as xcb on a display, where the print
    // panel and the window system take their part.
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("QOR_BENCH_PLATFORM") ? QByteArray("offscreen")
                                                                                 : qgetenv("QOR_BENCH_PLATFORM"));
    // The main window shows the library only on a computer that can run the models.
    if (qEnvironmentVariableIsEmpty("QOR_TEST_MODELS")) qputenv("QOR_TEST_MODELS", "/nonexistent");
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    ProbedApplication app(argc, argv);
    app.tracing = tracing;
    QApplication::setOrganizationName(QStringLiteral("QuorrelBench"));
    PrintPanel::setModule(QStringLiteral(QOR_PRINT_MODULE));
    registerAppFonts();
    AppAppearances::apply(dark && accountingOnly ? AppAppearance::dark : AppAppearance::light);
    HomeCurrency::setCachedCode(std::string("USD"));
    qor::testing::KeyringDaemon keyring;
    keyring.start();
    try {
        if (accountingOnly) {
            runAccounting(app, 77, lines, printAtOnce);
            return 0;
        }
        if (chatOnly) {
            runChat(app, 30);
            return 0;
        }
        Sizes sizes = bankOnly         ? bankSizes
                      : documentsOnly  ? (quick ? quickDocumentsSizes : documentsSizes)
                      : appearanceOnly ? appearanceSizes
                      : quick          ? quickSizes
                                       : fullSizes;
        if (quick && bankOnly) sizes.bankLines = quickSizes.bankLines;
        const Only only = bankOnly         ? Only::bank
                          : documentsOnly  ? Only::documents
                          : appearanceOnly ? Only::appearance
                                           : Only::all;
        run(app, sizes, only);
    } catch (const std::exception& error) {
        std::printf("%s\n", error.what());
        return 1;
    }
    return 0;
}

#include "GuiLatencyBench.moc"
