/*
 * Lists the loaded accounts in collapsible sections and sends merges and unmerges to the library
 * store. reload fills accounts_ and sets the phase; setFilter, toggleChoice, setMerging, setEvents
 * and setBelow change their own fields; all of them end in refresh, which updates the header and,
 * once accounts are loaded, builds a new list. Row widgets are carried from the old list to the
 * new one through rows_, while checkboxes and sections are made afresh from the chosen and
 * collapsed sets. merge and unmerge finish by reporting the result and reloading, so the list
 * follows what the store holds.
 */
#include "accountspage/CalendarAccountsTab.h"

#include "accountspage/AccountsPageParts.h"
#include "accountspage/AccountDue.h"
#include "accountspage/CalendarAccountRow.h"
#include "accountspage/CalendarAccountSection.h"
#include "accountspage/CalendarMergeDialog.h"
#include "appcore/AppTasks.h"
#include "appcore/LibraryChanges.h"
#include "appearance/AccessibleHeading.h"
#include "appearance/AppStyle.h"
#include "appearance/FieldHeight.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/RetireWidget.h"
#include "appearance/SymbolLabel.h"
#include "appearance/Symbols.h"
#include "calendarkit/CalendarActionsLayout.h"
#include "calendarkit/CalendarControls.h"
#include "controls/Checkbox.h"
#include "controls/FlowLayout.h"
#include "controls/ToneLabel.h"
#include "helpers/CalendarLogic.h"
#include "helpers/LedgerCSVExport.h"
#include "states/LoadedView.h"

#include <base/HomeCurrency.h>
#include <base/PlainError.h>
#include <services/Inflected.h>
#include <store/ImportStore.h>
#include <store/money/CategoryStore.h>
#include <theme/Theme.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qor {

namespace {

constexpr StoreChanges accountChanges = StoreChange::documents | StoreChange::cards | StoreChange::money;

// Trims spaces and tabs only, so a line break or no-break space stays part of the search. For two
// spaces, "a b" and a tab, six characters in all, start stops at 2 and end at 5, which leaves "a
// b". Blank input gives an empty string, which apply takes as no search.
QString trimmedSearch(const QString& typed) {
    qsizetype start = 0, end = typed.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(typed[start])) ++start;
    while (end > start && blank(typed[end - 1])) --end;
    return typed.mid(start, end - start);
}

// An account of a type in no group is counted and exported, not listed.
bool isListed(const CalendarAccount& account) {
    for (const CalendarAccountGroup& group : CalendarAccountsTab::typeGroups())
        if (group.types.count(qtext(account.type))) return true;
    return false;
}

QString reportOf(const std::exception_ptr& error, const QString& fallback) {
    return qtext(PlainError::report(error, fallback.toStdString()));
}

} // namespace

std::vector<CalendarAccount> CalendarAccountFilter::apply(const std::vector<CalendarAccount>& accounts) const {
    const QString needle = trimmedSearch(search);
    std::vector<CalendarAccount> shown;
    for (const CalendarAccount& account : accounts) {
        // An account must pass all three tests. Type is compared with the account's own type, not
        // its section: choosing "loan" leaves out a "mortgage", though both are listed under
        // Loans.
        if (type != QStringLiteral("all") && qtext(account.type) != type) continue;
        if (status != QStringLiteral("all") && QLatin1String(rawValue(account.status)) != status) continue;
        // One matching field is enough; the account is skipped only when institution, number and
        // summary all lack the text.
        if (!needle.isEmpty() && !qtext(account.institution).contains(needle, Qt::CaseInsensitive) &&
            !qtext(account.number).contains(needle, Qt::CaseSensitive) &&
            !qtext(account.summary).contains(needle, Qt::CaseInsensitive))
            continue;
        shown.push_back(account);
    }
    return shown;
}

// The order here is the order of the sections on screen. Each type belongs to one group: buildList
// has one row widget per account, so a type in two groups would move the row out of the first
// section into the second. Labels must differ too, since the collapsed set remembers sections by
// label.
const std::vector<CalendarAccountGroup>& CalendarAccountsTab::typeGroups() {
    static const std::vector<CalendarAccountGroup> groups{
        {QStringLiteral("Banking"), {QStringLiteral("checking"), QStringLiteral("savings")}},
        {QStringLiteral("Credit"), {QStringLiteral("credit_card")}},
        {QStringLiteral("Loans"), {QStringLiteral("loan"), QStringLiteral("mortgage")}},
        {QStringLiteral("Services"),
         {QStringLiteral("utility"), QStringLiteral("insurance"), QStringLiteral("subscription")}},
        {QStringLiteral("Investments"), {QStringLiteral("investment"), QStringLiteral("retirement")}},
        {QStringLiteral("Other"), {QStringLiteral("merchant"), QStringLiteral("other")}},
    };
    return groups;
}

