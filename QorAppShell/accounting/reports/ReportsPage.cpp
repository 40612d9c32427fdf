/*
 * Shows one financial report at a time under a picker and keeps what the reports share: the
 * period, the as-of day, the rows read, the bills and the sums. The first show puts up a
 * placeholder; a timer then makes the report and starts the load. loadTransactions reads on a
 * worker and ends in loaded or failed, and loaded hands one unpacked copy to makeFigures and
 * makeInsightFacts. A new period repeats those two without a new read. Large results are swapped
 * out, their widgets replaced, and only then released away from the GUI thread.
 */
#include "accounting/reports/ReportsPage.h"

#include "appcore/LedgerText.h"
#include "appearance/AccessibleHeading.h"
#include "appearance/Announce.h"
#include "accounting/register/LedgerRowCache.h"
#include "appcore/AppSettings.h"
#include "appearance/AppStyle.h"
#include "appcore/AppTasks.h"
#include "appearance/RetireWidget.h"
#include "helpers/CalendarLogic.h"
#include "appcore/ComputeTask.h"
#include "accounting/ledgerkit/AfterWindowEvents.h"
#include "accounting/ledgerkit/FreedMemory.h"
#include "accounting/ledgerkit/LedgerAlert.h"
#include "helpers/LedgerCSVExport.h"
#include "accounting/insights/LedgerInsightsCard.h"
#include "accounting/ledgerkit/LedgerNote.h"
#include "accounting/ledgerreports/LedgerProblemsBanner.h"
#include "accounting/budgets/LedgerProfitLossCard.h"
#include "accounting/ledgerreports/LedgerStatements.h"
#include "accounting/ledgerkit/LedgerTabLink.h"
#include "accounting/ledgerreports/LedgerTaxYear.h"
#include "states/LoadedView.h"
#include "controls/PageBody.h"
#include "accounting/reports/PayablesAgingReport.h"
#include "accounting/reports/PayablesCashFlow.h"
#include "accounting/reports/PayablesRatios.h"
#include "accounting/reports/PayablesReportPeriod.h"
#include "appearance/QorButtonStyle.h"
#include "states/QueryError.h"
#include "states/SkeletonBlock.h"
#include "appearance/Symbols.h"
#include "theme/Theme.h"
#include "accounting/register/TransactionsLoader.h"
#include "controls/ToneLabel.h"
#include "appcore/UserMessage.h"

#include <store/ImportStore.h>
#include <store/books/JournalStore.h>
#include <store/books/LedgerReportStore.h>
#include <services/Inflected.h>
#include <ledger/LedgerRows.h>
#include <ledger/TransactionLabels.h>

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTimeZone>
#include <QTimer>
#include <mutex>
#include <utility>

namespace qor {

namespace PayablesReports {

const QList<PayablesReport>& allCases() {
    // The picker follows this order, and fromRawValue searches only this list, so a report left
    // out of it can be neither picked nor restored from the settings.
    static const QList<PayablesReport> all = {
        PayablesReport::profitLoss,   PayablesReport::byPayee,  PayablesReport::taxYear, PayablesReport::balanceSheet,
        PayablesReport::trialBalance, PayablesReport::cashFlow, PayablesReport::aging,   PayablesReport::ratios};
    return all;
}

// The text is both the picker's title and the value kept in the settings. Rewording one makes
// stored fall back to Profit & Loss for a person who had that report open last.
QString rawValue(PayablesReport report) {
    switch (report) {
    case PayablesReport::profitLoss:
        return QStringLiteral("Profit & Loss");
    case PayablesReport::byPayee:
        return QStringLiteral("By Payee");
    case PayablesReport::taxYear:
        return QStringLiteral("Calendar Year");
    case PayablesReport::balanceSheet:
        return QStringLiteral("Balance Sheet");
    case PayablesReport::trialBalance:
        return QStringLiteral("Trial Balance");
    case PayablesReport::cashFlow:
        return QStringLiteral("Cash Flow");
    case PayablesReport::aging:
        return QStringLiteral("Aging");
    case PayablesReport::ratios:
        return QStringLiteral("Ratios");
    }
    return {};
}

std::optional<PayablesReport> fromRawValue(const QString& raw) {
    for (PayablesReport report : allCases())
        if (rawValue(report) == raw) return report;
    return std::nullopt;
}

QString summary(PayablesReport report) {
    switch (report) {
    case PayablesReport::profitLoss:
        return QStringLiteral("Shows your revenue minus expenses for a period");
    case PayablesReport::byPayee:
        return QStringLiteral("Shows what you paid each payee, year by year");
    case PayablesReport::taxYear:
        return QStringLiteral("Gathers a year\u2019s tax documents and what you spent, by category and by payee");
    case PayablesReport::balanceSheet:
        return QStringLiteral("Shows what you own, owe, and your net worth at a point in time");
    case PayablesReport::trialBalance:
        return QStringLiteral("A check that all your books are in balance \u2014 debits should equal credits");
    case PayablesReport::cashFlow:
        return QStringLiteral("Shows how cash moved in and out \u2014 operating, investing, financing");
    case PayablesReport::aging:
        return QStringLiteral("Shows unpaid vendor bills grouped by how overdue they are");
    case PayablesReport::ratios:
        return QStringLiteral("Key financial ratios \u2014 liquidity, profitability, solvency");
    }
    return {};
}

// Simple mode leaves out Trial Balance, Cash Flow and Ratios; keepReportInMode moves the page off
// one of these when the mode no longer offers it.
QList<PayablesReport> available(bool simple) {
    if (!simple) return allCases();
    return {PayablesReport::profitLoss, PayablesReport::byPayee, PayablesReport::taxYear, PayablesReport::balanceSheet,
            PayablesReport::aging};
}

// A missing or unknown value gives Profit & Loss. The mode is not looked at here, so a report of
// Advanced can come back in simple mode until the first show corrects it.
PayablesReport stored() {
    return fromRawValue(AppSettings::shared().value(storageKey).toString()).value_or(PayablesReport::profitLoss);
}

// Decides whether the note on unposted transactions applies and whether the progress line has rows
// to wait for. Only Profit & Loss depends on the mode: it sums categorized transactions in simple
// mode and reads the books otherwise. Aging gives false although it does not wait for the
// transactions either, so showProgress excludes it by name.
bool readsBooks(PayablesReport report, bool simple) {
    switch (report) {
    case PayablesReport::balanceSheet:
    case PayablesReport::trialBalance:
    case PayablesReport::cashFlow:
    case PayablesReport::ratios:
        return true;
    case PayablesReport::profitLoss:
        return !simple;
    case PayablesReport::byPayee:
    case PayablesReport::taxYear:
    case PayablesReport::aging:
        return false;
    }
    return false;
}

// The noun is inflected by the count and the rest by the branch: 1 gives "1 categorized
// transaction isn't in your books yet", 3 gives "3 categorized transactions aren't in your books
// yet".
QString unpostedText(std::int64_t count) {
    const QString phrase = QString::fromStdString(
        inflected("^[%lld categorized transaction](inflect: true)", static_cast<long long>(count)));
    const QString rest =
        count == 1 ? QStringLiteral("isn\u2019t in your books yet, so this report leaves it out. Post to Books on "
                                    "Transactions adds it. Receipts and bills count through the bank or card line "
                                    "that paid them.")
                   : QStringLiteral("aren\u2019t in your books yet, so this report leaves them out. Post to Books on "
                                    "Transactions adds them. Receipts and bills count through the bank or card line "
                                    "that paid them.");
    return phrase + QLatin1Char(' ') + rest;
}

} // namespace PayablesReports

// Counts the statement lines that have a category, are not covered and have no journal entry. Of
// five rows, one covered, one not from a statement, one with category -1 and one posted, the
// answer is 1.
std::int64_t ReportsBooks::unpostedCount(const PackedTransactions& rows, const std::vector<JournalEntry>& entries) {
    const std::set<std::string> posted = rows.postedIDs(entries);
    std::int64_t count = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const PackedTransactions::Entry& row = rows.entry(i);
        if (row.has(PackedTransactions::covered) || !row.has(PackedTransactions::statement) || row.category < 0)
            continue;
        // With nothing posted the lookup is skipped, which saves making a string from the id of
        // each row.
        if (posted.empty() || !posted.count(std::string(rows.id(i)))) ++count;
    }
    return count;
}

