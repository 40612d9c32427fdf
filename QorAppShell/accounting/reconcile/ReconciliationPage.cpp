/*
 * Shows bank reconciliation as one page with three parts: the open session, the waiting periods
 * with the manual setup form, and the history. reload reads a ReconciliationData and display lays
 * it out: an open reconciliation shows the session and hides the waiting part, otherwise the
 * reverse. The session and the setup form report back through changed, which sets the notice and
 * reloads. Reconcile on a period fills values, the form data the page keeps, and opens the setup
 * form on it. Export and reopen start from the history rows and show their errors above or below
 * that table's place, not in the view.
 */
#include "accounting/reconcile/ReconciliationPage.h"

#include "appearance/Announce.h"
#include "appcore/LibraryChanges.h"
#include "appearance/AppStyle.h"
#include "appcore/AppTasks.h"
#include "appearance/RetireWidget.h"
#include "helpers/LedgerCSVExport.h"
#include "accounting/ledgerkit/LedgerNote.h"
#include "accounting/ledgerkit/LedgerTable.h"
#include "appcore/LedgerText.h"
#include "accounting/ledgerkit/LedgerTitle.h"
#include "states/LoadedView.h"
#include "controls/PageBody.h"
#include "appearance/QorButtonStyle.h"
#include "accounting/reconcile/ReconciliationSession.h"
#include "appearance/Symbols.h"
#include "theme/Theme.h"
#include "controls/ToneLabel.h"
#include "appcore/UserMessage.h"

#include <store/ImportStore.h>
#include <store/books/ReconciliationStore.h>

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