const CalendarOptions& CalendarAccountsTab::typeOptions() { return calendarAccountTypes(); }

const CalendarOptions& CalendarAccountsTab::statusOptions() {
    // The first string of each pair is what the filter compares with the status's raw value; "all"
    // switches the test off.
    static const CalendarOptions options{{QStringLiteral("all"), QStringLiteral("All Statuses")},
                                         {QStringLiteral("active"), QStringLiteral("Active")},
                                         {QStringLiteral("unknown"), QStringLiteral("No Recent Documents")}};
    return options;
}

int CalendarAccountsTab::attentionCount(const std::vector<CalendarAccount>& accounts,
                                        const std::vector<CalendarEvent>& events, const QDateTime& now) {
    // Both calls below work from the one moment passed in, here cut to whole seconds for
    // openEvents.
    const auto today = CalendarClock::from_time_t(now.toSecsSinceEpoch());
    int needing = 0;
    for (const CalendarAccount& account : accounts) {
        const AccountDueTone tone = accountDueSummary(account.openEvents(events, today), now).tone;
        // The tone sums up an account's open events, so an account with three overdue bills adds
        // 1, not 3.
        if (tone == AccountDueTone::overdue || tone == AccountDueTone::soon) ++needing;
    }
    return needing;
}

// The order must match the cells csvRows appends: 13 columns in both, with nothing that checks
// them against each other.
const QStringList& CalendarAccountsTab::csvHeader() {
    static const QStringList header{
        QStringLiteral("Institution"),  QStringLiteral("Type"),    QStringLiteral("Account Number"),
        QStringLiteral("Account Name"), QStringLiteral("Holder"),  QStringLiteral("Status"),
        QStringLiteral("Opened"),       QStringLiteral("Closed"),  QStringLiteral("Balance"),
        QStringLiteral("Currency"),     QStringLiteral("Summary"), QStringLiteral("Access Info"),
        QStringLiteral("Contact")};
    return header;
}

QList<QStringList> CalendarAccountsTab::csvRows(const std::vector<CalendarAccount>& accounts) {
    QList<QStringList> rows;
    for (const CalendarAccount& account : accounts) {
        // An account without a currency takes the home currency, both for formatting the balance
        // and in the Currency column.
        const std::string code = account.currency.value_or(HomeCurrency::cachedCode());
        // An unknown balance gives an empty cell, which keeps it apart from a real zero.
        const QString balance =
            account.balanceCents ? qtext(HomeCurrency::plainAmountText(*account.balanceCents, code)) : QString();
        // The blank cells hold the places of Account Name, Opened, Closed, Access Info and
        // Contact, so that later values stay under their headings.
        rows.append({qtext(account.institution), qtext(account.type), qtext(account.number), QString(),
                     qtext(account.holder), QString::fromLatin1(rawValue(account.status)), QString(), QString(),
                     balance, qtext(code), qtext(account.summary), QString(), QString()});
    }
    return rows;
}

QString CalendarAccountsTab::exportName(const QDateTime& now) {
    return QStringLiteral("accounts-export-") + calendarDayString(now) + QStringLiteral(".csv");
}

