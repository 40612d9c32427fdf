/*
 * Builds the page of fixed assets and turns its buttons into requests to the store. Store work
 * runs through AppTasks. reload fetches the assets and counts due months, display keeps the result
 * in loaded, and fillRows draws the part of it that the tab lets through. Posting and removing go
 * through write, which reloads after a success. Adding first looks up the account by its code, and
 * both adding and editing end in openDialog, which keeps one dialog at a time and reloads when it
 * saves. Rows, menus and buttons hold copies of an asset, since a reload replaces the loaded list
 * beneath them.
 */
#include "accounting/reconcile/FixedAssetsPage.h"

#include "appcore/StoredDate.h"
#include "appcore/LibraryChanges.h"
#include "appearance/AppStyle.h"
#include "appcore/AppTasks.h"
#include "appearance/RetireWidget.h"
#include "helpers/CalendarLogic.h"
#include "states/EmptyState.h"
#include "accounting/reconcile/FixedAssetDialog.h"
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
#include "theme/Theme.h"
#include "appcore/UserMessage.h"

#include <store/ImportStore.h>
#include <store/books/ChartOfAccountsStore.h>
#include <store/books/FixedAssetStore.h>
#include <services/Inflected.h>

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace qor {
namespace {

// The order here is a contract with fillRows, which fills the cells by position and puts widgets
// into column 6 (Status) and column 7 (Actions). A column added or moved here needs the same
// change there. The list is built on first use and then shared.
const std::vector<LedgerColumn>& assetColumns() {
    static const std::vector<LedgerColumn> columns = {
        {QStringLiteral("Asset"), std::nullopt, std::nullopt, false, false},
        {QStringLiteral("In Service"), 120, std::nullopt, false, false},
        {QStringLiteral("Cost"), 160, std::nullopt, true, false},
        {QStringLiteral("Life"), 96, std::nullopt, true, false},
        {QStringLiteral("Depreciated"), 160, std::nullopt, true, false},
        {QStringLiteral("Book Value"), 160, std::nullopt, true, false},
        {QStringLiteral("Status"), 152, std::nullopt, false, false},
        {QStringLiteral("Actions"), 112, std::nullopt, false, false},
    };
    return columns;
}

// The day by the computer's local clock, as the text that fills an asset's In Service day and is
// the limit for counting and posting depreciation.
QString today() { return calendarDayString(QDateTime::currentDateTime()); }

// A text that does not read as a stored day is shown unchanged, so an odd value stays visible in
// the table instead of turning blank.
QString dayText(const std::string& stored) {
    const QString day = QString::fromStdString(stored);
    if (!storedDate(day).isValid()) return day;
    return payablesDisplayDate(day);
}

} // namespace

// Disposal is tested first, so an asset that is both disposed and fully depreciated reads
// "Disposed". The texts also serve as filter keys: shownAssets compares them with the chosen tab,
// so they must match the tab titles given to LedgerFilters letter for letter.
QString FixedAssetsPage::status(const FixedAsset& asset) {
    if (asset.disposed) return QStringLiteral("Disposed");
    if (asset.isFullyDepreciated()) return QStringLiteral("Fully Depreciated");
    return QStringLiteral("Active");
}

// None means that the source names no document, and fillRows then leaves out the Open Source
// button.
std::optional<std::int64_t> FixedAssetsPage::sourceDocumentID(const QString& source) {
    return documentIDFromSource(source.toStdString());
}

// The count goes into an inflected phrase, so that the noun can agree with the number in the
// button's title.
QString FixedAssetsPage::postButtonTitle(std::int64_t due) {
    return QStringLiteral("Post Depreciation (") +
           QString::fromStdString(inflected("^[%lld month](inflect: true)", static_cast<long long>(due))) +
           QStringLiteral(")");
}

// Builds the widgets from top to bottom, then subscribes to ledger changes and starts the first
// load. Everything that display and fillRows touch (post, filters, view, content, grid, rows) has
// to exist before that load is asked for. The writes object is a child of the page and stands as
// the owner of store changes and account lookups, apart from the page itself, which owns the
// loads.
FixedAssetsPage::FixedAssetsPage(Open o, QWidget* parent)
    : QWidget(parent), open(std::move(o)), writes(new QObject(this)) {
    setObjectName(QStringLiteral("accounting.section.assets"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* body = new PageBody(1280, 16, true, this);
    auto* title =
        new LedgerTitle(QStringLiteral("Fixed Assets"), std::nullopt,
                        QStringLiteral("Equipment, vehicles and other things you use for years. Each month\u2019s "
                                       "share of the cost posts as depreciation."),
                        body);
    // Made without a title and hidden: only a finished load knows how many months are due, and
    // display then sets the text and decides whether the button shows.
    post = makeButton(QString(), ButtonVariant::outline, true, title);
    post->setObjectName(QStringLiteral("assets.post"));
    post->setToolTip(QStringLiteral("Post every month of depreciation that has ended"));
    post->hide();
    connect(post, &QPushButton::clicked, this, [this] { postDepreciation(today()); });
    title->addAction(post);
    auto* add = makePayablesNewButton(
        QStringLiteral("Add Asset\u2026"), [this] { newAsset(); }, title);
    add->setObjectName(QStringLiteral("assets.add"));
    add->setToolTip(QStringLiteral("Add asset"));
    title->addAction(add);
    body->addSection(title);
    // An empty holder keeps the place between the title and the filter, so that setPossibleAssets
    // can put a list in or take it out later without touching the order of the sections.
    auto* possibleBox = new QWidget(body);
    possibleHolder = new QVBoxLayout(possibleBox);
    possibleHolder->setContentsMargins(0, 0, 0, 0);
    body->addSection(possibleBox);
    filters = new LedgerFilters({QStringLiteral("All"), QStringLiteral("Active"), QStringLiteral("Fully Depreciated"),
                                 QStringLiteral("Disposed")},
                                tab, body);
    connect(filters, &LedgerFilters::chosen, this, &FixedAssetsPage::setFilter);
    body->addSection(filters);
    view = new LoadedView(
        QStringLiteral("Couldn\u2019t read the fixed assets"), 3, [this] { reload(); }, std::nullopt, body);
    content = new QWidget(view);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    grid = new LedgerTable(assetColumns(), false, content);
    grid->setObjectName(QStringLiteral("assets.table"));
    // Below its columns' width the table scrolls on its own, keeping the page's title and buttons in the window.
    rows = new QStandardItemModel(0, static_cast<int>(assetColumns().size()), this);
    grid->setModel(rows);
    // The table hands back the id stored under idRole in column 0. The asset is looked up among
    // the shown ones at that moment, so an id that is no longer shown opens nothing.
    grid->setOpenAction([this](const QVariant& id) {
        for (const FixedAsset& asset : shownAssets())
            if (asset.id == id.toLongLong()) edit(asset);
    });
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // Below the last row rowAt gives -1, which makes an invalid index and an invalid id, and
        // the loop then passes over every asset without opening a menu.
        const QVariant id = rows->index(grid->rowAt(at.y()), 0).data(LedgerTable::idRole);
        for (const FixedAsset& asset : shownAssets()) {
            if (!id.isValid() || asset.id != id.toLongLong()) continue;
            auto* menu = new QMenu(this);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            // The actions capture the asset by value: popup returns at once, and the list being
            // looped over is gone by the time an entry is chosen.
            menu->addAction(QStringLiteral("Edit\u2026"), this, [this, asset] { edit(asset); });
            // Remove is offered only while no month of depreciation has posted for the asset.
            if (asset.monthsPosted == 0)
                menu->addAction(QStringLiteral("Remove\u2026"), this, [this, asset] { askToRemove(asset); });
            menu->popup(grid->viewport()->mapToGlobal(at));
        }
    });
    column->addWidget(grid);
    column->addStretch(1);
    body->addSection(view);
    layout->addWidget(body);
    LibraryChanges::onChange(this, ledgerChanges, [this] { reload(); });
    reload();
}

// Null when no dialog exists: the pointer is a QPointer and the dialog deletes itself on closing.
FixedAssetDialog* FixedAssetsPage::dialog() const { return editing; }

// Publishes the page's New Asset action each time the page is shown, provided a FocusedValues is
// found for it.
void FixedAssetsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    PageActionSet set;
    set.newAction = PageAction{QStringLiteral("New Asset"), [this] { newAsset(); }, std::nullopt, false};
    if (auto* values = FocusedValues::find(this)) {
        values->pageActions(set);
        values->publish();
    }
}