// Reads and packs the rows itself; the page uses the overload below with the rows the shared cache
// already holds.
ReportsBooks ReportsBooks::load(ImportStore& store, std::stop_token stop) {
    return load(store, std::make_shared<const PackedTransactions>(LedgerRows::load(store, stop), pagesLocale()), stop);
}

ReportsBooks ReportsBooks::load(ImportStore& store, std::shared_ptr<const PackedTransactions> ledger,
                                std::stop_token stop) {
    ReportsBooks books;
    books.ledger = std::move(ledger);
    // Looked at between the costly steps. A stopped load throws rather than returning half-filled
    // books, and the page's callback drops that exception without a message.
    if (stop.stop_requested()) throw LedgerLoadCancelled();
    books.unposted = unpostedCount(*books.ledger, store.journal().journalEntries());
    if (stop.stop_requested()) throw LedgerLoadCancelled();
    // Learned once per load, so that a new period only sums.
    books.insightContext = LedgerInsightFacts::context(store, books.rows(), systemLocaleName());
    return books;
}

namespace {

// Opened on 2025-03-10, the page starts with 2025-01-01 up to now. If the zone gives the day no
// valid start, the period begins and ends at now.
QDateTime firstOfYear(const QDateTime& now) {
    const QDateTime start = QDate(now.date().year(), 1, 1).startOfDay(now.timeZone());
    return start.isValid() ? start : now;
}

bool hasLines(const LedgerProfitLoss& report) { return !report.revenue.empty() || !report.expenses.empty(); }

QBoxLayout* column(QWidget* owner, int spacing) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

// Each kind of background work has its own QObject as its handle, so that dropping the figures,
// for instance, leaves the facts and the bills running.
ReportsPage::ReportsPage(Open o, QWidget* parent)
    : QWidget(parent), open(std::move(o)), tab(PayablesReports::stored()), last(QDateTime::currentDateTime()),
      asOfDay(QDate::currentDate()), rowsTask(new QObject(this)), billsTask(new QObject(this)),
      factsTask(new QObject(this)), figuresTask(new QObject(this)), exportTask(new QObject(this)),
      unpackTask(new QObject(this)), bodyTimer(new QTimer(this)) {
    setObjectName(QStringLiteral("accounting.section.reports"));
    first = firstOfYear(last);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* body = new PageBody(1280, 16, true, this);

    auto* title = new QLabel(QStringLiteral("Financial Reports"), body);
    title->setFont(appFont(18, QFont::DemiBold));
    markAccessibleHeading(title);
    body->addSection(title);
    body->addSection(new LedgerProblemsBanner(body));
    reports = new ReportChoice(QStringLiteral("Report"), pickerTitles(), PayablesReports::rawValue(tab), body);
    reports->setObjectName(QStringLiteral("reports.picker"));
    reports->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(reports, &ReportChoice::picked, this, [this](const QString& raw) {
        if (const auto report = PayablesReports::fromRawValue(raw)) choose(*report);
    });
    body->addSection(reports);
    summary = new ToneLabel(
        PayablesReports::summary(tab), appBodyFont(), [] { return Theme::mutedForeground(); }, body);
    summary->setObjectName(QStringLiteral("reports.summary"));
    summary->setWordWrap(true);
    body->addSection(summary);
    progressNote = new ToneLabel(
        QString(), appBodyFont(), [] { return Theme::mutedForeground(); }, body);
    progressNote->setObjectName(QStringLiteral("reports.progress"));
    progressNote->setWordWrap(true);
    // Its line is kept when it goes, so that the report below does not jump up as the read ends.
    QSizePolicy keep = progressNote->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    progressNote->setSizePolicy(keep);
    progressNote->hide();
    body->addSection(progressNote);
    // Polls the cache's count four times a second during a wait; showProgress starts and stops
    // this timer itself.
    progressTimer = new QTimer(this);
    progressTimer->setInterval(250);
    connect(progressTimer, &QTimer::timeout, this, &ReportsPage::showProgress);
    auto* notes = new QWidget(body);
    noteHolder = new QVBoxLayout(notes);
    noteHolder->setContentsMargins(0, 0, 0, 0);
    body->addSection(notes);
    auto* reportArea = new QWidget(body);
    areaHolder = new QVBoxLayout(reportArea);
    areaHolder->setContentsMargins(0, 0, 0, 0);
    body->addSection(reportArea, 1);
    layout->addWidget(body);

    // The report comes after the page's frame, with the window's own events between, so that neither
    // holds the window up alone. The period fields, the costliest part of the reports that show
    // them, are made unshown the same way before their report.
    bodyTimer->setSingleShot(true);
    bodyTimer->setInterval(0);
    connect(bodyTimer, &QTimer::timeout, this, [this] {
        // With the fields still to make, the first round makes only them and sets the timer again;
        // the second round finds them and makes the report. If the person chose another report in
        // between, choose has already drawn it and cleared reportPending, so only the load is
        // left.
        if (reportPending && !fields && (tab == PayablesReport::profitLoss || tab == PayablesReport::cashFlow)) {
            periodControls();
            return afterWindowEvents(bodyTimer, [this] { bodyTimer->start(); });
        }
        if (reportPending) showReport();
        load();
    });

    connect(&AppSettings::shared(), &AppSettings::changed, this, [this](const QString& key) {
        if (key == SettingKeys::accountingSimple) modeChanged();
    });
    // Before the first show a change needs no answer, since that show loads anyway. shown stays
    // true afterwards, so a page that is hidden again still follows the cache.
    LedgerRowCache::shared().onChange(this, [this] {
        if (shown) load();
    });
}

// The workers hold their own share of the stop source and the flag, so they can still read them
// after the page is gone.
ReportsPage::~ReportsPage() {
    if (loading) loading->request_stop();
    if (billsCancelled) billsCancelled->store(true);
    releaseOffWindow(std::move(facts));
}

void ReportsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shown) return;
    shown = true;
    keepReportInMode();
    // keepReportInMode may have switched to Profit & Loss and so drawn the report already; then no
    // placeholder is wanted.
    if (area) return load();
    // Until the report is made its place shows it loading.
    area = new SkeletonBlock(256, areaHolder->parentWidget());
    areaHolder->addWidget(area);
    reportPending = true;
    afterWindowEvents(bodyTimer, [this] { bodyTimer->start(); });
}