CalendarAccountsTab::CalendarAccountsTab(AppTasks& tasks, std::function<void(std::int64_t)> open, QWidget* parent)
    : QWidget(parent), tasks(tasks), open(std::move(open)) {
    setObjectName(QStringLiteral("accounts.tab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // Header, controls and the loaded view must be built before refresh runs at the end, because
    // it writes to their widgets without null checks.
    column->addWidget(buildHeader());
    column->addWidget(buildControls());
    loaded = new LoadedView(
        QStringLiteral("Couldn\u2019t read the accounts"), 3, [this] { reload(); }, std::nullopt, this);
    column->addWidget(loaded, 1);
    // Changes that come before the first showing are ignored, as that showing loads everything
    // anyway. The flag is never reset, so a tab that was shown once goes on reloading while
    // hidden.
    LibraryChanges::onChange(this, accountChanges, [this] {
        if (shown) reload();
    });
    refresh();
}

void CalendarAccountsTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Qt sends a show event each time the tab comes back into view; only the first one loads.
    if (shown) return;
    shown = true;
    reload();
}

QWidget* CalendarAccountsTab::buildHeader() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(makeSymbolLabel(QStringLiteral("building.2"), mutedInk, 22, header), 0, Qt::AlignTop);
    // In a narrow window the buttons go under the titles, which keep their whole width.
    auto* beside = new CalendarActionsLayout(12);
    auto* titlesBox = new QWidget(header);
    auto* titles = new QVBoxLayout(titlesBox);
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(0);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(4);
    auto* title = new QLabel(QStringLiteral("Accounts"), titlesBox);
    title->setFont(appFont(18, QFont::DemiBold));
    markAccessibleHeading(title);
    titleLine->addWidget(title);
    // This label, the attention label and the merge button below start without text; refresh fills
    // them and decides what is visible.
    count = new ToneLabel(QString(), appBodyFont(), mutedInk, titlesBox);
    count->setObjectName(QStringLiteral("accounts.count"));
    titleLine->addWidget(count);
    attention = new ToneLabel(
        QString(), appBodyFont(), [] { return Theme::warning(); }, titlesBox);
    attention->setObjectName(QStringLiteral("accounts.attentionCount"));
    titleLine->addWidget(attention);
    titleLine->addStretch(1);
    titles->addLayout(titleLine);
    auto* subtitle = new ToneLabel(QStringLiteral("Companies you have accounts with, found in your documents. Unpaid "
                                                  "bills are in Accounting \u25B8 Bills."),
                                   appCaptionFont(), mutedInk, titlesBox);
    subtitle->setObjectName(QStringLiteral("accounts.subtitle"));
    subtitle->setWordWrap(true);
    titles->addWidget(subtitle);
    beside->addWidget(titlesBox);
    // Beside the buttons the subtitle keeps room for a few words a line.
    beside->setLeadWidth(280);
    // The hint and the button after it take turns in merge mode: refresh shows the hint for fewer
    // than two picked accounts and the button from two on.
    hint = new ToneLabel(QStringLiteral("Select two or more accounts"), appBodyFont(), mutedInk, header);
    hint->setObjectName(QStringLiteral("accounts.selectHint"));
    hint->setMinimumHeight(36); // a compact button's height
    beside->addWidget(hint);
    mergeChosen = makeButton(QString(), ButtonVariant::primary, true, header);
    mergeChosen->setObjectName(QStringLiteral("accounts.mergeChosen"));
    connect(mergeChosen, &QPushButton::clicked, this, &CalendarAccountsTab::confirmMerge);
    beside->addWidget(mergeChosen);
    mergeToggle = makeButton(QStringLiteral("Merge"), ButtonVariant::outline, true, header);
    mergeToggle->setObjectName(QStringLiteral("accounts.merge"));
    connect(mergeToggle, &QPushButton::clicked, this, [this] { setMerging(!merging); });
    beside->addWidget(mergeToggle);
    exportButton_ = makeButton(QStringLiteral("Export CSV\u2026"), ButtonVariant::outline, true, header);
    exportButton_->setObjectName(QStringLiteral("accounts.export"));
    setButtonSymbol(exportButton_, QStringLiteral("square.and.arrow.down"));
    exportButton_->setToolTip(QStringLiteral("Save the accounts as a spreadsheet file"));
    connect(exportButton_, &QPushButton::clicked, this, &CalendarAccountsTab::exportCSV);
    beside->addWidget(exportButton_);
    row->addLayout(beside, 1);
    return header;
}