// The old list is retired before the new one takes its place. Null only clears the place. The
// QPointer turns null by itself if the list is destroyed elsewhere, so a dead list is not retired
// a second time.
void FixedAssetsPage::setPossibleAssets(QWidget* list) {
    retireWidget(possible.data());
    possible = list;
    if (list) possibleHolder->addWidget(list);
}

// Reads the assets and adds up their ended but unposted months: two assets with 2 and 3 due months
// give a due of 5. The day is taken when the load is requested, not when the work runs.
// loadFinished follows a failure as well as a success.
void FixedAssetsPage::reload() {
    AppTasks::shared().library(
        this,
        [day = today().toStdString()](ImportStore& s) {
            FixedAssetsData data;
            data.assets = s.assets().fixedAssets();
            for (const FixedAsset& asset : data.assets)
                data.due += static_cast<std::int64_t>(asset.dueMonths(day).size());
            return data;
        },
        [this](const Outcome<FixedAssetsData>& outcome) {
            if (!outcome.ok()) {
                // After a failed read the old assets are dropped too, so shownAssets returns
                // nothing and no row action can work on outdated data.
                loaded.reset();
                post->hide();
                view->setFailed(userMessage(outcome.error()));
            } else {
                display(outcome.value());
            }
            emit loadFinished();
        });
}