QString ReportsPage::startDay() const { return calendarDayString(first); }
QString ReportsPage::endDay() const { return calendarDayString(last); }
QString ReportsPage::spanText() const { return ReportPeriods::spanText(startDay(), endDay()); }

// For the first quarter of 2025 this gives "profit-and-loss-2025-01-01-to-2025-03-31.csv".
QString ReportsPage::profitAndLossFileName(const QString& startDay, const QString& endDay) {
    return QStringLiteral("profit-and-loss-") + startDay + QStringLiteral("-to-") + endDay + QStringLiteral(".csv");
}

// The setting and the picker are written even when the same report is chosen again; the report
// itself is made anew only on a change.
void ReportsPage::choose(PayablesReport report) {
    const bool wasAging = tab == PayablesReport::aging;
    const bool changed = report != tab;
    tab = report;
    AppSettings::shared().setValue(PayablesReports::storageKey, PayablesReports::rawValue(report));
    rebuildPicker();
    if (!changed) return;
    showReport();
    const bool aging = report == PayablesReport::aging;
    // Only a move into or out of Aging concerns the bills, and before the first show load will
    // read them. This aging is the local flag, not the report widget that showBills uses.
    if (aging == wasAging || !shown) return;
    if (aging) return loadBills();
    // Away from Aging the bills are read again on the next return.
    if (billsCancelled) billsCancelled->store(true);
    AppTasks::shared().drop(billsTask);
}

// The rows already read are summed again for the new days, with no new read. fields->setPeriod
// sends no signal, so a change that began in the fields does not come round again. Without books
// unpackOnce gives null and the facts are left alone.
void ReportsPage::setPeriod(const QDateTime& start, const QDateTime& end) {
    if (start == first && end == last) return;
    first = start;
    last = end;
    if (fields) fields->setPeriod(first, last);
    if (cashFlow) cashFlow->setPeriod(startDay(), endDay(), spanText());
    const auto rows = unpackOnce(books);
    makeFigures(rows);
    makeInsightFacts(rows);
}

QStringList ReportsPage::pickerTitles() {
    QStringList titles;
    for (PayablesReport report : PayablesReports::available(accountingSimple()))
        titles << PayablesReports::rawValue(report);
    return titles;
}

void ReportsPage::rebuildPicker() { reports->setItems(pickerTitles(), PayablesReports::rawValue(tab)); }

void ReportsPage::keepReportInMode() {
    if (PayablesReports::available(accountingSimple()).contains(tab)) return;
    // Announced before choose, because the sentence names the report being left and choose
    // overwrites tab.
    announce(this, QStringLiteral("Switched to Profit & Loss. ") + PayablesReports::rawValue(tab) +
                       QStringLiteral(" is in Advanced."));
    choose(PayablesReport::profitLoss);
}

void ReportsPage::modeChanged() {
    // keepReportInMode draws the new report itself when it has to switch, so the old tab is
    // remembered to avoid drawing twice.
    const PayablesReport before = tab;
    rebuildPicker();
    keepReportInMode();
    // Profit & Loss reads the transactions in one mode and the books in the other.
    if (tab == before && shown) showReport();
    // Going to Advanced lets the sums go; going to simple mode works them out from the rows
    // already read. The facts serve both modes and are not made again.
    makeFigures();
}

void ReportsPage::load() {
    AppSettings::shared().setValue(PayablesReports::ranKey, true);
    loadTransactions();
    if (tab == PayablesReport::aging) loadBills();
}