QWidget* CalendarAccountsTab::buildControls() {
    auto* controls = new QWidget(this);
    // The choices go onto a further line rather than widen a narrow window.
    auto* row = new FlowLayout(8, controls);
    search = new QLineEdit(controls);
    search->setObjectName(QStringLiteral("accounts.search"));
    search->setPlaceholderText(QStringLiteral("Search accounts"));
    search->setAccessibleName(QStringLiteral("Search accounts"));
    search->setClearButtonEnabled(true);
    search->addAction(symbolIcon(QStringLiteral("magnifyingglass")), QLineEdit::LeadingPosition);
    search->setFixedWidth(200);
    setFieldHeight(search, 32);
    // The search field and both selects work alike: copy the current filter, change one field and
    // hand the copy to setFilter, which keeps the other two choices.
    connect(search, &QLineEdit::textChanged, this, [this](const QString& typed) {
        CalendarAccountFilter next = filter_;
        next.search = typed;
        setFilter(next);
    });
    row->addWidget(search);
    typeSelect = new CalendarSelect(typeOptions(), 150, QStringLiteral("Type"), controls);
    typeSelect->setObjectName(QStringLiteral("accounts.type"));
    connect(typeSelect, &CalendarSelect::chosen, this, [this](const QString& value) {
        CalendarAccountFilter next = filter_;
        next.type = value;
        setFilter(next);
    });
    row->addWidget(typeSelect);
    statusSelect = new CalendarSelect(statusOptions(), 140, QStringLiteral("Status"), controls);
    statusSelect->setObjectName(QStringLiteral("accounts.status"));
    connect(statusSelect, &CalendarSelect::chosen, this, [this](const QString& value) {
        CalendarAccountFilter next = filter_;
        next.status = value;
        setFilter(next);
    });
    row->addWidget(statusSelect);
    typeSelect->setSelection(filter_.type);
    statusSelect->setSelection(filter_.status);
    return controls;
}

// New events need no new load: refresh passes them to the rows and counts attention again. With
// none loaded, rows get an empty list of events.
void CalendarAccountsTab::setEvents(const std::optional<std::vector<CalendarEvent>>& loadedEvents) {
    events = loadedEvents;
    refresh();
}

void CalendarAccountsTab::reload() {
    // The old list stays on screen until the new one is in.
    tasks.library(
        &loads, [](ImportStore& store) { return CalendarAccount::load(store); },
        [this](const Outcome<std::vector<CalendarAccount>>& outcome) {
            if (outcome.ok()) {
                phase = Phase::loaded;
                accounts_ = outcome.value();
            } else {
                phase = Phase::failed;
                accounts_.clear();
                // The message has to be set here, because refresh returns early in the failed
                // phase without touching the view. Clearing the accounts also turns off Merge and
                // Export CSV there.
                loaded->setFailed(reportOf(outcome.error(), loadFailed));
            }
            refresh();
        });
}

void CalendarAccountsTab::finishChange(const std::optional<QString>& failure) {
    emit problemReported(failure);
    // Reloads after a failure as well, since an unmerge of several keys may have been partly
    // carried out.
    reload();
}

void CalendarAccountsTab::merge(const QString& keeper) {
    // The ids are gathered before merge mode and the choices are reset, as chosenAccounts would be
    // empty afterwards. Going through it also means that a chosen account hidden by the filter is
    // not merged.
    std::vector<std::string> ids;
    for (const CalendarAccount& account : chosenAccounts()) ids.push_back(account.id);
    const std::string target = keeper.toStdString();
    merging = false;
    chosen.clear();
    // Closing schedules the dialog's deletion rather than deleting it on the spot, so it still
    // exists when this is called from its own callback. The pointer is cleared later by the
    // destroyed handler.
    if (dialog) dialog->close();
    // Leaves merge mode on screen at once; the accounts are still listed separately until
    // finishChange has reloaded them.
    refresh();
    tasks.library(
        &changes, [ids, target](ImportStore& store) { store.categories().mergeAccounts(ids, target); },
        [this](const Outcome<Done>& outcome) {
            finishChange(outcome.ok() ? std::nullopt : std::optional(reportOf(outcome.error(), changeFailed)));
        });
}

void CalendarAccountsTab::unmerge(const std::vector<std::string>& keepers) {
    // Keys before a failing one stay unmerged; the rest are not tried.
    tasks.library(
        &changes,
        [keepers](ImportStore& store) {
            for (const std::string& keeper : keepers) store.categories().unmergeAccounts(keeper);
        },
        [this](const Outcome<Done>& outcome) {
            finishChange(outcome.ok() ? std::nullopt : std::optional(reportOf(outcome.error(), changeFailed)));
        });
}

