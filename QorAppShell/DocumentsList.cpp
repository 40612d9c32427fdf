/*
 * Lays out the documents page and connects its controls to the shared import queue model. Search
 * text and sort choice go straight into the model, and the tree view shows it through the rows
 * adapter. The selection is turned into document ids, which the context menu and the Delete key
 * both hand to the document menu object.
 */
#include "DocumentsList.h"

#include "AppStyle.h"
#include "DocumentMenu.h"
#include "ImportLines.h"
#include "ImportQueueModel.h"
#include "LibraryRows.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

namespace qor {

DocumentsList::DocumentsList(ImportQueueModel* m, DocumentMenu* a, QWidget* parent)
    : QWidget(parent), model(m), menus(a), table(new LibraryRows(m, this)), search(new QLineEdit(this)),
      sortChoice(new QComboBox(this)), view(new QTreeView(this)) {
    setObjectName(QStringLiteral("documents.area"));
    search->setObjectName(QStringLiteral("documents.search"));
    search->setPlaceholderText(QStringLiteral("Search documents"));
    search->setClearButtonEnabled(true);
    // Set before the signal is connected, so showing the model's current query doesn't send it
    // back as a new search.
    search->setText(model->query());
    connect(search, &QLineEdit::textChanged, model, &ImportQueueModel::setQuery);
    sortChoice->setObjectName(QStringLiteral("documents.sort"));
    for (LibrarySort sort : allLibrarySorts) sortChoice->addItem(QString::fromStdString(std::string(rawValue(sort))));
    // The sort's numeric value serves as the combo index, and the handler below turns an index
    // back into a sort, so allLibrarySorts must list the values in enum order.
    sortChoice->setCurrentIndex(static_cast<int>(model->sort()));
    // The activated signal comes only from the person's choice, so setting the index from code
    // doesn't reach the model.
    connect(sortChoice, &QComboBox::activated, this,
            [this](int index) { model->setSort(allLibrarySorts[static_cast<std::size_t>(index)]); });

    view->setObjectName(QStringLiteral("library.list"));
    // The model must be set before the header calls below, since they address columns that don't
    // exist without it.
    view->setModel(table);
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->setAccessibleName(QStringLiteral("Documents"));
    // With the last column stretching as well, the name column would no longer get all the spare
    // width.
    view->header()->setStretchLastSection(false);
    view->header()->setSectionResizeMode(LibraryRows::name, QHeaderView::Stretch);
    // The default width cuts "Document Date"; every other column starts as wide as its title.
    for (int column = LibraryRows::type; column < LibraryRows::columnTotal; ++column)
        view->header()->resizeSection(
            column, std::max(view->header()->sectionSizeHint(column), view->header()->defaultSectionSize()));
    connect(view, &QWidget::customContextMenuRequested, this, &DocumentsList::showMenu);
    // Limited to focus on the list itself, so that pressing Delete in the search field edits the
    // text. With nothing selected, confirmDelete returns without asking.
    auto* remove = new QShortcut(QKeySequence::Delete, view, nullptr, nullptr, Qt::WidgetShortcut);
    connect(remove, &QShortcut::activated, this, [this] { menus->confirmDelete(selection(), this); });

    auto* bar = new QHBoxLayout;
    bar->addWidget(search, 1);
    bar->addWidget(sortChoice);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(12);
    column->addLayout(bar);
    column->addWidget(new ImportMessageLine(model, this));
    column->addWidget(view, 1);
}

// Gives ids rather than row numbers, so the result stays meaningful when the model sorts or
// filters its rows again.
std::set<std::int64_t> DocumentsList::selection() const {
    std::set<std::int64_t> ids;
    for (const QModelIndex& index : view->selectionModel()->selectedRows())
        ids.insert(index.data(LibraryRows::idRole).toLongLong());
    return ids;
}

// The point is in viewport coordinates, as Qt reports it for scroll areas, hence the viewport's
// mapping below. A click on empty space opens no menu.
void DocumentsList::showMenu(const QPoint& at) {
    const QModelIndex under = view->indexAt(at);
    if (!under.isValid()) return;
    // A click outside the selection acts on the row under the pointer alone.
    if (!view->selectionModel()->isRowSelected(under.row(), QModelIndex()))
        view->selectionModel()->select(under, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QMenu* menu = menus->menu(selection(), this);
    // popup returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(view->viewport()->mapToGlobal(at));
}

} // namespace qor
