/*
 * Shows the recurring templates as a table filtered by status, and lets a person create, edit,
 * pause, resume and review them. One library read brings the templates, the due runs and the
 * accounts together, and fill() builds the table or the empty state afresh from that snapshot.
 * Actions do not patch the table: a stored change, a closed review sheet or a ledger change told
 * by LibraryChanges leads back to reload(). Choosing a filter refills from the snapshot at hand
 * without reading again. Row handlers keep their own copies of the entries, so they act on the
 * state that was on screen when the table was built.
 */
#include "accounting/books/RecurringEntriesPage.h"

#include "appcore/LibraryChanges.h"
#include "appearance/AppStyle.h"
#include "appcore/AppTasks.h"
#include "helpers/CalendarLogic.h"
#include "states/EmptyState.h"
#include "accounting/books/LedgerEntryDialog.h"
#include "accounting/ledgerkit/LedgerAlert.h"
#include "accounting/ledgerkit/LedgerFilters.h"
#include "accounting/ledgerkit/LedgerTable.h"
#include "appcore/LedgerText.h"
#include "accounting/ledgerkit/LedgerTitle.h"
#include "states/LoadedView.h"
#include "controls/PageAction.h"
#include "controls/PageBody.h"
#include "accounting/ledgerkit/PayablesParts.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/TextTone.h"
#include "accounting/books/RecurringDuePrompt.h"
#include "theme/Theme.h"
#include "appcore/UserMessage.h"

#include <store/ImportStore.h>
#include <store/books/ChartOfAccountsStore.h>
#include <store/books/RecurringEntryStore.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace qor {
namespace {

// fill() lists a row's texts in this order and places widgets by index, 5 for Status and 7 for
// Actions, so a column added or moved here has to be followed there.
const std::vector<LedgerColumn> recurringColumns = {
    {QStringLiteral("Template Name"), std::nullopt, std::nullopt, false, false},
    {QStringLiteral("Frequency"), 104, std::nullopt, false, false},
    {QStringLiteral("Amount"), 144, std::nullopt, true, false},
    {QStringLiteral("Next Run"), 136, std::nullopt, false, false},
    {QStringLiteral("Last Run"), 136, std::nullopt, false, false},
    {QStringLiteral("Status"), 96, std::nullopt, false, false},
    {QStringLiteral("Runs"), 72, std::nullopt, true, false},
    {QStringLiteral("Actions"), 96, std::nullopt, false, false},
};

// Stands in Next Run for a paused or ended template and in Last Run for one with no last date.
const QString dash = QStringLiteral("\u2014");

} // namespace

// The pause is tested first, so a paused template with no run left reads "Paused" and can still be
// resumed; once active again it reads "Ended".
QString RecurringEntriesPage::statusText(const RecurringEntry& entry) {
    if (!entry.active) return QStringLiteral("Paused");
    return entry.nextDate() ? QStringLiteral("Active") : QStringLiteral("Ended");
}

// Compares the filter with the words of statusText(), so the filter names must match them letter
// for letter. An ended template passes under "All" but under neither "Active" nor "Paused". The
// order of the entries is kept.
std::vector<RecurringEntry> RecurringEntriesPage::visible(const std::vector<RecurringEntry>& entries,
                                                          const QString& filter) {
    std::vector<RecurringEntry> shown;
    for (const RecurringEntry& entry : entries)
        if (filter == QStringLiteral("All") || statusText(entry) == filter) shown.push_back(entry);
    return shown;
}

