/*
 * Joins the header, the list area and the bulk bar into the documents page and carries signals
 * between them, the model and the settings. Sort requests go to the model and column requests to
 * the settings, and the table is updated when those report the change. The checked set lives in
 * the table; the page prunes it when rows leave, shows the bulk bar while it is not empty and
 * deletes from it. Search results are announced after a delay, through a timer that restarts when
 * the result changes. Showing and hiding the page switches the following of rows and header on and
 * off.
 */
#include "documentslist/DocumentsPage.h"

#include "appearance/Announce.h"
#include "appcore/AppSettings.h"
#include "documentslist/DocumentDragOut.h"
#include "library/DocumentMenu.h"
#include "documentslist/DocumentTable.h"
#include "documentslist/DocumentsBulkBar.h"
#include "documentslist/DocumentsColumns.h"
#include "documentslist/DocumentsEmptyState.h"
#include "documentslist/DocumentsHeader.h"
#include "documentslist/DocumentsList.h"
#include "controls/Hairline.h"
#include "library/ImportQueueModel.h"
#include "library/LibraryRows.h"
#include "documentslist/RowStatus.h"
#include "theme/Theme.h"

#include <services/Inflected.h>

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace qor {
namespace {

constexpr int widest = 1280;

} // namespace

// The parts start as null and are made in the body, since they have to come after
// ensurePolished().
DocumentsPage::DocumentsPage(ImportQueueModel* m, DocumentMenu* d, Hooks h, bool compact, QWidget* parent)
    : QWidget(parent), model(m), menus(d), hooks(std::move(h)), isCompact(compact), rows(new LibraryRows(m, this)),
      head(nullptr), rowsView(nullptr), empty(nullptr), area(nullptr), bulk(nullptr), bulkFrame(new QWidget(this)),
      results(new QTimer(this)) {
    setObjectName(QStringLiteral("documents.area"));
    // Polished before its parts are made: the view menus, the table's header and scroll bars,
    // measured while the page is built, then take their look from the page instead of each reading
    // the whole sheet for itself.
    ensurePolished();
    head = new DocumentsHeader(m, compact, this);
    DocumentTable::Hooks tableHooks;
    tableHooks.open = hooks.open;
    tableHooks.drag = [this](std::int64_t id, const std::vector<std::int64_t>& ids) { dragOut(id, ids); };
    tableHooks.menu = [this](const std::set<std::int64_t>& ids, QWidget* owner) {
        // Without a DocumentMenu the caller still gets a menu, an empty one, rather than null.
        return menus ? menus->menu(ids, owner) : new QMenu(owner);
    };
    rowsView = new DocumentTable(rows, tableHooks, this);
    rowsView->setCompact(compact);
    rowsView->setStore(model->store());
    empty = new DocumentsEmptyState({[this] { model->resetFilters(); },
                                     [this] {
                                         if (hooks.upload) hooks.upload();
                                     },
                                     [this] { model->addSampleDocuments(); }},
                                    this);
    area = new DocumentsList(model, rowsView, empty, compact, this);
    bulk = new DocumentsBulkBar(
        {[this] { rowsView->setChecked({}); }, [this] { askDelete(rowsView->checked()); },
         [this](QWidget* owner) { return menus ? menus->menu(rowsView->checked(), owner) : new QMenu(owner); }},
        bulkFrame);
    auto* bulkPad = new QVBoxLayout(bulkFrame);
    bulkPad->setContentsMargins(12, 12, 12, 12);
    bulkPad->addWidget(bulk);
    bulkFrame->hide();

    auto* column = new QVBoxLayout;
    column->setSpacing(compact ? 0 : 12);
    column->addWidget(head);
    if (compact) column->addWidget(makeHairline(this));
    column->addWidget(area, 1);
    auto* frame = new QWidget(this);
    frame->setLayout(column);
    frame->setMaximumWidth(compact ? QWIDGETSIZE_MAX : widest);
    column->setContentsMargins(compact ? 0 : 24, compact ? 0 : 32, compact ? 0 : 24, 0);
    auto* centred = new QHBoxLayout;
    centred->setContentsMargins(0, 0, 0, 0);
    // The frame takes the width up to its maximum and the two stretches share the rest: a page
    // 1600 wide leaves 160 on each side of the 1280.
    centred->addStretch(0);
    centred->addWidget(frame, 1);
    centred->addStretch(0);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addLayout(centred, 1);
    page->addWidget(bulkFrame);

    connect(head, &DocumentsHeader::toList, this, [this] { rowsView->setFocus(Qt::TabFocusReason); });
    connect(&AppSettings::shared(), &AppSettings::changed, this, [this](const QString& key) {
        if (key == hiddenColumnsKey || key == thumbnailSizeKey) applyView();
    });
    connect(rowsView, &DocumentTable::checkedChanged, this, &DocumentsPage::followChecked);
    connect(rowsView, &DocumentTable::sortRequested, this, [this](LibrarySort sort, bool reversed) {
        if (sort != model->sort()) model->setSort(sort);
        // Compared after setSort() has run, so against the direction the model holds by then.
        if (reversed != model->reversed()) model->setReversed(reversed);
    });
    connect(rowsView, &DocumentTable::hiddenColumnsRequested, this, [this](const std::set<DocumentsColumn>& hidden) {
        // This only stores the choice. The columns change in applyView(), once the settings report
        // the key.
        AppSettings::shared().setValue(hiddenColumnsKey, hiddenColumnsText(hidden));
    });
    connect(model, &ImportQueueModel::rowsChanged, this, &DocumentsPage::followRows);
    connect(model, &ImportQueueModel::stateChanged, this, [this] {
        rowsView->setSort(model->sort(), model->reversed());
        rowsView->setSteps(readingSteps(model->reading()));
        scheduleResults();
    });
    connect(model, &ImportQueueModel::countsChanged, this, [this] {
        rowsView->setSteps(readingSteps(model->reading()));
        scheduleResults();
    });
    connect(model, &ImportQueueModel::messageChanged, this, [this] {
        if (model->message()) announce(this, *model->message());
    });
    results->setSingleShot(true);
    results->setInterval(resultsDelayMilliseconds);
    connect(results, &QTimer::timeout, this, &DocumentsPage::announceResults);
    auto* remove = new QShortcut(QKeySequence::Delete, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(remove, &QShortcut::activated, this, &DocumentsPage::deleteCommand);
    // Backspace works with the focus on the table itself, while Delete above covers the page and
    // its children.
    auto* backspace = new QShortcut(QKeySequence(Qt::Key_Backspace), rowsView, nullptr, nullptr, Qt::WidgetShortcut);
    connect(backspace, &QShortcut::activated, this, &DocumentsPage::deleteCommand);

    rowsView->setSort(model->sort(), model->reversed());
    rowsView->setSteps(readingSteps(model->reading()));
    // The starting point for followRows(), which compares against it to see whether the rows
    // changed.
    shownIDs = rowsView->ids();
    applyView();
    scheduleResults();
}

void DocumentsPage::applyView() {
    auto& settings = AppSettings::shared();
    rowsView->setHiddenColumns(hiddenColumns(settings.value(hiddenColumnsKey).toString()));
    rowsView->setThumbnails(storedThumbnailSize());
}

// A search, a filter or a reload that hides a checked document also unchecks it.
void DocumentsPage::followRows() {
    const std::vector<std::int64_t>& ids = rowsView->ids();
    if (ids != shownIDs) {
        shownIDs = ids;
        auto checked = rowsView->checked();
        // With 4, 7 and 9 checked and a filter that leaves 4 and 9, 7 is dropped, so a bulk action
        // cannot reach a document that is out of sight. A mere change of order also gets here but
        // removes nothing.
        std::erase_if(checked, [&](std::int64_t id) { return rowsView->rowOf(id) == nullptr; });
        rowsView->setChecked(std::move(checked));
    }
    scheduleResults();
}

void DocumentsPage::followChecked() {
    const std::size_t count = rowsView->checked().size();
    bulkFrame->setVisible(count > 0);
    if (count > 0) bulk->setCount(count);
}

// Checked documents take precedence; the row under the cursor counts only when none is checked.
void DocumentsPage::deleteCommand() {
    if (!rowsView->checked().empty()) return askDelete(rowsView->checked());
    if (rowsView->cursor()) askDelete({*rowsView->cursor()});
}

void DocumentsPage::askDelete(const std::set<std::int64_t>& ids) {
    if (ids.empty() || !menus) return;
    // The callback keeps its own copy of the ids, as the set passed in may be the table's own,
    // which the callback changes. It reads the checked set afresh, so documents checked in the
    // meantime stay checked.
    menus->confirmDelete(ids, this, [this, ids] {
        auto checked = rowsView->checked();
        for (std::int64_t id : ids) checked.erase(id);
        rowsView->setChecked(std::move(checked));
    });
}

void DocumentsPage::focusSearch() {
    head->searchField()->setFocus(Qt::ShortcutFocusReason);
    // With the old query selected, typing replaces it.
    head->searchField()->selectAll();
}

void DocumentsPage::scheduleResults() {
    // The null characters keep the parts apart. Without them "inv" with a filter and 12 rows and
    // "inv1" with a filter and 2 rows would both give "inv112".
    const QString key = model->query() + QChar(0) + QString::number(DocumentsList::filtersActive(*model)) + QChar(0) +
                        QString::number(model->rows().size());
    // An unchanged result leaves a running timer alone, so repeated model signals do not keep
    // putting the announcement off.
    if (key == resultsKey) return;
    resultsKey = key;
    // Stopped before the test below, so clearing the search also cancels an announcement still
    // waiting.
    results->stop();
    if (model->query().isEmpty() && !DocumentsList::filtersActive(*model)) return;
    results->start();
}

// The numbers are read when the timer fires, not when it was started. Three rows in a library of
// 40 give "3 of 40 documents".
void DocumentsPage::announceResults() {
    if (model->rows().empty()) return announce(this, QStringLiteral("No matching documents"));
    announce(this, QString::number(model->rows().size()) + QStringLiteral(" of ") +
                       QString::fromStdString(inflected("^[%lld document](inflect: true)",
                                                        static_cast<long long>(model->counts().total()))));
}

void DocumentsPage::dragOut(std::int64_t id, const std::vector<std::int64_t>& ids) {
    std::vector<LibraryRow> dragged;
    // Ids without a row are skipped and the others copied in the given order, so the drag has rows
    // of its own if the table reloads.
    for (std::int64_t each : ids)
        if (const LibraryRow* row = rowsView->rowOf(each)) dragged.push_back(*row);
    if (dragged.empty()) return;
    DocumentDragOut::Ends ends;
    ends.openWindow = hooks.openWindow;
    // The guarded pointer turns null when the model is destroyed, so a message that arrives later
    // is dropped.
    ends.message = [model = QPointer<ImportQueueModel>(model)](const QString& text, bool isError) {
        if (model) model->showMessage(text, isError);
    };
    DocumentDragOut::begin(id, model->store(), dragged, rowsView, std::move(ends));
}

// A hidden page, as the Documents page behind Import while files come in, lays nothing out for
// each change: its rows and header catch up when it is shown again.
void DocumentsPage::showEvent(QShowEvent* event) {
    // The rows catch up first, so that followRows() prunes the checked set against the current
    // list and not the one from before the page was hidden.
    rows->setFollowing(true);
    head->setFollowing(true);
    followRows();
    QWidget::showEvent(event);
}

void DocumentsPage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    rows->setFollowing(false);
    head->setFollowing(false);
}

void DocumentsPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::background());
}

} // namespace qor

#include "moc_DocumentsPage.cpp"