// The rows are filled before the content is put into the view. A reload while the table is already
// in view leaves the content widget in place and changes only its rows.
void FixedAssetsPage::display(const FixedAssetsData& data) {
    loaded = data;
    post->setText(postButtonTitle(data.due));
    post->setVisible(data.due >= 1);
    fillRows();
    if (view->current() != content) view->setContent(content);
}

// Returns copies in load order. Before the first load and after a failed one the list is empty.
// With the tab "Active" an asset passes only if status returns exactly "Active"; "All" skips the
// comparison.
std::vector<FixedAsset> FixedAssetsPage::shownAssets() const {
    std::vector<FixedAsset> shown;
    if (!loaded) return shown;
    for (const FixedAsset& asset : loaded->assets)
        if (tab == QStringLiteral("All") || status(asset) == tab) shown.push_back(asset);
    return shown;
}

// The tab is stored before the filter control is set, so if the control reported the same choice
// back, the first line would end the call. Filtering works on the loaded data and needs no new
// read.
void FixedAssetsPage::setFilter(const QString& chosen) {
    if (chosen == tab) return;
    tab = chosen;
    filters->setSelection(chosen);
    fillRows();
}

// Rebuilds the table from nothing. Dropping every row first also drops the status and action
// widgets that belong to the old rows. The exchange clears the member before the old empty state
// is retired, so emptyState never returns a retired widget.
void FixedAssetsPage::fillRows() {
    rows->setRowCount(0);
    retireWidget(std::exchange(empty, nullptr));
    const std::vector<FixedAsset> shown = shownAssets();
    if (shown.empty()) {
        const bool all = tab == QStringLiteral("All");
        // The wording follows the tab: "Fully Depreciated" gives "No fully depreciated assets" and
        // points to All, while the All tab itself offers Add Asset instead.
        empty = new EmptyState(
            QStringLiteral("building.columns"),
            all ? QStringLiteral("No fixed assets") : QStringLiteral("No ") + tab.toLower() + QStringLiteral(" assets"),
            all ? QStringLiteral("Add your first asset to start tracking depreciation.")
                : QStringLiteral("Choose All to see every asset."),
            all ? std::optional<EmptyState::Action>({QStringLiteral("Add Asset\u2026"), [this] { newAsset(); }})
                : std::nullopt,
            content);
        empty->setObjectName(QStringLiteral("assets.empty"));
        // Position 1 lies between the table at 0 and the stretch at the end of the column.
        static_cast<QVBoxLayout*>(content->layout())->insertWidget(1, empty);
        return;
    }
    rows->setRowCount(static_cast<int>(shown.size()));
    for (int r = 0; r < static_cast<int>(shown.size()); ++r) {
        const FixedAsset& asset = shown[static_cast<std::size_t>(r)];
        const QString name = QString::fromStdString(asset.name);
        // One text for each entry of assetColumns, in the same order. The last two stay empty
        // because widgets are laid over them below.
        const QStringList cells = {name,
                                   dayText(asset.placed),
                                   ledgerMoneyText(asset.costCents, false),
                                   assetLifeText(asset.lifeMonths),
                                   ledgerMoneyText(asset.accumulatedCents(), false),
                                   ledgerMoneyText(asset.bookValueCents(), false),
                                   QString(),
                                   QString()};
        for (int c = 0; c < cells.size(); ++c) rows->setItem(r, c, new QStandardItem(cells[c]));
        // Only column 0 carries the id, so the context menu reads it from there whichever column
        // was clicked.
        rows->item(r, 0)->setData(static_cast<qlonglong>(asset.id), LedgerTable::idRole);
        rows->item(r, 0)->setToolTip(name);

        auto* statusCell = new QWidget(grid);
        auto* statusRow = new QHBoxLayout(statusCell);
        statusRow->setContentsMargins(16, 0, 16, 0);
        auto* statusLabel = new QLabel(status(asset), statusCell);
        statusLabel->setObjectName(QStringLiteral("assets.status"));
        statusLabel->setFont(appBodyFont());
        QPalette palette = statusLabel->palette();
        palette.setColor(QPalette::WindowText,
                         status(asset) == QStringLiteral("Active") ? Theme::success() : Theme::foreground());
        statusLabel->setPalette(palette);
        statusRow->addWidget(statusLabel);
        grid->setIndexWidget(rows->index(r, 6), statusCell);

        auto* actions = new QWidget(grid);
        auto* actionRow = new QHBoxLayout(actions);
        actionRow->setContentsMargins(16, 0, 16, 0);
        actionRow->setSpacing(4);
        // Inside this loop the name editing means the button and hides the member that holds the
        // open dialog. The click handler keeps its own copy of the asset, because shown ends with
        // this call.
        auto* editing = new PayablesRowAction(
            {QStringLiteral("pencil"), &Theme::accent, QStringLiteral("Edit"), std::nullopt, name, std::nullopt},
            [this, asset] { edit(asset); }, actions);
        editing->setObjectName(QStringLiteral("assets.edit"));
        actionRow->addWidget(editing);
        // Two conditions guard the button: the asset has a source, and that source leads to a
        // document id. Other assets get only Edit.
        if (asset.source)
            if (const auto document = sourceDocumentID(QString::fromStdString(*asset.source))) {
                auto* source = new PayablesRowAction(
                    {QStringLiteral("doc.text"), &Theme::accent, QStringLiteral("Open Source"), std::nullopt, name,
                     std::nullopt},
                    [this, id = *document] {
                        if (open) open(id);
                    },
                    actions);
                source->setObjectName(QStringLiteral("assets.openSource"));
                actionRow->addWidget(source);
            }
        actionRow->addStretch(1);
        grid->setIndexWidget(rows->index(r, 7), actions);
    }
    grid->updateGeometry();
}