// The writes object is a child of the page and so goes with it; setActive() hands it to the
// library task.
RecurringEntriesPage::RecurringEntriesPage(QWidget* parent) : QWidget(parent), writes(new QObject(this)) {
    setObjectName(QStringLiteral("accounting.section.recurring"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* body = new PageBody(1280, 16, true, this);
    title = new LedgerTitle(QStringLiteral("Recurring Entries"),
                            QStringLiteral("Templates that make journal entries on a schedule. Due ones wait for you "
                                           "to review them before they post."),
                            std::nullopt, body);
    // Made without a text and hidden: the count is not known until a load has succeeded, when
    // fill() sets the text and decides whether the button shows.
    reviewDue = makeButton(QString(), ButtonVariant::outline, true, title);
    reviewDue->setObjectName(QStringLiteral("recurring.review"));
    reviewDue->hide();
    connect(reviewDue, &QPushButton::clicked, this, &RecurringEntriesPage::review);
    title->addAction(reviewDue);
    auto* add = makePayablesNewButton(
        QStringLiteral("New Recurring Entry"), [this] { newTemplate(); }, title);
    add->setObjectName(QStringLiteral("recurring.new"));
    add->setToolTip(QStringLiteral("New recurring entry"));
    title->addAction(add);
    body->addSection(title);
    // These words are passed on to setFilter() and compared with statusText(), so renaming one
    // here without the other would leave its list empty.
    filters =
        new LedgerFilters({QStringLiteral("All"), QStringLiteral("Active"), QStringLiteral("Paused")}, filter, body);
    connect(filters, &LedgerFilters::chosen, this, &RecurringEntriesPage::setFilter);
    body->addSection(filters);
    view = new LoadedView(
        QStringLiteral("Couldn\u2019t read the recurring entries"), 3, [this] { reload(); }, std::nullopt, body);
    // As tall as what it shows, not as the page.
    view->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    body->addSection(view);
    layout->addWidget(body);
    // Subscribed before the first load is asked for, so a change told while that load runs leads
    // to another one.
    LibraryChanges::onChange(this, ledgerChanges, [this] { reload(); });
    reload();
}

// Publishes the page's "new" action whenever the page is shown, not once in the constructor. With
// no FocusedValues to be found the page still works, just without the published action.
void RecurringEntriesPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    PageActionSet set;
    set.newAction = PageAction{QStringLiteral("New Recurring Entry"), [this] { newTemplate(); }, std::nullopt, false};
    if (auto* values = FocusedValues::find(this)) {
        values->pageActions(set);
        values->publish();
    }
}

// Reads everything the page needs in one call, so the due count, the rows and the dialog's
// accounts come from the same load. loadFinished() follows success and failure alike, after the
// view has been updated.
void RecurringEntriesPage::reload() {
    AppTasks::shared().libraryRead(
        this,
        [](ImportStore& s) {
            RecurringData data;
            data.entries = s.recurring().recurringEntries();
            // The day is taken when the read runs, not when the page was made, so a reload after
            // midnight counts the runs of the new day.
            data.due = s.recurring().dueRecurringRuns(calendarDayString(QDateTime::currentDateTime()).toStdString());
            data.accounts = s.chart().accounts();
            return data;
        },
        [this](const Outcome<RecurringData>& outcome) {
            if (outcome.ok()) {
                loaded = outcome.value();
                fill();
            } else {
                // Dropping the snapshot keeps setFilter() from drawing old rows over the failure
                // panel; until a load succeeds, edit() and review() work with empty lists.
                loaded.reset();
                reviewDue->hide();
                view->setFailed(userMessage(outcome.error()));
            }
            emit loadFinished();
        });
}

// Before the first load, or after a failed one, this just remembers the choice, and the next
// successful load applies it. The control is set as well because the call may come from code
// instead of from the control.
void RecurringEntriesPage::setFilter(const QString& chosen) {
    filter = chosen;
    filters->setSelection(chosen);
    if (loaded) fill();
}

// Needs a loaded snapshot, since it dereferences it unchecked; its callers see to that.
void RecurringEntriesPage::fill() {
    // Counts the due runs of the whole library whatever the filter, so the button stays in view
    // under "Paused" too.
    const qsizetype due = static_cast<qsizetype>(loaded->due.size());
    reviewDue->setText(QStringLiteral("Review %1 Due\u2026").arg(due));
    reviewDue->setVisible(due > 0);
    const std::vector<RecurringEntry> shown = visible(loaded->entries, filter);
    if (shown.empty()) {
        // Under "All" the title reads "No recurring entries"; under "Paused" the filter word is
        // put in, giving "No paused recurring entries".
        const bool all = filter == QStringLiteral("All");
        auto* empty = new EmptyState(
            QStringLiteral("arrow.clockwise"),
            all ? QStringLiteral("No recurring entries")
                : QStringLiteral("No ") + filter.toLower() + QStringLiteral(" recurring entries"),
            QStringLiteral("Create a recurring entry for an amount no bank line posts, such as insurance spread across "
                           "the year. Rent and loan payments from your bank import post on their own."),
            EmptyState::Action{QStringLiteral("New Recurring Entry"), [this] { newTemplate(); }}, view);
        empty->setObjectName(QStringLiteral("recurring.empty"));
        view->setContent(empty);
        return;
    }
    auto* table = new LedgerTable(recurringColumns, false, view);
    table->setObjectName(QStringLiteral("recurring.table"));
    table->setMinimumWidth(*LedgerTable::minimumWidth(recurringColumns));
    auto* rows = new QStandardItemModel(0, static_cast<int>(recurringColumns.size()), table);
    for (const RecurringEntry& entry : shown) {
        const QString status = statusText(entry);
        // A paused template may still have a next date, but it will not run on it, so the column
        // shows the dash.
        const std::optional<std::string> next = entry.active ? entry.nextDate() : std::nullopt;
        const std::optional<std::string> last = entry.lastDate();
        QList<QStandardItem*> items;
        // One text for each column in the order of recurringColumns; the last is blank because the
        // Actions cell is filled by a widget.
        for (const QString& text :
             {QString::fromStdString(entry.name), QString::fromStdString(qor::title(entry.frequency)),
              ledgerMoneyText(recurringAmount(entry), false), next ? recurringDayText(*next) : dash,
              last ? recurringDayText(*last) : dash, status, QString::number(entry.runs), QString()})
            items << new QStandardItem(text);
        // The id travels with the first cell so that the open action can find the entry by id, not
        // by row.
        items[0]->setData(QVariant::fromValue<qint64>(entry.id), LedgerTable::idRole);
        items[0]->setToolTip(QString::fromStdString(entry.name));
        rows->appendRow(items);
    }
    table->setModel(rows);
    // A second pass, because setIndexWidget() takes indexes of the model the table already shows.
    // Row r matches shown[r], as the rows were appended in that order.
    for (int r = 0; r < rows->rowCount(); ++r) {
        const RecurringEntry& entry = shown[static_cast<std::size_t>(r)];
        const QString name = QString::fromStdString(entry.name);
        const bool ended = statusText(entry) == QStringLiteral("Ended");
        auto* status = new QLabel(statusText(entry), table->viewport());
        status->setFont(appBodyFont());
        status->setContentsMargins(16, 0, 16, 0);
        if (statusText(entry) == QStringLiteral("Active")) keepTextTone(status, Theme::Color::success);
        table->setIndexWidget(rows->index(r, 5), status);
        // The label now shows the status; a text left in the item would be painted beneath it as
        // well.
        rows->item(r, 5)->setText(QString());
        auto* actions = new QWidget(table->viewport());
        auto* cells = new QHBoxLayout(actions);
        cells->setContentsMargins(16, 0, 16, 0);
        cells->setSpacing(4);
        // The handler holds the entry by value, since the list it comes from is local to fill()
        // and gone by the time of a click.
        auto* pencil = new PayablesRowAction(
            {QStringLiteral("pencil"), [] { return Theme::accent(); }, QStringLiteral("Edit"), std::nullopt, name,
             std::nullopt},
            [this, entry] { edit(entry); }, actions);
        pencil->setObjectName(QStringLiteral("recurring.edit"));
        cells->addWidget(pencil);
        // An ended template gets an empty function in place of a handler, as it has no run left to
        // pause or resume. The context menu disables its item by the same status.
        auto* pause = new PayablesRowAction(
            {entry.active ? QStringLiteral("pause.circle") : QStringLiteral("play.circle"),
             [] { return Theme::accent(); }, entry.active ? QStringLiteral("Pause") : QStringLiteral("Resume"),
             std::nullopt, name, std::nullopt},
            ended ? std::function<void()>() : std::function<void()>([this, entry] { setActive(entry); }), actions);
        pause->setObjectName(QStringLiteral("recurring.pause"));
        cells->addWidget(pause);
        cells->addStretch(1);
        table->setIndexWidget(rows->index(r, 7), actions);
    }
    // Looks the id up in the table's own copy of the list; an id that is not there does nothing.
    table->setOpenAction([this, shown](const QVariant& id) {
        for (const RecurringEntry& entry : shown)
            if (entry.id == id.toLongLong()) return edit(entry);
    });
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area the position comes in viewport coordinates, which is what rowAt() expects
    // and why the menu is mapped through the viewport.
    connect(table, &QWidget::customContextMenuRequested, this, [this, table, shown](const QPoint& at) {
        const int row = table->rowAt(at.y());
        // rowAt() gives -1 for the empty space below the last row, where no menu opens.
        if (row < 0 || row >= static_cast<int>(shown.size())) return;
        // popup() returns at once and the actions fire later, so they need a copy of the entry
        // that outlives this handler.
        const RecurringEntry entry = shown[static_cast<std::size_t>(row)];
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(QStringLiteral("Edit\u2026"), this, [this, entry] { edit(entry); });
        QAction* pause = menu->addAction(entry.active ? QStringLiteral("Pause") : QStringLiteral("Resume"), this,
                                         [this, entry] { setActive(entry); });
        pause->setEnabled(statusText(entry) != QStringLiteral("Ended"));
        menu->popup(table->viewport()->mapToGlobal(at));
    });
    view->setContent(table);
}

// A new template goes through the same dialog as an existing one, as an entry not yet stored that
// starts today.
void RecurringEntriesPage::newTemplate() {
    RecurringEntry entry;
    entry.start = calendarDayString(QDateTime::currentDateTime()).toStdString();
    edit(entry);
}

// Usable before anything has loaded, though the dialog then has no accounts to offer. Its callback
// reloads the page after a save.
void RecurringEntriesPage::edit(const RecurringEntry& entry) {
    auto* dialog = new LedgerEntryDialog(
        loaded ? loaded->accounts : std::vector<LedgerAccount>{}, entry, [this] { reload(); }, this);
    // open() does not block, so the dialog lives on the heap and deletes itself once closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

// The new state is worked out from the entry as it was shown, not from what is stored when the
// write runs. Two quick clicks on an active row thus both store "paused" instead of switching it
// back.
void RecurringEntriesPage::setActive(const RecurringEntry& entry) {
    AppTasks::shared().library(
        writes,
        [id = entry.id, active = !entry.active](ImportStore& s) { s.recurring().setRecurringEntryActive(id, active); },
        [this](const Outcome<Done>& outcome) {
            // After a failed write the table is left as it was, since nothing has changed to be
            // read again.
            if (!outcome.ok()) return presentLedgerAlert(this, userMessage(outcome.error()));
            reload();
        });
}

// Offers the due runs of the last load, which are those the button counted.
void RecurringEntriesPage::review() {
    auto* sheet = new RecurringDueSheet(loaded ? loaded->due : std::vector<RecurringRun>{}, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // finished() comes however the sheet is closed, so runs skipped before it was dismissed also
    // leave the count.
    connect(sheet, &QDialog::finished, this, &RecurringEntriesPage::reload);
    sheet->open();
}

} // namespace qor

#include "moc_RecurringEntriesPage.cpp"