void CalendarAccountsTab::exportCSV() {
    // The same condition enables the button in refresh, and is repeated for callers that come here
    // directly. The file holds all loaded accounts, whatever the filter shows.
    if (!isLoaded() || accounts_.empty()) return;
    saveCSVFile(this, exportName(QDateTime::currentDateTime()), csvHeader(), csvRows(accounts_));
}

void CalendarAccountsTab::clearFilters() {
    // Without the blocker, clearing the text would reach setFilter through textChanged with type
    // and status still set, and the list would be built once for that and again for the empty
    // filter.
    const QSignalBlocker quiet(search);
    search->clear();
    setFilter({});
}

void CalendarAccountsTab::setFilter(const CalendarAccountFilter& filter) {
    // Ends the round trip between the filter and its controls. filter_ is stored before the
    // field's text is set, so the textChanged that follows builds an equal filter and stops here.
    if (filter == filter_) return;
    filter_ = filter;
    // Text the person is typing is already in the field; setting it again would move the cursor to
    // the end.
    if (search->text() != filter.search) search->setText(filter.search);
    typeSelect->setSelection(filter.type);
    statusSelect->setSelection(filter.status);
    refresh();
}

void CalendarAccountsTab::toggleChoice(const QString& id) {
    // erase returns how many ids it removed: 1 means the account was chosen and now is not, 0
    // means it was not and gets added.
    if (!chosen.erase(id)) chosen.insert(id);
    refresh();
}

void CalendarAccountsTab::setMerging(bool on) {
    merging = on;
    // Choices are dropped on entering and on leaving, so merge mode starts with nothing selected.
    chosen.clear();
    refresh();
}