// While the rows are read, the line says how far; once they are in, that they are added up.
void ReportsPage::showProgress() {
    const bool simple = accountingSimple();
    // Only a report drawn from the transactions waits for them; one of the books is drawn already.
    const bool needsRows = !PayablesReports::readsBooks(tab, simple) && tab != PayablesReport::aging;
    // In simple mode Profit & Loss waits twice: readingRows holds during the read, then books is
    // set while figuresReady is still false and the text turns to adding up. By Payee and the year
    // report leave the line once the rows are read.
    const bool addingUp = needsRows && tab == PayablesReport::profitLoss && books && !figuresReady && simple;
    const bool waiting = needsRows && (readingRows || addingUp);
    progressNote->setVisible(waiting);
    if (!waiting) return progressTimer->stop();
    if (!progressTimer->isActive()) progressTimer->start();
    const QLocale locale;
    if (addingUp) {
        progressNote->setText(QStringLiteral("Adding up ") +
                              locale.toString(static_cast<qulonglong>(books->ledger->size())) +
                              QStringLiteral(" transactions\u2026"));
        return;
    }
    // Before the cache knows a total, or when it is zero, the line goes without numbers.
    const auto read = LedgerRowCache::shared().progress();
    if (!read || read->total == 0) {
        progressNote->setText(QStringLiteral("Reading your transactions\u2026"));
        return;
    }
    // The count is held to the total, so the line cannot say "1,050 of 1,000".
    progressNote->setText(QStringLiteral("Reading your transactions: ") +
                          locale.toString(static_cast<qulonglong>(std::min(read->made, read->total))) +
                          QStringLiteral(" of ") + locale.toString(static_cast<qulonglong>(read->total)) +
                          QStringLiteral("\u2026"));
}

void ReportsPage::loadTransactions() {
    readingRows = true;
    showProgress();
    if (loading) loading->request_stop();
    loading = std::make_shared<std::stop_source>();
    // A box shared by both callbacks: the worker puts the finished books in it and the GUI thread
    // takes them out. It is read only when there is no error, so it has been filled by then.
    auto read = std::make_shared<std::shared_ptr<const ReportsBooks>>();
    LedgerRowCache::shared().read(
        rowsTask,
        [stop = loading->get_token(), read](ImportStore& store, const LedgerRowCache::Rows& ledger) {
            // Made on the worker, so the GUI thread never copies the rows.
            *read = std::make_shared<const ReportsBooks>(ReportsBooks::load(store, ledger, stop));
        },
        [this, read](std::exception_ptr error) {
            if (!error) return loaded(std::move(*read));
            try {
                std::rethrow_exception(error);
            } catch (const LedgerLoadCancelled&) {
                // The stop came from a newer load or from the page's end. readingRows is left as
                // it is, because a newer load has set it for itself.
                return;
            } catch (...) {
                failed(TransactionsLoader::failureMessage(error));
            }
        });
}

void ReportsPage::loadBills() {
    // The former read watches its own flag, so it is told to stop before the member points to a
    // new one.
    if (billsCancelled) billsCancelled->store(true);
    billsCancelled = std::make_shared<std::atomic<bool>>(false);
    AppTasks::shared().library(
        billsTask, [flag = billsCancelled](ImportStore& store) { return loadPayablesBills(store, flag.get()); },
        [this](const Outcome<std::vector<PayablesBill>>& outcome) {
            if (outcome.ok()) {
                billList = std::make_shared<const std::vector<PayablesBill>>(outcome.value());
                // showBills looks at the failure first, so an old one left here would hide the new
                // bills. After a failure the former list is kept in billList but not shown.
                billsFailure.reset();
            } else {
                try {
                    std::rethrow_exception(outcome.error());
                } catch (const BillsLoadCancelled&) {
                    return;
                } catch (...) {
                    billsFailure = TransactionsLoader::failureMessage(outcome.error());
                }
            }
            showBills();
            emit billsFinished();
        });
}

// aging is set only while that report stands; bills that come after the person has left are kept
// for its next showing.
void ReportsPage::showBills() {
    if (!aging) return;
    if (billsFailure) return aging->setFailed(*billsFailure);
    // Until the first bills come the report shows that they are loading.
    aging->setBills(billList);
}

void ReportsPage::loaded(std::shared_ptr<const ReportsBooks> read) {
    readingRows = false;
    // The old books are held to the end of this method, so that the steps between can replace what
    // still uses them and the last share is not dropped on the GUI thread midway.
    std::shared_ptr<const ReportsBooks> old = std::exchange(books, std::move(read));
    failedMessage.reset();
    // Must be raised before refreshTransactionsReport, which compares it with reportRowsLoad to
    // see that its rows are of an earlier load.
    ++loads;
    showNote();
    refreshTransactionsReport();
    const auto rows = unpackOnce(books);
    makeInsightFacts(rows);
    // Set before makeFigures, which in Advanced finishes within the call and emits
    // transactionsFinished at once.
    finishPending = true;
    makeFigures(rows);
    showProgress();
    releaseOffWindow(std::move(old));
}

void ReportsPage::failed(const QString& message) {
    readingRows = false;
    std::shared_ptr<const ReportsBooks> old = std::move(books);
    // Sums still running belong to the books just given up; dropped, they cannot bring figures
    // back after the failure is shown.
    AppTasks::shared().drop(figuresTask);
    std::shared_ptr<const LedgerProfitLoss> oldFigures = std::move(figures);
    releaseOffWindow(std::move(figuresRows));
    // Ready here means that no sums are awaited, not that there are any: figures is null now, and
    // refreshProfitLoss shows the failure instead of a placeholder.
    figuresReady = true;
    finishPending = false;
    failedMessage = message;
    dropTransactionsRows();
    showNote();
    refreshTransactionsReport();
    refreshProfitLoss();
    // Released only after refreshProfitLoss has replaced the card that shared them.
    releaseOffWindow(std::move(oldFigures));
    releaseOffWindow(std::move(old));
    emit transactionsFinished();
}

// A million unpacked rows are a gigabyte: the figures and the facts share one copy, made by whichever
// runs first, and the last to finish lets it go on the compute pool.
struct ReportsPage::Unpacked {
    std::shared_ptr<const ReportsBooks> books;
    std::once_flag once;
    std::vector<LedgerTransaction> rows;

    const std::vector<LedgerTransaction>& get() {
        // Two workers may ask at once. The second waits until the first has filled rows, and both
        // then read the same vector. If unpacking throws, the flag stays unset and the next caller
        // tries again.
        std::call_once(once, [this] { rows = books->rows(); });
        return rows;
    }
};

