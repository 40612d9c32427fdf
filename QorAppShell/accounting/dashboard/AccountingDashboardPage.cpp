/*
 * Reads the books on a worker, works out one period at a time from them in a separate task, and
 * lays the result out on the page. A load ends in loaded or failed; loaded keeps the books and
 * calls computePeriod, whose result display puts on the page. Choosing another period or mode
 * enters at computePeriod and reuses the books. The fields books, period and failedMessage hold
 * the state, and showState picks the visible panel from the last two. Starting a load or a
 * computation first asks the earlier one of its kind to stop.
 */
#include "accounting/dashboard/AccountingDashboardPage.h"

#include "appcore/LibraryChanges.h"
#include "appcore/AppSettings.h"
#include "appearance/AppStyle.h"
#include "appcore/AppTasks.h"
#include "appearance/RetireWidget.h"
#include <ledger/SharedLedgerRows.h>
#include "helpers/CalendarLogic.h"
#include "appcore/ComputeTask.h"
#include "appearance/ControlLabels.h"
#include "controls/FlowLayout.h"
#include "controls/Hairline.h"
#include "accounting/ledgerkit/LedgerAttentionRow.h"
#include "accounting/ledgerkit/LedgerDateEdit.h"
#include "accounting/budgets/LedgerBudgetCard.h"
#include "accounting/ledgerkit/LedgerChecklist.h"
#include "accounting/dashboard/LedgerFigureStrip.h"
#include "accounting/ledgerkit/LedgerFilters.h"
#include "accounting/ledgerkit/LedgerTabLink.h"
#include "accounting/ledgerkit/SpacedSymbol.h"
#include "appcore/LedgerText.h"
#include "controls/PageBody.h"
#include "appearance/QorButtonStyle.h"
#include "states/QueryError.h"
#include "states/SkeletonBlock.h"
#include "controls/ToneLabel.h"
#include "appcore/UserMessage.h"

#include <store/ImportStore.h>
#include <store/money/CategoryStore.h>
#include <store/books/ChartOfAccountsStore.h>

#include <QDateEdit>
#include <QTimeZone>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <utility>

namespace qor {

// The summary sentence in rich text, its amounts semibold in their colours, drawn again in the
// colours of a new appearance.
class AccountingDashboardPage::SentenceLabel : public QLabel {
public:
    explicit SentenceLabel(QWidget* parent) : QLabel(parent) {
        setObjectName(QStringLiteral("dashboard.sentence"));
        setFont(appFont(16));
        setTextFormat(Qt::RichText);
        setWordWrap(true);
        setMaximumWidth(640);
        setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    // The plain text goes into the accessible name as well, and the page's sentence() reads it
    // back from there, so it stays free of the markup that render adds.
    void setRuns(QList<AccountingDashboardPage::SentenceRun> sentence) {
        runs = std::move(sentence);
        setAccessibleName(AccountingDashboardPage::plainText(runs));
        render();
    }

protected:
    // The colours are written into the HTML as fixed values, so a palette change alone would leave
    // the amounts in the old ones; the text has to be built again.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::PaletteChange) render();
        return QLabel::event(event);
    }

private:
    void render() {
        QString html;
        for (const AccountingDashboardPage::SentenceRun& run : runs) {
            if (!run.tone) {
                // The label reads its text as rich text, so a run holding < or & would be taken as
                // markup unless escaped.
                html += run.text.toHtmlEscaped();
                continue;
            }
            html += QStringLiteral("<span style=\"font-weight:600; color:%1\">%2</span>")
                        .arg(Theme::color(*run.tone).name(), run.text.toHtmlEscaped());
        }
        // Setting the same text again would cost a needless layout pass, as when a palette change
        // leaves both tones as they were.
        if (html != text()) setText(html);
    }
    QList<AccountingDashboardPage::SentenceRun> runs;
};

namespace {

// Whether a row still waits for a category. When covered is set, only its importID decides:
// without one the row counts, even if the row has a category of its own. Otherwise a row counts
// when it has no category.
bool counts(const LedgerTransaction& row) {
    if (row.covered) return !row.covered->importID;
    return !row.category;
}

// A frame around a widget with a rule along its top and its bottom edge.
QWidget* ruled(QWidget* inner, QWidget* parent) {
    // Adding inner to the column makes the frame its parent, so retiring the frame takes the row
    // with it. attentionRow relies on this too when it searches the frame for its child.
    auto* frame = new QWidget(parent);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHairline(frame));
    column->addWidget(inner);
    column->addWidget(makeHairline(frame));
    return frame;
}

// Hands the chart block back through chart, because refreshControls hides that one block in simple
// mode while the rest of the placeholder stays.
QWidget* makeSkeleton(QWidget*& chart, QWidget* parent) {
    auto* column = new QWidget(parent);
    column->setAccessibleName(QString());
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(28);
    auto* headline = new SkeletonBlock(32, column);
    headline->setMaximumWidth(384);
    layout->addWidget(headline, 0, Qt::AlignHCenter);
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    for (int i = 0; i < 3; ++i) row->addWidget(new SkeletonBlock(96, column));
    layout->addLayout(row);
    chart = new SkeletonBlock(280, column);
    layout->addWidget(chart);
    layout->addStretch(1);
    return column;
}

} // namespace