// A dialog still open is rejected first, so two never edit side by side. open() returns at once
// rather than waiting for the dialog to close, so dialogOpened is emitted while it is still up. A
// save reaches the page through the callback, which reloads.
void FixedAssetsPage::openDialog(FixedAsset asset, std::optional<QString> posted) {
    if (editing) editing->reject();
    editing = new FixedAssetDialog(
        std::move(asset), std::move(posted), [this] { reload(); }, this);
    editing->setAttribute(Qt::WA_DeleteOnClose);
    editing->open();
    emit dialogOpened();
}

void FixedAssetsPage::edit(const FixedAsset& asset) { openDialog(asset, std::nullopt); }

// Starts from today and a life of 60 months, which assetLifeText shows as "5 yr".
void FixedAssetsPage::newAsset() {
    FixedAsset blank;
    blank.placed = today().toStdString();
    blank.lifeMonths = 60;
    addAsset(QStringLiteral("1500"), blank, std::nullopt);
}

// Missing facts get defaults: no amount becomes 0 cents, no date becomes today, and the life
// starts at 60 months. An id that starts with "doc:" marks a vehicle and picks code 1520; any
// other id picks 1500. The id is kept as the asset's source, which later decides whether the row
// offers Open Source.
void FixedAssetsPage::addPossible(const LedgerPossibleAsset& candidate) {
    FixedAsset asset;
    asset.name = candidate.name;
    asset.costCents = candidate.cents.value_or(0);
    asset.placed = candidate.date.empty() ? today().toStdString() : candidate.date;
    asset.lifeMonths = 60;
    asset.source = candidate.id;
    const bool vehicle = candidate.id.starts_with("doc:");
    std::optional<QString> posted;
    if (candidate.posted) posted = QString::fromStdString(*candidate.posted);
    addAsset(vehicle ? QStringLiteral("1520") : QStringLiteral("1500"), asset, posted);
}