// Nothing is unpacked yet, so this costs the GUI thread next to nothing; the rows are made by the
// first get on a worker.
std::shared_ptr<ReportsPage::Unpacked> ReportsPage::unpackOnce(std::shared_ptr<const ReportsBooks> books) {
    if (!books) return nullptr;
    auto unpacked = std::make_shared<Unpacked>();
    unpacked->books = std::move(books);
    return unpacked;
}

// A million rows take longer than a frame to add up, so the GUI thread is handed the sums.
void ReportsPage::makeFigures(std::shared_ptr<Unpacked> rows) {
    // finishPending is set once a load and taken back here, so transactionsFinished follows a
    // load's sums and not the sums of a mere change of period. If the period changes while a
    // load's sums run, the signal comes with whichever sums finish.
    const auto finish = [this] {
        refreshProfitLoss();
        if (std::exchange(finishPending, false)) emit transactionsFinished();
    };
    if (!books || !accountingSimple()) {
        AppTasks::shared().drop(figuresTask);
        std::shared_ptr<const LedgerProfitLoss> old = std::move(figures);
        releaseOffWindow(std::move(figuresRows));
        figuresFailure.reset();
        // True with books but no figures in Advanced, where there is nothing to wait for. Without
        // books it is false, so that simple mode keeps its placeholder until the read ends or
        // fails.
        figuresReady = books != nullptr;
        finish();
        return releaseOffWindow(std::move(old));
    }
    figuresReady = false;
    showProgress();
    // The job gets the days as text and a share of the rows, all taken here on the GUI thread, so
    // that the worker touches no member of the page.
    computeTask(
        figuresTask,
        [rows = rows ? std::move(rows) : unpackOnce(books), from = startDay().toStdString(),
         to = endDay().toStdString()]() mutable {
            const std::vector<LedgerTransaction>& all = rows->get();
            LedgerProfitLoss made = LedgerProfitLoss::placed(all, from, to, LedgerProfitLoss::pairedCardPayments(all));
            // The lines point into the unpacked rows, which leave out the covered lines the packed ones hold.
            const PackedTransactions& packed = *rows->books->ledger;
            // Maps a place among the unpacked rows to its place among the packed ones. With packed
            // rows 0 to 4 of which 1 and 3 are covered it holds 0, 2, 4, so a line's place 1
            // becomes 2. This relies on both keeping the same order.
            std::vector<std::uint32_t> packedPlace;
            packedPlace.reserve(all.size());
            for (std::size_t i = 0; i < packed.size(); ++i)
                if (!packed.entry(i).has(PackedTransactions::covered))
                    packedPlace.push_back(static_cast<std::uint32_t>(i));
            for (auto* section : {&made.revenue, &made.expenses})
                for (LedgerProfitLoss::Line& line : *section)
                    for (std::uint32_t& place : line.places) place = packedPlace[place];
            // Let go here, so that if this was the last share the rows are freed on the worker and
            // not along with the job later.
            rows.reset();
            return std::make_shared<const LedgerProfitLoss>(std::move(made));
        },
        [this, finish, ledger = books->ledger](const Outcome<std::shared_ptr<const LedgerProfitLoss>>& outcome) {
            std::shared_ptr<const LedgerProfitLoss> old =
                std::exchange(figures, outcome.ok() ? outcome.value() : nullptr);
            // The packed rows these places point into, as they were when the job began. books may
            // have been replaced since, and its rows would not match the places.
            figuresRows = outcome.ok() ? ledger : nullptr;
            figuresFailure = outcome.ok() ? std::nullopt : std::optional(userMessage(outcome.error()));
            figuresReady = true;
            showProgress();
            // The card and the print button that shared the old statement go first.
            finish();
            releaseOffWindow(std::move(old));
            // The rows unpacked for the sums are gone.
            handBackFreedMemorySoon();
        });
}

const std::vector<InsightFact>& ReportsPage::insightFacts() const {
    static const std::vector<InsightFact> none;
    return facts ? *facts : none;
}

// The facts are made on the compute pool, beside the million rows it unpacked and let go there. A
// free on the GUI thread of the pool's blocks can make the allocator gather every small block the
// pool freed in its heap first, for tens of milliseconds: the page keeps the pool's facts, the card
// a copy of its own, and the facts they replace are let go on the pool.
void ReportsPage::makeInsightFacts(std::shared_ptr<Unpacked> rows) {
    if (!books) return;
    // The card may not exist yet, so the wait is also noted for refreshProfitLoss, which tells a
    // card it makes later.
    factsPending = true;
    if (insights) insights->awaitFacts();
    computeTask(
        factsTask,
        [rows = rows ? std::move(rows) : unpackOnce(books), start = first, end = last]() mutable {
            auto facts = LedgerInsightFacts::facts(rows->get(), clockTime(start), clockTime(end),
                                                   std::chrono::system_clock::now(), rows->books->insightContext);
            // As with the figures, whichever job ends last frees the unpacked rows on the pool.
            rows.reset();
            return std::make_shared<const std::vector<InsightFact>>(std::move(facts));
        },
        [this](const Outcome<std::shared_ptr<const std::vector<InsightFact>>>& outcome) {
            // Sums too large for the facts leave the card without any.
            std::shared_ptr<const std::vector<InsightFact>> old =
                std::exchange(facts, outcome.ok() ? outcome.value() : nullptr);
            factsPending = false;
            if (insights) insights->setFacts(insightFacts());
            releaseOffWindow(std::move(old));
            handBackFreedMemorySoon();
            emit factsMade();
        });
}

// One set of fields serves the page for its whole life. Profit & Loss and Cash Flow borrow it in
// turn, and between them it stays hidden under the page.
ReportPeriodFields* ReportsPage::periodControls() {
    if (fields) return fields;
    fields = new ReportPeriodFields(first, last, this);
    fields->hide();
    connect(fields, &ReportPeriodFields::periodChanged, this,
            [this](const QDateTime& start, const QDateTime& end) { setPeriod(start, end); });
    return fields;
}