// The rows have to be in place before the insight context is made, since context is given
// books.rows().
DashboardBooks DashboardBooks::load(ImportStore& store, std::stop_token stop) {
    DashboardBooks books;
    books.held = sharedUncoveredTransactions(store, stop);
    books.hasAccounts = !store.chart().accounts().empty();
    books.budgets = store.categories().budgets();
    books.categories = store.categories().transactionCategories();
    books.insightContext = LedgerInsightFacts::context(store, books.rows(), systemLocaleName());
    return books;
}

// Prefers the pairing held by the learned patterns and works out its own only without them. Under
// call_once, threads that arrive together wait for one result; if the work throws, the flag stays
// unset and the next caller tries again.
const LedgerProfitLoss::PairedPayments& DashboardBooks::paired() const {
    if (insightContext.patterns) return insightContext.patterns->paired(rows());
    std::call_once(shared->pairing, [&] { shared->paired = LedgerProfitLoss::pairedCardPayments(rows()); });
    return shared->paired;
}

// Keeps the lines of one month only: asking for "2024-06" after "2024-05" replaces the earlier
// entry. That is why the result is returned as a copy; a reference could be overwritten by a
// caller with another month. The lock is held during the work, and paired() inside it uses its own
// once flag, so the two don't block each other.
std::vector<LedgerBudgetLine> DashboardBooks::budgetLines(const std::string& month) const {
    const std::lock_guard lock(shared->budgetsLock);
    if (!shared->budgetLines || shared->budgetLines->first != month)
        shared->budgetLines.emplace(month, LedgerBudgetLine::lines(categories, budgets, rows(), month, paired()));
    return shared->budgetLines->second;
}

const LedgerDayIndex& DashboardBooks::days() const {
    if (insightContext.patterns) return insightContext.patterns->days;
    std::call_once(shared->indexing, [&] { shared->days = LedgerDayIndex(rows()); });
    return shared->days;
}

// Narrows the rows to the period by day first, then sums them. The bounds become day strings, so
// their time of day plays no part in which rows are chosen.
LedgerFigures DashboardBooks::figures(const QDateTime& start, const QDateTime& end) const {
    const LedgerFigures::Rows within =
        days().days(rows(), calendarDayString(start).toStdString(), calendarDayString(end).toStdString());
    if (!insightContext.patterns) return LedgerFigures(within, start, end, paired());
    // Each row's line was found once for every period.
    const LedgerLineTable& lines = insightContext.patterns->lines(rows());
    // The line table is used only if it answers for exactly these rows. Otherwise the figures are
    // summed with the pairing, as they are when there are no patterns.
    if (!lines.holds(rows())) return LedgerFigures(within, start, end, paired());
    return LedgerFigures(within, start, end, [&](const LedgerFigures::Rows& some) { return lines.sums(rows(), some); });
}