void CalendarAccountsTab::confirmMerge() {
    const std::vector<CalendarAccount> picked = chosenAccounts();
    // Does nothing outside merge mode, with fewer than two accounts left to merge, or while a
    // merge dialog is still there.
    if (!merging || picked.size() < 2 || dialog) return;
    dialog = new CalendarMergeDialog(
        picked, [this](const QString& keeper) { merge(keeper); }, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Clearing the pointer is what lets confirmMerge open another dialog, and keeps merge and
    // mergeDialog() from using a deleted one.
    connect(dialog, &QObject::destroyed, this, [this] { dialog = nullptr; });
    dialog->open();
}

void CalendarAccountsTab::focusSearch() {
    search->setFocus(Qt::ShortcutFocusReason);
    search->selectAll();
}

std::vector<CalendarAccount> CalendarAccountsTab::filteredAccounts() const {
    // Empty in the loading and failed phases, so callers need no phase check of their own.
    return isLoaded() ? filter_.apply(accounts_) : std::vector<CalendarAccount>{};
}

std::vector<CalendarAccount> CalendarAccountsTab::chosenAccounts() const {
    // Choices the filter hides stay in the set but are left out here. With three chosen and one
    // filtered away, the button offers to merge 2; widening the filter brings the third back. The
    // result is in list order, not in the order of choosing.
    std::vector<CalendarAccount> picked;
    for (const CalendarAccount& account : filteredAccounts())
        if (chosen.count(qtext(account.id))) picked.push_back(account);
    return picked;
}

QString CalendarAccountsTab::countText() const {
    // Counts every loaded account, including those filtered out or of a type without a section.
    return qtext(inflected("^[%lld account](inflect: true)", static_cast<long long>(accounts_.size()))) +
           QStringLiteral(" found");
}

std::vector<CalendarAccountRow*> CalendarAccountsTab::rows() const {
    // Follows the account order, not the sections. Accounts of a type in no group have no row and
    // are passed over.
    std::vector<CalendarAccountRow*> out;
    for (const CalendarAccount& account : filteredAccounts())
        if (const auto row = rows_.find(qtext(account.id)); row != rows_.end()) out.push_back(row->second);
    return out;
}

std::vector<CalendarEvent> CalendarAccountsTab::openEventsOf(const CalendarAccount& account) const {
    if (!events) return {};
    return account.openEvents(*events, CalendarClock::now());
}

QString CalendarAccountsTab::attentionText(int needing) {
    if (needing == 1) return QStringLiteral("(1 needs attention)");
    return QStringLiteral("(%1 need attention)").arg(needing);
}

// Brings the whole tab in line with its fields. The header is updated in every phase; the list is
// built again only in the loaded phase.
void CalendarAccountsTab::refresh() {
    count->setText(countText());
    const int needing = isLoaded() ? attentionCount(accounts_, events.value_or(std::vector<CalendarEvent>{}),
                                                    QDateTime::currentDateTime())
                                   : 0;
    attention->setVisible(needing > 0);
    attention->setText(attentionText(needing));
    const std::vector<CalendarAccount> picked = chosenAccounts();
    hint->setVisible(merging && picked.size() < 2);
    mergeChosen->setVisible(merging && picked.size() >= 2);
    // Set even while the button is hidden, so the number is right when it appears.
    mergeChosen->setText(QStringLiteral("Merge %1 Accounts\u2026").arg(picked.size()));
    mergeToggle->setText(merging ? QStringLiteral("Cancel Merge") : QStringLiteral("Merge"));
    mergeToggle->setToolTip(merging ? QStringLiteral("Stop selecting accounts")
                                    : QStringLiteral("Join accounts that are the same"));
    mergeToggle->setEnabled(isLoaded() && accounts_.size() >= 2);
    exportButton_->setEnabled(isLoaded() && !accounts_.empty());
    switch (phase) {
    case Phase::loading:
        loaded->setLoading();
        return;
    case Phase::failed:
        // reload has already put the error message in the view.
        return;
    case Phase::loaded:
        break;
    }
    const std::vector<CalendarAccount> shown = filteredAccounts();
    // The new list is finished before it replaces the old one, and by then the kept rows and the
    // view below have been moved into it.
    auto* scroll = new QScrollArea(loaded);
    QWidget* list = buildList(shown, scroll->viewport());
    // Relies on buildList giving its widget a QVBoxLayout on both of its return paths.
    auto* column = qobject_cast<QVBoxLayout*>(list->layout());
    if (below_) {
        // Called on each refresh, even when the filter is unchanged, and before visibility is
        // read, so the view can hide or show itself in answer. A view set without this function
        // would make the call throw.
        followBelow(filter_.search, filter_.type != QStringLiteral("all") || filter_.status != QStringLiteral("all"));
        // Taken out of the old list before it goes; the view decides itself whether it shows.
        const bool visible = !below_->isHidden();
        column->addWidget(below_);
        // Moving a widget to a new parent hides it, so the state read before the move is put back.
        // That state comes from isHidden, as isVisible would be false whenever the tab itself is
        // off screen.
        below_->setVisible(visible);
    }
    // Takes up the spare height, which keeps a short list at the top.
    column->addStretch(1);
    scroll->setObjectName(QStringLiteral("accounts.list"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(list);
    loaded->setContent(scroll);
}

void CalendarAccountsTab::setBelow(QWidget* view, std::function<void(const QString&, bool)> follow) {
    // Retires the view set earlier, if there is one, before the pointer is replaced. The new view
    // must not be null, as it is used at once.
    retireWidget(below_);
    below_ = view;
    followBelow = std::move(follow);
    below_->setParent(this);
    // Starts hidden, and stays so until the follow function or the view's own code shows it.
    below_->hide();
    // Places the view in the list, or leaves it hidden in the tab if the accounts are not loaded;
    // a later refresh then places it.
    refresh();
}

// Works in two passes: first each account to be listed gets a row, reused or new, then the
// sections are built around those rows.
QWidget* CalendarAccountsTab::buildList(const std::vector<CalendarAccount>& shown, QWidget* parent) {
    auto* list = new QWidget(parent);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // Rows are kept by id so that what a person opened in one stays open across reloads.
    std::map<QString, CalendarAccountRow*> kept;
    for (const CalendarAccount& account : shown) {
        if (!isListed(account)) continue;
        const QString id = qtext(account.id);
        // Stays empty for an account with nothing to unmerge. Otherwise the keys are copied into
        // the function, because the row can outlive the account object it was built from.
        std::function<void()> unmerge;
        if (!account.keepers.empty()) unmerge = [this, keepers = account.keepers] { this->unmerge(keepers); };
        const auto old = rows_.find(id);
        CalendarAccountRow* row = old == rows_.end() ? nullptr : old->second;
        if (row) {
            // Kept in the tab, which is styled, until the new list takes it.
            row->setParent(this);
            row->setAccount(account, openEventsOf(account), unmerge);
            // Taking reused rows out leaves in rows_ just those with no place in the new list.
            // With rows a, b and c and accounts b, c and d shown, b and c move over, d is made,
            // and a is left to be deleted below.
            rows_.erase(old);
        } else {
            row = new CalendarAccountRow(account, openEventsOf(account), open, unmerge, this);
        }
        kept[id] = row;
    }
    for (auto& [id, row] : rows_) {
        // Takes the row out of the old list now and leaves its deletion to the event loop.
        row->setParent(nullptr);
        row->deleteLater();
    }
    // From here on each listed account has its row in rows_, which the rows_.at call further down
    // depends on.
    rows_ = std::move(kept);

    // Tells an empty library from a filter that matches nothing; only the second offers to clear
    // the filters. This path returns before collapsed sections are forgotten, so a search without
    // results leaves them collapsed.
    if (accounts_.empty() || shown.empty()) {
        if (accounts_.empty())
            column->addWidget(new CalendarEmpty(
                QStringLiteral("building.2"), QStringLiteral("No accounts found"),
                QStringLiteral("Import statements, bills and policies, and the accounts they name show here."), nullptr,
                list));
        else
            column->addWidget(new CalendarEmpty(
                QStringLiteral("building.2"), QStringLiteral("No accounts match"),
                QStringLiteral("Try a different search or filter."), [this] { clearFilters(); }, list));
        return list;
    }

    std::set<QString> present;
    for (const CalendarAccountGroup& group : typeGroups()) {
        // Points into the shown list, which outlives the section's construction, the only time
        // these pointers are used.
        std::vector<const CalendarAccount*> members;
        for (const CalendarAccount& account : shown)
            if (group.types.count(qtext(account.type))) members.push_back(&account);
        if (members.empty()) continue;
        // Noted for the clean-up at the end. Filtering by "loan" leaves only Loans present, so a
        // collapsed Banking is dropped from the set and is open again once the filter is cleared.
        present.insert(group.label);
        // May capture by reference because the section's constructor calls it straight away and
        // does not keep it.
        const auto rows = [&](QWidget* section) {
            auto* content = new QWidget(section);
            auto* rowsColumn = new QVBoxLayout(content);
            rowsColumn->setContentsMargins(0, 0, 0, 0);
            rowsColumn->setSpacing(0);
            for (const CalendarAccount* account : members) {
                const QString id = qtext(account->id);
                auto* line = new QWidget(content);
                auto* lineRow = new QHBoxLayout(line);
                lineRow->setContentsMargins(0, 0, 0, 0);
                lineRow->setSpacing(0);
                if (merging) {
                    // The click handler holds its own copy of the id, as the loop variable is gone
                    // by the time someone clicks.
                    auto* box = new Checkbox(
                        QStringLiteral("Select ") + qtext(account->institution), [this, id] { toggleChoice(id); },
                        line);
                    box->setObjectName(QStringLiteral("accounts.choose"));
                    // The tick comes from the chosen set, not from the box: a click changes the
                    // set, and the refresh that follows makes a new box to match.
                    box->setLook(chosen.count(id) > 0, false);
                    auto* boxColumn = new QVBoxLayout;
                    boxColumn->setContentsMargins(8, 16, 8, 0);
                    boxColumn->addWidget(box);
                    boxColumn->addStretch(1);
                    lineRow->addLayout(boxColumn);
                }
                CalendarAccountRow* row = rows_.at(id);
                row->setParent(line);
                lineRow->addWidget(row, 1);
                // Changing a row's parent hides it, so it has to be shown again in its new place.
                row->show();
                rowsColumn->addWidget(line);
            }
            return content;
        };
        auto* section = new CalendarAccountSection(group.label, int(members.size()), rows, list);
        // A section's own flag goes with it at each rebuild, so the state is restored from the set
        // kept in the tab.
        section->setCollapsed(collapsed.count(group.label) > 0);
        // Runs after the section's own click handler, so isCollapsed is already the new state:
        // clicking an open Banking folds it first, then its label is inserted here.
        connect(section->headerButton(), &QPushButton::clicked, this, [this, section, label = group.label] {
            if (section->isCollapsed())
                collapsed.insert(label);
            else
                collapsed.erase(label);
        });
        column->addWidget(section);
    }
    // A section that went away opens expanded when it comes back.
    for (auto it = collapsed.begin(); it != collapsed.end();)
        it = present.count(*it) ? std::next(it) : collapsed.erase(it);
    return list;
}

} // namespace qor

#include "moc_CalendarAccountsTab.cpp"