// The dialog needs an account id while callers know only a code, so the chart is searched first
// and the dialog opens from the answer. The first account with the code wins.
void FixedAssetsPage::addAsset(const QString& accountCode, FixedAsset asset, std::optional<QString> posted) {
    AppTasks::shared().library(
        writes,
        [code = accountCode.toStdString()](ImportStore& s) -> std::optional<std::int64_t> {
            for (const LedgerAccount& account : s.chart().accounts())
                if (account.code == code) return account.id;
            return std::nullopt;
        },
        [this, asset, posted](const Outcome<std::optional<std::int64_t>>& outcome) mutable {
            if (!outcome.ok()) return presentLedgerAlert(this, userMessage(outcome.error()));
            if (!outcome.value()) return;
            // Whatever the caller filled in, the id is reset to 0 and the account becomes the one
            // just found. These changes to the captured copy are why the lambda is mutable.
            asset.id = 0;
            asset.accountID = *outcome.value();
            openDialog(asset, posted);
        });
}

// Posts up to the given day for the whole store, not only for the assets the tab shows.
// postFinished is emitted after a refusal as well, because write calls its done function either
// way.
void FixedAssetsPage::postDepreciation(const QString& through) {
    write([day = through.toStdString()](ImportStore& s) { s.assets().postDepreciation(day); },
          [this] { emit postFinished(); });
}

// Asks first and calls remove only from the confirmation; remove itself asks nothing.
void FixedAssetsPage::askToRemove(const FixedAsset& asset) {
    confirmAssetRemoval(this, QString::fromStdString(asset.name), [this, asset] { remove(asset); });
}

void FixedAssetsPage::remove(const FixedAsset& asset) {
    write([asset](ImportStore& s) { s.assets().deleteFixedAsset(asset); }, [this] { emit removeFinished(); });
}

// A change to the books: a refusal is shown as an alert, a success reloads the page.
void FixedAssetsPage::write(std::function<void(ImportStore&)> work, std::function<void()> done) {
    // The reload is requested before done runs. done runs after a failure too, so whoever waits
    // for postFinished or removeFinished is not left waiting by a refused change.
    AppTasks::shared().library(
        writes, [work = std::move(work)](ImportStore& s) { work(s); },
        [this, done = std::move(done)](const Outcome<Done>& outcome) {
            if (!outcome.ok()) {
                presentLedgerAlert(this, userMessage(outcome.error()));
            } else {
                reload();
            }
            done();
        });
}

} // namespace qor

#include "moc_FixedAssetsPage.cpp"