void ReportsPage::keepFields() {
    if (!fields || fields->parentWidget() == this) return;
    fields->hide();
    fields->setParent(this);
}

void ReportsPage::showReport() {
    reportPending = false;
    summary->setText(PayablesReports::summary(tab));
    // Before the old report is retired: the fields may be its children and would go with it.
    keepFields();
    retireWidget(std::exchange(area, nullptr));
    // After the report that showed them went, so that their last holder frees them off the GUI thread.
    if (tab != PayablesReport::byPayee && tab != PayablesReport::taxYear) dropTransactionsRows();
    // Each report is made in its place, so that its parts polish with the page's sheet as they are
    // measured rather than each reading the whole sheet for itself and restyling once placed.
    QWidget* place = areaHolder->parentWidget();
    switch (tab) {
    case PayablesReport::profitLoss:
        area = makeProfitLoss();
        break;
    case PayablesReport::byPayee:
    case PayablesReport::taxYear:
        area = makeTransactionsReport(tab);
        break;
    case PayablesReport::balanceSheet:
    case PayablesReport::trialBalance: {
        LedgerAsOfReport* report = nullptr;
        if (tab == PayablesReport::balanceSheet)
            report = new LedgerBalanceSheetReport(asOfDay, place);
        else
            report = new LedgerTrialBalanceReport(asOfDay, place);
        // Balance Sheet, Trial Balance and Aging share one as-of day while the page lives.
        connect(report, &LedgerAsOfReport::asOfChanged, this, [this](const QDate& day) { asOfDay = day; });
        area = report;
        break;
    }
    case PayablesReport::cashFlow: {
        // The statement shows the page's period controls in its own bar.
        cashFlow = new PayablesCashFlow(startDay(), endDay(), spanText(), periodControls(), place);
        fields->show();
        area = cashFlow;
        break;
    }
    case PayablesReport::aging: {
        aging = new PayablesAgingReport(asOfDay, place);
        connect(aging, &PayablesAgingReport::asOfChanged, this, [this](const QDate& day) { asOfDay = day; });
        connect(aging, &PayablesAgingReport::retryRequested, this, [this] { loadBills(); });
        // Gives the new report what is at hand at once: the failure, or the list from an earlier
        // visit until a new read replaces it.
        showBills();
        area = aging;
        break;
    }
    // The ratios keep their own days.
    case PayablesReport::ratios:
        area = new PayablesRatios(QDate::currentDate(), place);
        break;
    }
    areaHolder->addWidget(area);
    showNote();
    showProgress();
}

void ReportsPage::showNote() {
    // The note is made afresh each time, since both the count and the report it applies to may
    // have changed. Its holder is shown only while it has a note in it.
    retireWidget(std::exchange(note, nullptr));
    noteHolder->parentWidget()->setVisible(false);
    if (!books || books->unposted < 1 || !PayablesReports::readsBooks(tab, accountingSimple())) return;
    note = new QWidget(noteHolder->parentWidget());
    note->setObjectName(QStringLiteral("reports.unposted"));
    QBoxLayout* layout = column(note, 8);
    layout->addWidget(new LedgerNote(PayablesReports::unpostedText(books->unposted), note));
    auto* link = new LedgerTabLink(AccountingTab::transactions, std::nullopt, note);
    link->setText(QStringLiteral("Go to Transactions"));
    styleButton(link, ButtonVariant::outline, true);
    layout->addWidget(link, 0, Qt::AlignLeft);
    noteHolder->addWidget(note);
    noteHolder->parentWidget()->setVisible(true);
}

QWidget* ReportsPage::makeTransactionsReport(PayablesReport report) {
    // Cleared so that refreshTransactionsReport makes a new report instead of keeping the former
    // one. It picks the kind by tab, which must therefore be set already.
    transactionsReport = nullptr;
    transactionsView =
        new LoadedView(QStringLiteral("Couldn\u2019t read the transactions"), 3, [this] { loadTransactions(); });
    transactionsView->setObjectName(report == PayablesReport::byPayee ? QStringLiteral("reports.byPayee")
                                                                      : QStringLiteral("reports.taxYear"));
    refreshTransactionsReport();
    return transactionsView;
}

void ReportsPage::refreshTransactionsReport() {
    if (!transactionsView) return;
    if (!books) {
        // With neither books nor a failure the view is left alone and goes on showing that it
        // loads.
        if (failedMessage) transactionsView->setFailed(*failedMessage);
        return;
    }
    if (!transactionsReport) {
        // Until the rows are unpacked the report has the ones of the last load, or none.
        const auto rows = reportRows ? reportRows : std::make_shared<const std::vector<LedgerTransaction>>();
        if (tab == PayablesReport::byPayee)
            transactionsReport = new LedgerPayeeReport(rows);
        else
            transactionsReport = new LedgerTaxYearReport(rows, open);
    }
    // The report is made once for a view and later loads only change its rows. It has to be put
    // back when the view shows something else, such as the failure of an earlier read.
    if (transactionsView->current() != transactionsReport) transactionsView->setContent(transactionsReport);
    if (reportRowsLoad != loads) unpackTransactionsReport();
}

// The books and the load's number are both taken at the start. If load 2 ends while load 1 is
// unpacked, reportRowsLoad becomes 1 and still differs from loads, so those rows do not pass for
// the newest.
void ReportsPage::unpackTransactionsReport() {
    computeTask(
        unpackTask, [read = books] { return std::make_shared<const std::vector<LedgerTransaction>>(read->rows()); },
        [this, load = loads](const Outcome<std::shared_ptr<const std::vector<LedgerTransaction>>>& outcome) {
            // reportRowsLoad keeps its old value, so the next refresh tries to unpack again.
            if (!outcome.ok()) return;
            std::shared_ptr<const std::vector<LedgerTransaction>> old = std::exchange(reportRows, outcome.value());
            reportRowsLoad = load;
            if (auto* payees = qobject_cast<LedgerPayeeReport*>(transactionsReport.data()))
                payees->setTransactions(reportRows);
            else if (auto* year = qobject_cast<LedgerTaxYearReport*>(transactionsReport.data()))
                year->setTransactions(reportRows);
            releaseOffWindow(std::move(old));
        });
}