// One pass over the rows fills both results. The tests are independent, so a covered row that has
// a category can raise toCategorize and set hasCategorized too. Reading the two fields afterwards
// needs no lock, because call_once makes the finished writes visible to each caller.
const DashboardBooks::Shared& DashboardBooks::counted() const {
    std::call_once(shared->counting, [&] {
        for (const LedgerTransaction& row : rows()) {
            if (counts(row)) ++shared->toCategorize;
            if (row.category) shared->hasCategorized = true;
        }
    });
    return *shared;
}

// A period that already spans two months or more is its own trend. A shorter one gets a wider
// window, and if that window can't be expressed as valid dates, the period's own figures are used
// under the ordinary title.
LedgerTrend DashboardPeriod::trendOf(const DashboardBooks& books, const LedgerFigures& figures, const QDateTime& end) {
    if (figures.months.size() >= 2) return {QStringLiteral("Revenue & Expense Trend"), figures};
    // Five months back plus the end's own month makes six. An end of 20 August gives 20 March, and
    // the window then opens on 1 March, in the time zone of the end.
    const QDate back = end.date().addMonths(-5);
    if (!back.isValid()) return {QStringLiteral("Revenue & Expense Trend"), figures};
    const QDateTime start = QDate(back.year(), back.month(), 1).startOfDay(end.timeZone());
    if (!start.isValid()) return {QStringLiteral("Revenue & Expense Trend"), figures};
    return {QStringLiteral("Revenue & Expenses, Last 6 Months"), books.figures(start, end)};
}

// Runs off the GUI thread on books that other computations may be using at the same moment, so it
// changes them only through the guarded Shared block. In simple mode the trend, budget lines and
// facts stay empty.
DashboardPeriod DashboardPeriod::compute(const DashboardBooks& books, const LedgerRanges::Bounds& bounds, bool simple,
                                         std::stop_token stop) {
    DashboardPeriod period;
    period.figures = books.figures(bounds.start, bounds.end);
    // Stop requests are looked at between the costly steps. Throwing leaves no half-filled period
    // for the page to show.
    if (stop.stop_requested()) throw LedgerLoadCancelled();
    if (!simple) period.trend = trendOf(books, period.figures, bounds.end);
    // The budgets are this month's whatever the period.
    if (!simple && !books.budgets.empty())
        period.budgetLines = books.budgetLines(calendarDayString(QDateTime::currentDateTime()).left(7).toStdString());
    if (stop.stop_requested()) throw LedgerLoadCancelled();
    if (!simple)
        period.facts = LedgerInsightFacts::facts(books.rows(), clockTime(bounds.start), clockTime(bounds.end),
                                                 std::chrono::system_clock::now(), books.insightContext);
    period.hasTransactions = !books.rows().empty();
    // These counts cover all the rows, so they come out the same for each period of one load.
    const DashboardBooks::Shared& counts = books.counted();
    period.toCategorize = counts.toCategorize;
    period.hasCategorized = counts.hasCategorized;
    return period;
}