namespace qor {
namespace {

// showWaiting addresses these columns by number, 0 to 4, both for cells and for widths. The last
// one has no title because it holds the Reconcile button.
const std::vector<LedgerColumn>& periodColumns() {
    static const std::vector<LedgerColumn> columns = {
        {QStringLiteral("Account"), std::nullopt, std::nullopt, false, false},
        {QStringLiteral("Period"), 232, std::nullopt, false, false},
        {QStringLiteral("Beginning"), 120, std::nullopt, true, false},
        {QStringLiteral("Ending"), 120, std::nullopt, true, false},
        {QString(), 136, std::nullopt, true, false},
    };
    return columns;
}

// showHistory fills these by number. The untitled last column holds Export and Reopen.
const std::vector<LedgerColumn>& historyColumns() {
    static const std::vector<LedgerColumn> columns = {
        {QStringLiteral("Account"), std::nullopt, std::nullopt, false, false},
        {QStringLiteral("Statement Date"), 160, std::nullopt, false, false},
        {QStringLiteral("Ending Balance"), 144, std::nullopt, true, false},
        {QStringLiteral("Status"), 112, std::nullopt, false, false},
        {QString(), 224, std::nullopt, true, false},
    };
    return columns;
}

QString optionalMoney(const std::optional<std::int64_t>& cents, const QString& missing) {
    return cents ? ledgerMoneyText(*cents, false) : missing;
}

// A cell holding widgets at the column's side, vertically centred.
QWidget* cellOf(const QList<QWidget*>& widgets, bool trailing, QWidget* parent) {
    auto* cell = new QWidget(parent);
    auto* row = new QHBoxLayout(cell);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(8);
    // A stretch before the widgets pushes them to the right edge; one after them keeps them at the
    // left.
    if (trailing) row->addStretch(1);
    for (QWidget* widget : widgets) {
        // Widgets may come without a parent; from here the cell owns them and they go when it
        // goes.
        widget->setParent(cell);
        row->addWidget(widget, 0, Qt::AlignVCenter);
    }
    if (!trailing) row->addStretch(1);
    return cell;
}

// The application's style sheet gives every widget the foreground colour, so a tone is set as a
// sheet and read again when the appearance changes.
QLabel* bodyLabel(const QString& text, std::function<QColor()> tone, QWidget* parent) {
    return new ToneLabel(text, appBodyFont(), std::move(tone), parent);
}

LedgerTable* makeTable(const std::vector<LedgerColumn>& columns, int rowCount, QWidget* parent) {
    // Below its columns' width the table scrolls them sideways itself; a least width of its own
    // would widen the page instead, which then scrolled sideways too.
    auto* table = new LedgerTable(columns, false, parent);
    // The model is a child of the table, so retiring the table takes its model and items along.
    auto* model = new QStandardItemModel(rowCount, static_cast<int>(columns.size()), table);
    table->setModel(model);
    return table;
}

// Works only on tables from makeTable, whose model is a QStandardItemModel. It puts in a new item,
// so roles such as the id must be set after this call, or they are lost with the old item.
void setCell(LedgerTable* table, int row, int column, const QString& text) {
    auto* model = static_cast<QStandardItemModel*>(table->model());
    model->setItem(row, column, new QStandardItem(text));
}

} // namespace

// Builds the fixed frame once; display later replaces only the changing pieces inside it. The
// column holds the session's place, the waiting part, the history and a stretch, in that order.
// writes and lookups are children of the page that own its store requests beside the loads, which
// the page itself owns.
ReconciliationPage::ReconciliationPage(Open o, QWidget* parent)
    : QWidget(parent), open(std::move(o)), writes(new QObject(this)), lookups(new QObject(this)) {
    setObjectName(QStringLiteral("accounting.section.reconciliation"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    body = new PageBody(1280, 24, true, this);
    body->addSection(new LedgerTitle(QStringLiteral("Bank Reconciliation"), std::nullopt,
                                     QStringLiteral("Comparing your bank or card statement to your records"), body));
    noticeLabel = bodyLabel(QString(), &Theme::mutedForeground, body);
    noticeLabel->setObjectName(QStringLiteral("reconcile.notice"));
    noticeLabel->setWordWrap(true);
    noticeLabel->hide();
    body->addSection(noticeLabel);
    view = new LoadedView(
        QStringLiteral("Couldn\u2019t read the reconciliation"), 3, [this] { refresh(); }, std::nullopt, body);
    body->addSection(view);
    layout->addWidget(body);

    content = new QWidget(view);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    sessionHolder = new QVBoxLayout;
    sessionHolder->setContentsMargins(0, 0, 0, 0);
    column->addLayout(sessionHolder);

    waiting = new QWidget(content);
    waitingColumn = new QVBoxLayout(waiting);
    waitingColumn->setContentsMargins(0, 0, 0, 0);
    waitingColumn->setSpacing(24);
    setupSection = new QWidget(waiting);
    setupSection->setObjectName(QStringLiteral("setup"));
    auto* setupColumn = new QVBoxLayout(setupSection);
    setupColumn->setContentsMargins(0, 0, 0, 0);
    setupColumn->setSpacing(12);
    disclosure = new QPushButton(setupSection);
    disclosure->setObjectName(QStringLiteral("reconcile.manualSetup"));
    disclosure->setFlat(true);
    disclosure->setText(QStringLiteral("Manual Setup"));
    disclosure->setFont(appBodyFont());
    disclosure->setMinimumHeight(28);
    disclosure->setProperty("tone", QStringLiteral("muted"));
    disclosure->setCursor(Qt::PointingHandCursor);
    connect(disclosure, &QPushButton::clicked, this, [this] { setManualOpen(!manual); });
    setupColumn->addWidget(disclosure, 0, Qt::AlignLeft);
    waitingColumn->addWidget(setupSection);
    column->addWidget(waiting);

    historySection = new QWidget(content);
    historyColumn = new QVBoxLayout(historySection);
    historyColumn->setContentsMargins(0, 0, 0, 0);
    historyColumn->setSpacing(12);
    auto* heading = new QLabel(QStringLiteral("History"), historySection);
    heading->setFont(appLabelFont());
    historyColumn->addWidget(heading);
    historyErrorLabel = bodyLabel(QString(), &Theme::destructiveText, historySection);
    historyErrorLabel->setObjectName(QStringLiteral("reconcile.historyError"));
    historyErrorLabel->setWordWrap(true);
    historyErrorLabel->hide();
    historyColumn->addWidget(historyErrorLabel);
    column->addWidget(historySection);
    column->addStretch(1);

    // Gives the disclosure its icon and accessible text. No form is built yet, since the setup
    // starts closed and nothing is loaded.
    setManualOpen(false);
    // The icon is made in the colour of the moment, so it has to be drawn again when the
    // appearance changes.
    connect(&AppearanceNotifier::shared(), &AppearanceNotifier::changed, this, &ReconciliationPage::drawDisclosure);
    LibraryChanges::onChange(this, ledgerChanges, [this] { reload(); });
    reload();
}

// These widgets come and go with loads: the session goes once no reconciliation is open, the form
// goes while Manual Setup is closed, and the tables are rebuilt. Ask again after a load instead of
// keeping a pointer.
ReconciliationSession* ReconciliationPage::session() const { return current; }
ReconciliationSetup* ReconciliationPage::setup() const { return setupForm; }
LedgerTable* ReconciliationPage::periodsTable() const { return periods; }
LedgerTable* ReconciliationPage::historyTable() const { return history; }

// isHidden tells whether the label itself was hidden. isVisible would also be false while the page
// is not on screen, and a standing notice would then read as none.
std::optional<QString> ReconciliationPage::notice() const {
    if (noticeLabel->isHidden()) return std::nullopt;
    return noticeLabel->text();
}

// The callback of the session and of the setup form. The text is announced first because the next
// line moves it away. Passing none clears the notice and still reloads.
void ReconciliationPage::changed(std::optional<QString> text) {
    if (text) announce(this, *text);
    showNotice(std::move(text));
    reload();
}

// Differs from reload by clearing the notice. It serves the view's retry and a successful reopen,
// while a reload caused by a ledger change leaves the notice standing.
void ReconciliationPage::refresh() {
    showNotice(std::nullopt);
    reload();
}

// A notice that goes keeps its room while the page is in view, so that the lines under the
// pointer stay where they are; the room is given back when the page is left.
void ReconciliationPage::showNotice(std::optional<QString> text) {
    // Worked out before the label's visibility changes, since it asks whether the label is showing
    // now. A notice that goes away leaves its room kept. A second call with none finds the label
    // hidden but the policy still set, and keeps the room. If no notice was ever shown, no room is
    // held.
    QSizePolicy policy = noticeLabel->sizePolicy();
    policy.setRetainSizeWhenHidden(!text && (!noticeLabel->isHidden() || policy.retainSizeWhenHidden()));
    noticeLabel->setSizePolicy(policy);
    if (text) noticeLabel->setText(*text);
    noticeLabel->setVisible(text.has_value());
}

void ReconciliationPage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A spontaneous event comes from the window system, as when the window is minimised, and does
    // not count as leaving the page. A notice still showing is left alone too, so it is there when
    // the person returns.
    if (event->spontaneous() || !noticeLabel->isHidden()) return;
    QSizePolicy policy = noticeLabel->sizePolicy();
    policy.setRetainSizeWhenHidden(false);
    noticeLabel->setSizePolicy(policy);
    noticeLabel->clear();
}

// A failure is shown in the view and leaves the earlier data in loaded. loadFinished is emitted
// either way.
void ReconciliationPage::reload() {
    AppTasks::shared().library(
        this, [](ImportStore& s) { return ReconciliationData::load(s); },
        [this](const Outcome<ReconciliationData>& outcome) {
            if (!outcome.ok()) {
                view->setFailed(userMessage(outcome.error()));
            } else {
                display(outcome.value());
            }
            emit loadFinished();
        });
}

void ReconciliationPage::display(const ReconciliationData& data) {
    loaded = data;
    const std::optional<Reconciliation> openOne = data.open();
    // The same reconciliation is still open: its session widget is kept and only given the new
    // figures, so a reload does not replace the widget the person is working in.
    if (openOne && current && current->reconciliation().id == openOne->id) {
        current->setReconciliation(*openOne);
    } else {
        // Reached when nothing is open or a different one is. The exchange clears the member
        // first, so session() does not return a retired widget.
        retireWidget(std::exchange(current, nullptr));
        if (openOne) {
            current = new ReconciliationSession(
                *openOne, data.accountName(openOne->accountID),
                [this](std::optional<QString> text) { changed(std::move(text)); }, content);
            sessionHolder->addWidget(current);
        }
    }
    // Starting a reconciliation belongs to the time when none is open. While one is, the waiting
    // part is hidden and not rebuilt.
    waiting->setVisible(!openOne);
    if (!openOne) showWaiting(data);
    showHistory(data);
    if (view->current() != content) view->setContent(content);
}

// Replaces whatever stood in the first place, the note or the table, and puts the new part at
// position 0 so that it stays above Manual Setup. The setup form is then built again, because its
// accounts come from the same load.
void ReconciliationPage::showWaiting(const ReconciliationData& data) {
    retireWidget(periodsPart);
    if (data.periods.empty()) {
        periodsPart = new LedgerNote(QStringLiteral("No statement periods are waiting. Import bank or card statements "
                                                    "first, or use Manual Setup below."),
                                     waiting);
        periodsPart->setObjectName(QStringLiteral("reconcile.noPeriods"));
        waitingColumn->insertWidget(0, periodsPart);
    } else {
        // Made with its full number of rows, so the cells below are filled in place.
        periods = makeTable(periodColumns(), static_cast<int>(data.periods.size()), waiting);
        periods->setObjectName(QStringLiteral("reconcile.periods"));
        periodsPart = periods;
        // The account asks for its whole name; the period, amounts and button give it their room
        // beyond their widest content before it is cut.
        int account = 0, days = 0, amounts = 0, button = 0;
        for (int r = 0; r < static_cast<int>(data.periods.size()); ++r) {
            const ReconciliationPeriod& period = data.periods[static_cast<std::size_t>(r)];
            const QString start = reconcileDayText(period.start);
            const QString end = reconcileDayText(period.end);
            setCell(periods, r, 1, start + QStringLiteral(" \u2013 ") + end);
            setCell(periods, r, 2, optionalMoney(period.openingCents, QStringLiteral("-")));
            setCell(periods, r, 3, optionalMoney(period.closingCents, QStringLiteral("-")));
            auto* model = static_cast<QStandardItemModel*>(periods->model());
            model->item(r, 1)->setData(static_cast<qlonglong>(period.id), LedgerTable::idRole);
            // Column 0 has no text of its own, since the link button shows the account. The item
            // carries the id and a spoken summary of the whole row, such as "Checking, ... to ...,
            // opening none, closing none" when both amounts are missing.
            model->setItem(r, 0, new QStandardItem);
            model->item(r, 0)->setData(static_cast<qlonglong>(period.id), LedgerTable::idRole);
            model->item(r, 0)->setData(
                period.account + QStringLiteral(", ") + start + QStringLiteral(" to ") + end +
                    QStringLiteral(", opening ") + optionalMoney(period.openingCents, QStringLiteral("none")) +
                    QStringLiteral(", closing ") + optionalMoney(period.closingCents, QStringLiteral("none")),
                Qt::AccessibleTextRole);
            auto* statement = new QPushButton(period.account);
            statement->setObjectName(QStringLiteral("reconcile.openStatement"));
            statement->setProperty("role", QStringLiteral("link"));
            statement->setFont(appBodyFont());
            statement->setCursor(Qt::PointingHandCursor);
            statement->setToolTip(QStringLiteral("Open the statement"));
            statement->setAccessibleName(QStringLiteral("Open statement, ") + period.account);
            // Only the id is captured; period refers into the loaded data, which the next load
            // replaces. open may be an empty function and is tested before the call.
            connect(statement, &QPushButton::clicked, this, [this, id = period.id] {
                if (open) open(id);
            });
            periods->setIndexWidget(model->index(r, 0), cellOf({statement}, false, periods));
            auto* action = makeButton(QStringLiteral("Reconcile"), ButtonVariant::outline, true);
            action->setObjectName(QStringLiteral("reconcile.reconcile"));
            action->setAccessibleName(QStringLiteral("Reconcile ") + period.account + QStringLiteral(", ") + end);
            // Captures a copy of the whole period, because the click comes long after this loop
            // and reconcile needs its dates and amounts.
            connect(action, &QPushButton::clicked, this, [this, period] { reconcile(period); });
            periods->setIndexWidget(model->index(r, 4), cellOf({action}, true, periods));
            // The style sheet sets fonts and padding when a widget is polished, and that would
            // otherwise wait until it is first shown. Without it the size hints below would
            // measure the unstyled buttons.
            statement->ensurePolished();
            action->ensurePolished();
            account = std::max(account, statement->sizeHint().width());
            button = std::max(button, action->sizeHint().width());
            days = std::max(days, QFontMetrics(appBodyFont()).horizontalAdvance(model->item(r, 1)->text()));
            // Beginning and Ending share one width, that of the widest amount in either column, so
            // the two columns stay equal.
            for (const int c : {2, 3})
                amounts = std::max(amounts, tabularWidth(appBodyFont(), model->item(r, c)->text()));
        }
        // Twice the side margin of 16 that cellOf uses, and 2 pixels to spare: a widest button of
        // 90 asks for a column of 124. A change to the margin in cellOf belongs here too.
        constexpr int padding = 2 * 16 + 2;
        periods->setFlexibleWant(0, account + padding);
        periods->setContentWidth(1, days + padding);
        periods->setContentWidth(2, amounts + padding);
        periods->setContentWidth(3, amounts + padding);
        periods->setContentWidth(4, button + padding);
        waitingColumn->insertWidget(0, periods);
    }
    buildSetup();
}

// Builds the table anew on each load. With no history the whole section is hidden, heading
// included, and the table stays null.
void ReconciliationPage::showHistory(const ReconciliationData& data) {
    retireWidget(std::exchange(history, nullptr));
    historySection->setVisible(!data.history.empty());
    if (data.history.empty()) return;
    history = makeTable(historyColumns(), static_cast<int>(data.history.size()), historySection);
    history->setObjectName(QStringLiteral("reconcile.history"));
    auto* model = static_cast<QStandardItemModel*>(history->model());
    for (int r = 0; r < static_cast<int>(data.history.size()); ++r) {
        const Reconciliation& rec = data.history[static_cast<std::size_t>(r)];
        const QString name = data.accountName(rec.accountID);
        setCell(history, r, 0, name);
        model->item(r, 0)->setData(static_cast<qlonglong>(rec.id), LedgerTable::idRole);
        setCell(history, r, 1, reconcileDayText(rec.statementDate));
        setCell(history, r, 2, ledgerMoneyText(rec.endingCents, false));
        // An empty item holds the place under the status widget, which carries the text and its
        // tone.
        setCell(history, r, 3, QString());
        auto* status = bodyLabel(rec.finished ? QStringLiteral("Finished") : QStringLiteral("In progress"),
                                 rec.finished ? &Theme::success : &Theme::foreground, nullptr);
        status->setObjectName(QStringLiteral("reconcile.status"));
        history->setIndexWidget(model->index(r, 3), cellOf({status}, false, history));
        QList<QWidget*> actions;
        // An unfinished reconciliation gets no buttons here and its last cell stays without a
        // widget; it is worked on in the session above.
        if (rec.finished) {
            auto* exporting = makeButton(QStringLiteral("Export\u2026"), ButtonVariant::outline, true);
            exporting->setObjectName(QStringLiteral("reconcile.export"));
            exporting->setAccessibleName(QStringLiteral("Export ") + name + QStringLiteral(", ") +
                                         reconcileDayText(rec.statementDate));
            // The handlers keep their own copy of the reconciliation, since rec refers into data
            // that does not outlive this load.
            connect(exporting, &QPushButton::clicked, this, [this, rec] { exportCSV(rec); });
            actions.append(exporting);
        }
        // While none is open, at most one row of each account offers Reopen, its latest. While one
        // is open, no row does.
        if (data.canReopen(rec)) {
            auto* reopening = makeButton(QStringLiteral("Reopen"), ButtonVariant::outline, true);
            reopening->setObjectName(QStringLiteral("reconcile.reopen"));
            reopening->setToolTip(QStringLiteral("Unlock it to change its checks; finish it again when it balances"));
            connect(reopening, &QPushButton::clicked, this, [this, rec] { reopen(rec); });
            actions.append(reopening);
        }
        if (!actions.isEmpty()) history->setIndexWidget(model->index(r, 4), cellOf(actions, true, history));
    }
    // Position 1 puts the table right under the heading and pushes the error label below it.
    historyColumn->insertWidget(1, history);
}

// Rebuilds the form even when the setup is already open. reconcile depends on that: it changes
// values and calls this to have them shown.
void ReconciliationPage::setManualOpen(bool openNow) {
    manual = openNow;
    disclosure->setAccessibleName(QStringLiteral("Manual Setup"));
    disclosure->setAccessibleDescription(manual ? QStringLiteral("Expanded") : QStringLiteral("Collapsed"));
    drawDisclosure();
    buildSetup();
}

// Points right while closed and down while open, as the other disclosures do.
void ReconciliationPage::drawDisclosure() {
    const QString sheet = QStringLiteral("QPushButton { border: none; text-align: left; padding: 0; }");
    // Setting a style sheet makes Qt restyle the widget, so it is set only when it differs. The
    // icon is always made new, because its colour or direction may have changed.
    if (disclosure->styleSheet() != sheet) disclosure->setStyleSheet(sheet);
    disclosure->setIcon(symbolIcon(manual ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                                   Theme::mutedForeground()));
}

// Drops the old form and builds one only while the setup is open and a load has succeeded. If it
// is opened before the first load, showWaiting builds the form once the data arrives. The form
// works on values through a pointer; values belongs to the page, so the form data is not lost with
// the form.
void ReconciliationPage::buildSetup() {
    retireWidget(std::exchange(setupForm, nullptr));
    if (!manual || !loaded) return;
    setupForm = new ReconciliationSetup(
        *loaded, &values, [this](std::optional<QString> text) { changed(std::move(text)); }, setupSection);
    setupSection->layout()->addWidget(setupForm);
}

// Looks up which account the statement belongs to, then opens the setup form filled from the
// period. A failed lookup is treated like an unknown account: the form still opens, with no
// account given to fromPeriod.
void ReconciliationPage::reconcile(const ReconciliationPeriod& period) {
    AppTasks::shared().library(
        lookups, [id = period.id](ImportStore& s) { return s.reconciling().statementAccount(id); },
        [this, period](const Outcome<std::optional<std::int64_t>>& outcome) {
            const std::optional<std::int64_t> account = outcome.ok() ? outcome.value() : std::nullopt;
            values =
                ReconcileForm::fromPeriod(period, account, loaded ? loaded->accounts : std::vector<LedgerAccount>{});
            setManualOpen(true);
            // The new form has no place in the layout yet. Waiting one turn of the event loop lets
            // the layout settle before the position is measured, and naming the page as context
            // drops the call if the page is gone by then. The scroll then brings the top of the
            // setup section into view.
            QTimer::singleShot(0, this, [this] {
                if (auto* area = body->findChild<QScrollArea*>()) {
                    const QPoint top = setupSection->mapTo(area->widget(), QPoint(0, 0));
                    area->verticalScrollBar()->setValue(top.y());
                }
            });
        });
}

// The file name is suggested from the statement date. exported is emitted as soon as saveCSVFile
// returns, whereas the overload with a path emits it from the write's callback.
void ReconciliationPage::exportCSV(const Reconciliation& reconciliation) {
    exportLines(reconciliation, [this, reconciliation](const std::vector<ReconcileLine>& lines) {
        saveCSVFile(this, reconciliationCSVName(reconciliation), reconciliationCSVHeader(),
                    reconciliationCSVRows(reconciliation, lines));
        emit exported();
    });
}

void ReconciliationPage::exportCSV(const Reconciliation& reconciliation, const QString& path) {
    exportLines(reconciliation, [this, reconciliation, path](const std::vector<ReconcileLine>& lines) {
        writeCSVFile(this, path, reconciliationCSVHeader(), reconciliationCSVRows(reconciliation, lines),
                     [self = QPointer<ReconciliationPage>(this)](bool) {
                         if (self) emit self->exported();
                     });
    });
}

// Reads the lines at the time of the export, because the loaded data holds only the
// reconciliations. On success the given function must see to the exported signal; on failure it is
// not called, and the signal is emitted here after the error is shown.
void ReconciliationPage::exportLines(const Reconciliation& reconciliation,
                                     std::function<void(const std::vector<ReconcileLine>&)> write) {
    AppTasks::shared().library(
        writes, [id = reconciliation.id](ImportStore& s) { return s.reconciling().reconcileLines(id); },
        [this, write = std::move(write)](const Outcome<std::vector<ReconcileLine>>& outcome) {
            if (outcome.ok()) return write(outcome.value());
            showHistoryError(userMessage(outcome.error()));
            emit exported();
        });
}

// Keeps the message in a member as well as in the label, which sits inside the history section and
// leaves the notice at the top untouched.
void ReconciliationPage::showHistoryError(const QString& message) {
    historyFailure = message;
    historyErrorLabel->setText(message);
    historyErrorLabel->show();
}

// On success refresh clears the notice and reloads. The reconciliation then counts as unfinished,
// so display opens a session for it and hides the waiting part. A refusal appears beside the
// history and changes nothing else. reopenFinished follows in both cases, and after a success it
// does not mean that the reload is done.
void ReconciliationPage::reopen(const Reconciliation& reconciliation) {
    AppTasks::shared().library(
        writes, [id = reconciliation.id](ImportStore& s) { s.reconciling().reopenReconciliation(id); },
        [this](const Outcome<Done>& outcome) {
            if (!outcome.ok()) {
                showHistoryError(userMessage(outcome.error()));
            } else {
                refresh();
            }
            emit reopenFinished();
        });
}

} // namespace qor

#include "moc_ReconciliationPage.cpp"