void ReportsPage::dropTransactionsRows() {
    AppTasks::shared().drop(unpackTask);
    // Marks that the rows of no load are held, so the next By Payee or year report unpacks its
    // own.
    reportRowsLoad = -1;
    releaseOffWindow(std::move(reportRows));
}

// Lays out a left column with the bar, the statement and a stretch, and the insights beside or
// below it. In Advanced the statement is made here and stays; in simple mode refreshProfitLoss
// puts in the card, an error or a placeholder and replaces it at each call.
QWidget* ReportsPage::makeProfitLoss() {
    auto* whole = new QWidget(areaHolder->parentWidget());
    whole->setObjectName(QStringLiteral("reports.profitLoss"));
    section = whole;
    // wide still holds the answer from the last time, so a report opened again starts in the
    // arrangement it had.
    sectionRow = new QBoxLayout(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, whole);
    sectionRow->setContentsMargins(0, 0, 0, 0);
    sectionRow->setSpacing(16);

    auto* left = new QWidget(whole);
    reportColumn = column(left, 16);
    auto* bar = new QWidget(left);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(0, 0, 0, 0);
    barRow->setSpacing(12);
    periodControls()->setParent(bar);
    barRow->addWidget(fields, 0, Qt::AlignBottom);
    // Changing a widget's parent hides it, so the fields have to be shown again.
    fields->show();
    barRow->addStretch(1);
    barButtons = new QHBoxLayout;
    barButtons->setSpacing(8);
    // Print and Export come with the report; their room is kept from the start, so that the period
    // buttons take the form they keep rather than turning into a menu as the buttons arrive.
    {
        // These two buttons are made only to be measured and are gone at the closing brace, before
        // they could be seen. The rooms take over their widths.
        const PrintReportButton print(QString(), {}, bar);
        QPushButton exportSize(symbolIcon(QStringLiteral("square.and.arrow.up")), QStringLiteral("Export\u2026"), bar);
        styleButton(&exportSize, ButtonVariant::outline, true);
        printRoom = new QWidget(bar);
        printRoom->setFixedSize(print.sizeHint().width(), 1);
        exportRoom = new QWidget(bar);
        exportRoom->setFixedSize(exportSize.sizeHint().width(), 1);
    }
    // Emptied, so that the new button cannot print the report shown before. The button reads paper
    // when it is used, so a later offerPrinting needs no new button.
    paper = {};
    printing = new PrintReportButton(
        QStringLiteral("Profit and Loss"), [this] { return paper ? paper() : PaperReport{}; }, bar);
    printing->hide();
    exporting = new QPushButton(symbolIcon(QStringLiteral("square.and.arrow.up")), QStringLiteral("Export\u2026"), bar);
    exporting->setObjectName(QStringLiteral("reports.export"));
    exporting->setToolTip(QStringLiteral("Save this report as a spreadsheet file (CSV)"));
    styleButton(exporting, ButtonVariant::outline, true);
    connect(exporting, &QPushButton::clicked, this, [this] { exportProfitAndLoss(); });
    exporting->hide();
    barButtons->addWidget(printing, 0, Qt::AlignBottom);
    barButtons->addWidget(printRoom, 0, Qt::AlignBottom);
    barButtons->addWidget(exporting, 0, Qt::AlignBottom);
    barButtons->addWidget(exportRoom, 0, Qt::AlignBottom);
    barRow->addLayout(barButtons);
    reportColumn->addWidget(bar);
    if (!accountingSimple()) {
        auto* ledger = new LedgerProfitLossReport(startDay(), endDay(), left);
        // Its printing stands in the bar beside Export, as the simple report's does.
        connect(ledger, &LedgerProfitLossReport::loadFinished, this, [this, ledger] {
            offerPrinting(ledger->paper());
            offerExport();
        });
        profitLossContent = ledger;
        reportColumn->addWidget(profitLossContent);
    }
    reportColumn->addStretch(1);
    sectionRow->addWidget(left, 1, Qt::AlignTop);

    insightsHolder = new QWidget(whole);
    insightsHolder->setObjectName(QStringLiteral("reports.insights"));
    column(insightsHolder, 0);
    sectionRow->addWidget(insightsHolder, 0, Qt::AlignTop);
    // The former card stood in a section already retired; a null pointer makes refreshProfitLoss
    // put a new one in this holder.
    insights = nullptr;
    whole->installEventFilter(this);
    arrangeProfitLoss();
    refreshProfitLoss();
    return whole;
}

void ReportsPage::offerPrinting(PaperContent content) {
    paper = std::move(content);
    showInRow(printing, printRoom, static_cast<bool>(paper));
}

// A button stands in its room's place while offered; the room keeps the place otherwise.
void ReportsPage::showInRow(QWidget* button, QWidget* room, bool offered) {
    // The room goes first: a shown button may have the row laid out at once.
    room->setVisible(!offered);
    button->setVisible(offered);
}

void ReportsPage::offerExport() {
    if (!exporting) return;
    // Holds the reason the button is disabled, which also becomes its tooltip. In simple mode no
    // reason is given while the sums are missing, because refreshProfitLoss hides the button then.
    std::optional<QString> nothing;
    const QString none = QStringLiteral("Nothing to export: no revenue or expenses for these dates");
    if (accountingSimple()) {
        if (figuresReady && figures && !hasLines(*figures)) nothing = none;
    } else if (auto* ledger = qobject_cast<LedgerProfitLossReport*>(profitLossContent.data())) {
        if (!ledger->isLoaded())
            nothing = QStringLiteral("Nothing to export until the report is read");
        else if (ledger->statement() && ledger->statement()->empty)
            nothing = none;
    }
    exporting->setEnabled(!nothing);
    exporting->setToolTip(nothing.value_or(QStringLiteral("Save this report as a spreadsheet file (CSV)")));
}

bool ReportsPage::eventFilter(QObject* watched, QEvent* event) {
    // The section's width decides between one column and two, so each resize asks again. The event
    // is passed on as usual.
    if (watched == section && event->type() == QEvent::Resize) arrangeProfitLoss();
    return QWidget::eventFilter(watched, event);
}