// Builds the widgets once, empty, and fills them later. Until a period is chosen by hand, the
// custom one runs from 1 January of this year to today. The last three calls need the finished
// widgets: refreshControls and showState touch most of them, and reload comes last, when the
// change handlers are already connected.
AccountingDashboardPage::AccountingDashboardPage(Open o, QWidget* parent)
    : QWidget(parent), open(std::move(o)), customStart(QDate(QDate::currentDate().year(), 1, 1)),
      customEnd(QDate::currentDate()), loads(new QObject(this)), periods(new QObject(this)) {
    setObjectName(QStringLiteral("accounting.section.dashboard"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* body = new PageBody(1280, 28, true, this);

    // The period: the presets, and the two days of a custom period while it is chosen.
    auto* controls = new QWidget(body);
    auto* controlRow = new QHBoxLayout(controls);
    controlRow->setContentsMargins(0, 0, 0, 0);
    controlRow->setSpacing(12);
    QStringList presets;
    for (LedgerRange range : LedgerRanges::allCases()) presets << LedgerRanges::rawValue(range);
    picker = new LedgerFilters(presets, LedgerRanges::rawValue(effectiveRange()), controls);
    picker->setObjectName(QStringLiteral("dashboard.period"));
    picker->setAccessibleName(QStringLiteral("Period"));
    // The picker only stores the choice. The settings handler further down reacts to the stored
    // key, so a change made here and one made elsewhere take the same path.
    connect(picker, &LedgerFilters::chosen, this, [](const QString& option) {
        if (const auto range = LedgerRanges::fromRawValue(option)) LedgerRanges::store(*range);
    });
    controlRow->addWidget(picker);
    customDates = new QWidget(controls);
    auto* dates = new QHBoxLayout(customDates);
    dates->setContentsMargins(0, 0, 0, 0);
    dates->setSpacing(8);
    startEdit = new LedgerDateEdit(customStart, customDates);
    startEdit->setObjectName(QStringLiteral("dashboard.start"));
    startEdit->setAccessibleName(QStringLiteral("Start"));
    startEdit->setCalendarPopup(true);
    dates->addWidget(startEdit);
    dates->addWidget(new ToneLabel(
        QStringLiteral("to"), appBodyFont(), [] { return Theme::mutedForeground(); }, customDates));
    endEdit = new LedgerDateEdit(customEnd, customDates);
    endEdit->setObjectName(QStringLiteral("dashboard.end"));
    endEdit->setAccessibleName(QStringLiteral("End"));
    endEdit->setCalendarPopup(true);
    dates->addWidget(endEdit);
    // Each field passes its own new day with the other day from the page's state, so
    // setCustomDates always judges a whole pair.
    connect(startEdit, &QDateEdit::dateChanged, this, [this](QDate day) { setCustomDates(day, customEnd); });
    connect(endEdit, &QDateEdit::dateChanged, this, [this](QDate day) { setCustomDates(customStart, day); });
    controlRow->addWidget(customDates);
    controlRow->addStretch(1);
    body->addSection(controls);

    // The states: the grey placeholder before the first answer, the failure panel, the content.
    stateStack = new QStackedWidget(body);
    skeleton = makeSkeleton(skeletonChart, stateStack);
    stateStack->addWidget(skeleton);
    failurePanel = new QueryError(
        std::nullopt, QStringLiteral("Couldn\u2019t read the overview"), [this] { reload(); }, stateStack);
    stateStack->addWidget(failurePanel);
    content = new QWidget(stateStack);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(28);
    // The sentence, the strip, the links and the charts are fixed points of this column. The
    // checklist, attention row and budget card aren't made here; display inserts them beside the
    // sentence or the charts.
    sentenceLabel = new SentenceLabel(content);
    column->addWidget(sentenceLabel);
    contentColumn = column;
    strip = new LedgerFigureStrip(LedgerFigures(), content);
    column->addWidget(strip);
    // The links wrap onto a second line in a narrow window.
    auto* linkRow = new QWidget(content);
    auto* linkBox = new FlowLayout(8, linkRow);
    linkBox->setContentsMargins(0, 0, 0, 0);
    for (const QuickLink& link : quickLinks()) {
        auto* button = new LedgerTabLink(link.tab, std::nullopt, linkRow);
        button->setText(link.title);
        styleButton(button, ButtonVariant::outline, true);
        setSpacedButtonSymbol(button, link.icon);
        linkBox->addWidget(button);
        links << button;
    }
    column->addWidget(linkRow);
    chartSection = new LedgerCharts(LedgerFigures(), LedgerTrend(), {}, open, content);
    column->addWidget(chartSection);
    column->addStretch(1);
    stateStack->addWidget(content);
    body->addSection(stateStack, 1);
    layout->addWidget(body);

    // Both keys change what computePeriod has to produce: the range sets the bounds, and the mode
    // decides whether trend, budgets and facts are worked out. Other settings are ignored.
    connect(&AppSettings::shared(), &AppSettings::changed, this, [this](const QString& key) {
        if (key != LedgerRanges::storageKey && key != SettingKeys::accountingSimple) return;
        refreshControls();
        computePeriod();
    });
    // A reload leaves the shown period alone, so the old content stays on screen until the new
    // answer comes in.
    LibraryChanges::onChange(this, ledgerChanges, [this] { reload(); });
    refreshControls();
    showState();
    reload();
}

// Running work holds its own stop token and its own share of the books, so both outlive the page;
// asking it to stop just ends it sooner.
AccountingDashboardPage::~AccountingDashboardPage() {
    if (loading) loading->request_stop();
    if (computing) computing->request_stop();
}

const QList<AccountingDashboardPage::QuickLink>& AccountingDashboardPage::quickLinks() {
    // The order matters: refreshControls keeps the first three entries in simple mode and hides
    // the rest, so a new link's position decides where it is seen.
    static const QList<QuickLink> all = {
        {QStringLiteral("Review Transactions"), QStringLiteral("creditcard"), AccountingTab::transactions},
        {QStringLiteral("Bank Reconciliation"), QStringLiteral("scale.3d"), AccountingTab::reconciliation},
        {QStringLiteral("See Reports"), QStringLiteral("chart.bar"), AccountingTab::reports},
        {QStringLiteral("Journal Entries"), QStringLiteral("book"), AccountingTab::journalEntries},
        {QStringLiteral("Chart of Accounts"), QStringLiteral("doc.text"), AccountingTab::chartOfAccounts},
    };
    return all;
}

std::optional<AccountingDashboardPage::SummaryOutcome> AccountingDashboardPage::summaryOutcome(std::int64_t revenue,
                                                                                               std::int64_t expenses) {
    if (revenue == 0 && expenses == 0) return std::nullopt;
    const std::int64_t difference = revenue - expenses;
    // Compares the amounts as they will be printed, not as numbers. A small difference that prints
    // the same as zero counts as breaking even, so the sentence can't announce a profit of
    // nothing.
    if (ledgerMoneyText(difference < 0 ? -difference : difference, true) == ledgerMoneyText(0, true))
        return SummaryOutcome::brokeEven;
    return difference > 0 ? SummaryOutcome::profit : SummaryOutcome::loss;
}

QList<AccountingDashboardPage::SentenceRun>
AccountingDashboardPage::summarySentence(std::int64_t revenue, std::int64_t expenses, const QString& phrase) {
    // No outcome gives one run, breaking even gives five, and a profit or loss gives seven, with
    // the amounts in runs of their own so that they alone carry a tone.
    const std::optional<SummaryOutcome> outcome = summaryOutcome(revenue, expenses);
    if (!outcome) return {{QStringLiteral("Nothing recorded ") + phrase + QStringLiteral("."), std::nullopt}};
    QList<SentenceRun> runs = {{QStringLiteral("You earned "), std::nullopt},
                               {ledgerMoneyText(revenue, true), Theme::Color::success},
                               {QStringLiteral(" and spent "), std::nullopt},
                               {ledgerMoneyText(expenses, true), Theme::Color::destructive}};
    if (*outcome == SummaryOutcome::brokeEven) {
        runs.append({QStringLiteral(" ") + phrase + QStringLiteral(", so you broke even."), std::nullopt});
        return runs;
    }
    const std::int64_t difference = revenue - expenses;
    const bool profit = *outcome == SummaryOutcome::profit;
    runs.append(
        {QStringLiteral(" ") + phrase + (profit ? QStringLiteral(", a profit of ") : QStringLiteral(", a loss of ")),
         std::nullopt});
    // The word before it already says profit or loss, so the amount is shown without a sign: 300
    // earned and 500 spent give a difference of -200, printed as 200 in the destructive tone.
    runs.append({ledgerMoneyText(profit ? difference : -difference, true),
                 profit ? Theme::Color::success : Theme::Color::destructive});
    runs.append({QStringLiteral("."), std::nullopt});
    return runs;
}

QString AccountingDashboardPage::plainText(const QList<SentenceRun>& sentence) {
    QString text;
    for (const SentenceRun& run : sentence) text += run.text;
    return text;
}

LedgerRange AccountingDashboardPage::effectiveRange() const {
    return LedgerRanges::effective(LedgerRanges::stored(), accountingSimple());
}

LedgerRanges::Bounds AccountingDashboardPage::periodBounds(const QDateTime& now) const {
    if (effectiveRange() == LedgerRange::custom) return {customStart.startOfDay(), customEnd.startOfDay()};
    return LedgerRanges::bounds(effectiveRange(), now);
}

// Invalid or reversed pairs are dropped without touching the state, which keeps customStart on or
// before customEnd. An unchanged pair returns early, so it starts no new computation.
void AccountingDashboardPage::setCustomDates(const QDate& start, const QDate& end) {
    if (!start.isValid() || !end.isValid() || start > end) return;
    if (start == customStart && end == customEnd) return;
    customStart = start;
    customEnd = end;
    refreshControls();
    computePeriod();
}

void AccountingDashboardPage::reload() {
    if (loading) loading->request_stop();
    // Each load gets a fresh source, because a stop source that has been asked to stop can't be
    // reset.
    loading = std::make_shared<std::stop_source>();
    // Made on the worker and handed over as it is: a million rows copied on the GUI thread would hold
    // it for most of a second.
    AppTasks::shared().libraryRead(
        loads,
        [stop = loading->get_token()](ImportStore& store) {
            return std::make_shared<const DashboardBooks>(DashboardBooks::load(store, stop));
        },
        [this](const Outcome<std::shared_ptr<const DashboardBooks>>& outcome) {
            if (outcome.ok()) {
                loaded(outcome.value());
            } else {
                failed(userMessage(outcome.error()));
            }
            // Sent after a success and after a failure. On success it only says that the rows came
            // in; periodShown tells when their content is on the page.
            emit loadFinished();
        });
}

void AccountingDashboardPage::loaded(std::shared_ptr<const DashboardBooks> read) {
    // The new books are in place before the old ones are handed over for release. A computation
    // still running on the old ones keeps them alive through its own pointer.
    releaseOffWindow(std::exchange(books, std::move(read)));
    failedMessage.reset();
    computePeriod();
}

// Also called when a period can't be worked out, not just when a load fails. The books go in both
// cases, so changing the period does nothing afterwards until a reload succeeds.
void AccountingDashboardPage::failed(const QString& message) {
    if (computing) computing->request_stop();
    // No earlier computation may deliver after this point: display reads the books, and they are
    // gone from the next line on.
    AppTasks::shared().drop(periods);
    releaseOffWindow(std::move(books));
    period.reset();
    // Forgetting what the cards were made from makes the next display build them all again.
    standing.reset();
    failedMessage = message;
    failurePanel->setText(QStringLiteral("Couldn\u2019t read the overview"), message);
    showState();
}

std::optional<QString> AccountingDashboardPage::failure() const { return failedMessage; }

void AccountingDashboardPage::refreshControls() {
    const bool simple = accountingSimple();
    const QString shown = LedgerRanges::rawValue(effectiveRange());
    // Brings the controls in line with the stored range, the custom days and the mode. It has to
    // run after any of these changes.
    if (picker->selection() != shown) picker->setSelection(shown);
    customDates->setVisible(LedgerRanges::stored() == LedgerRange::custom);
    // Setting limits and dates can change a field's date and emit dateChanged, which would call
    // setCustomDates again from inside this update.
    const QSignalBlocker holdStart(startEdit);
    const QSignalBlocker holdEnd(endEdit);
    // The limits come before the dates, since a date outside a field's current range wouldn't be
    // taken as given. Each field is bounded by the other's day, so the user can't pick a reversed
    // period.
    startEdit->setMaximumDate(customEnd);
    startEdit->setDate(customStart);
    endEdit->setMinimumDate(customStart);
    endEdit->setDate(customEnd);
    skeletonChart->setVisible(!simple);
    for (int i = 0; i < links.size(); ++i) links[i]->setVisible(!simple || i < 3);
}

void AccountingDashboardPage::computePeriod() {
    // Nothing to work from before the first load or after a failure; loaded calls this again once
    // there are books.
    if (!books) return;
    if (computing) computing->request_stop();
    computing = std::make_shared<std::stop_source>();
    computeTask(
        periods,
        [read = books, bounds = periodBounds(QDateTime::currentDateTime()), simple = accountingSimple(),
         stop = computing->get_token()] { return DashboardPeriod::compute(*read, bounds, simple, stop); },
        [this](const Outcome<DashboardPeriod>& outcome) {
            if (outcome.ok()) return display(outcome.value());
            failed(userMessage(outcome.error()));
        });
}

// Needs the books as well as the period, because hasAccounts and the budgets come from them.
void AccountingDashboardPage::display(const DashboardPeriod& shown) {
    period = shown;
    const bool simple = accountingSimple();
    sentenceLabel->setRuns(
        summarySentence(shown.figures.revenue, shown.figures.expenses, LedgerRanges::phrase(effectiveRange())));
    // The checklist, the attention row and the budgets hold whatever the period: they are made
    // again only when the books or the mode changed what they show, so a period switch sets the
    // figures in place. A hidden one takes no room in the column.
    const Standing now{books->hasAccounts,
                       shown.hasTransactions,
                       shown.hasCategorized,
                       shown.toCategorize,
                       !simple && !books->budgets.empty(),
                       shown.budgetLines};
    // The pointer to the checklist clears itself when the widget is destroyed, so a checklist that
    // has gone is treated like a first display.
    const bool fresh = !standing || !shownChecklist;
    if (fresh || now.checklist() != standing->checklist()) {
        retireWidget(std::exchange(shownChecklist, nullptr));
        shownChecklist = new LedgerChecklist(now.hasAccounts, now.hasTransactions, now.hasCategorized, content);
        // Placed by the sentence's position, not by a fixed index. This must happen before the
        // attention row, which is placed after the checklist.
        contentColumn->insertWidget(contentColumn->indexOf(sentenceLabel) + 1, shownChecklist);
    }
    // The last test compares what is there with what is needed. With 3 rows to categorise and no
    // row on the page it reads true != false, so one is made; with 0 rows and none on the page
    // both sides are true and nothing happens.
    if (fresh || now.toCategorize != standing->toCategorize || !attention != (now.toCategorize < 1)) {
        retireWidget(std::exchange(attention, nullptr));
        if (now.toCategorize >= 1) {
            auto* row = new LedgerAttentionRow(QStringLiteral("tag"), QStringLiteral("Transactions need categorizing"),
                                               now.toCategorize, AccountingTab::transactions,
                                               TransactionsOpening{QStringLiteral("Needs Review"), {}, {}, {}});
            attention = ruled(row, content);
            contentColumn->insertWidget(contentColumn->indexOf(shownChecklist) + 1, attention);
        }
    }
    strip->setFigures(shown.figures);
    // Changed lines, or a card whose presence doesn't match the mode, lead to a new card.
    // Switching to simple mode makes now.budgets false, so the old card is retired and none takes
    // its place.
    if (fresh || now.budgets != standing->budgets || now.budgetLines != standing->budgetLines ||
        !budgetCard != !now.budgets) {
        retireWidget(std::exchange(budgetCard, nullptr));
        if (now.budgets) {
            budgetCard = new LedgerBudgetCard(now.budgetLines, content);
            contentColumn->insertWidget(contentColumn->indexOf(chartSection), budgetCard);
        }
    }
    standing = now;
    chartSection->setVisible(!simple);
    if (!simple) chartSection->setFigures(shown.figures, shown.trend, shown.facts);
    showState();
    emit periodShown();
}

void AccountingDashboardPage::showState() {
    // A failure wins over a period; without either, the placeholder shows.
    if (failedMessage) return stateStack->setCurrentWidget(failurePanel);
    stateStack->setCurrentWidget(period ? content : skeleton);
}

QString AccountingDashboardPage::sentence() const { return sentenceLabel->accessibleName(); }

QWidget* AccountingDashboardPage::attentionRow() const {
    return attention ? attention->findChild<LedgerAttentionRow*>() : nullptr;
}

LedgerChecklist* AccountingDashboardPage::checklist() const { return shownChecklist; }

QList<LedgerTabLink*> AccountingDashboardPage::shownQuickLinks() const {
    QList<LedgerTabLink*> shown;
    // Asks whether the link would show if content did, so the answer holds while the page itself
    // is hidden or another panel is in front.
    for (LedgerTabLink* link : links)
        if (link->isVisibleTo(content)) shown << link;
    return shown;
}

} // namespace qor

#include "moc_AccountingDashboardPage.cpp"