void ReportsPage::arrangeProfitLoss() {
    if (!section || !sectionRow) return;
    // The section asks no more room than the one column needs, so that its width is what the page
    // offers; side by side it also needs its report's own least width beside the insights.
    QWidget* report = reportColumn->parentWidget();
    const int narrowest = std::max(report->minimumSizeHint().width(), insightsHolder->minimumSizeHint().width());
    section->setMinimumWidth(narrowest);
    // Side by side takes the report's least width, the 16 between the parts and the insights. A
    // report needing 700 beside insights of 300 needs 1016, or wideWidth if that is larger.
    const int threshold = std::max(wideWidth, report->minimumSizeHint().width() + 16 + insightsWidth);
    // Until the section has been shown or given a size its width means nothing, so wide keeps its
    // last value.
    if (section->isVisible() || section->testAttribute(Qt::WA_Resized)) wide = section->width() >= threshold;
    sectionRow->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    if (wide) {
        insightsHolder->setFixedWidth(insightsWidth);
    } else {
        // setFixedWidth set both limits, so both have to be lifted before the insights can take
        // the width of the single column.
        insightsHolder->setMinimumWidth(0);
        insightsHolder->setMaximumWidth(QWIDGETSIZE_MAX);
    }
}

// Brings the Profit & Loss section in line with the page's state. It is called when the section is
// made, after the sums and after a failed read, and does nothing while another report stands.
void ReportsPage::refreshProfitLoss() {
    if (!section) return;
    const bool simple = accountingSimple();
    // Advanced mode shows the books' own figures; the categories' are worked out for simple mode only.
    const std::shared_ptr<const LedgerProfitLoss> report = simple && figuresReady ? figures : nullptr;

    if (simple) {
        retireWidget(std::exchange(profitLossContent, nullptr));
        QWidget* shownContent = nullptr;
        QWidget* parent = reportColumn->parentWidget();
        // report is null both while the sums run and after they failed; figuresReady in the next
        // branch tells the two apart, so that a wait shows a placeholder and not an error.
        if (books && report) {
            // An opened line reads its rows as they are drawn, from the ones the figures were made from.
            shownContent = new LedgerProfitLossCard(
                report, spanText(), open, parent, [rows = figuresRows](const LedgerProfitLoss::Line& line) {
                    // The packed rows are held by value and live as long as this function does.
                    // line is held by reference and belongs to the statement the card was given.
                    return LedgerProfitLossCard::LineRows{
                        line.places.size(), [rows, &line](std::size_t i) { return rows->transaction(line.places[i]); }};
                });
        } else if ((books && figuresReady) || failedMessage) {
            // Sums too large for the period fail like a failed read.
            const QString message = failedMessage.value_or(QStringLiteral("The amounts are too large."));
            shownContent = new QueryError(
                message, QStringLiteral("Couldn\u2019t build the report"), [this] { loadTransactions(); }, parent);
        } else {
            shownContent = new SkeletonBlock(256, parent);
        }
        profitLossContent = shownContent;
        // Place 1 is below the bar and above the stretch.
        reportColumn->insertWidget(1, shownContent);
    } else if (auto* ledger = qobject_cast<LedgerProfitLossReport*>(profitLossContent.data())) {
        // Advanced keeps its report and only passes on the days. Its loadFinished then offers
        // printing and export again.
        ledger->setSpan(startDay(), endDay());
    }

    // The bar's trailing group: print for the statement shown when it has lines, as the books' own
    // report offers it, and export unless simple mode has no figures.
    if (simple && report && hasLines(*report))
        offerPrinting([figures = report, span = spanText()] { return LedgerProfitLossCard::paper(*figures, span); });
    else if (auto* ledger = qobject_cast<LedgerProfitLossReport*>(profitLossContent.data()))
        offerPrinting(ledger->paper());
    else
        offerPrinting({});
    const bool exportable = !simple || report;
    showInRow(exporting, exportRoom, exportable);
    offerExport();

    // The insights column: a placeholder while loading, nothing after a failure.
    QBoxLayout* side = qobject_cast<QBoxLayout*>(insightsHolder->layout());
    if (books) {
        // An existing card is kept over new loads and periods, and makeInsightFacts hands it the
        // new facts.
        if (!insights) {
            retireLayoutItems(side);
            insights = new LedgerInsightsCard(insightFacts(), open, insightsHolder);
            if (factsPending) insights->awaitFacts();
            side->addWidget(insights);
        }
    } else {
        // Each call without books empties the column first, so that placeholders do not pile up.
        retireLayoutItems(side);
        insights = nullptr;
        if (!failedMessage) side->addWidget(new SkeletonBlock(160, insightsHolder));
    }
    insightsHolder->setVisible(books || !failedMessage);
    // The new contents may need another least width, which moves the point where two columns fit.
    arrangeProfitLoss();
}

// Simple mode saves the sums already made. Advanced reads the statement again from the store
// rather than taking the one on screen. The name and the days are both taken at the click, so they
// agree even if the period changes during the read.
void ReportsPage::exportProfitAndLoss() {
    const QString name = profitAndLossFileName(startDay(), endDay());
    if (accountingSimple()) {
        // Sums that failed are reported with their own message; sums still running or missing end
        // the export quietly.
        if (figuresFailure) return presentLedgerAlert(this, *figuresFailure);
        if (!figuresReady || !figures) return;
        saveCSVFile(this, name, {QStringLiteral("Section"), QStringLiteral("Category"), QStringLiteral("Amount")},
                    csvRowsOf(figures->csvRows()));
        return;
    }
    AppTasks::shared().library(
        exportTask,
        [from = startDay().toStdString(), to = endDay().toStdString()](ImportStore& store) {
            return ProfitLossStatement(store.ledgerReports().profitAndLoss(from, to)).csvRows();
        },
        [this, name](const Outcome<QList<QStringList>>& outcome) {
            if (!outcome.ok()) return presentLedgerAlert(this, userMessage(outcome.error()));
            saveCSVFile(this, name,
                        {QStringLiteral("Section"), QStringLiteral("Code"), QStringLiteral("Account"),
                         QStringLiteral("Amount")},
                        outcome.value());
        });
}

} // namespace qor

#include "moc_ReportsPage.cpp"
