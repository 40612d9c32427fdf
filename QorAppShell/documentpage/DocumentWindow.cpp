#include "documentpage/DocumentWindow.h"

#include "appcore/LibraryChanges.h"
#include "appcore/AppTasks.h"
#include "library/ImportQueueModel.h"
#include "appcore/LibraryLock.h"
#include "helpers/WindowKeys.h"
#include "helpers/WindowRoom.h"

#include <store/ImportStore.h>
#include <store/documents/DocumentStore.h>
#include <store/documents/LibraryRowStore.h>

#include <QTimer>
#include <QUndoStack>

namespace qor {

DocumentWindow::DocumentWindow(std::int64_t i, OpenWindow o, std::optional<AppCommands::AppActions> menus,
                               QWidget* parent, DocumentPageActions::CustodyKey key)
    : QMainWindow(parent), id(i), openWindow(std::move(o)), custodyKey(std::move(key)) {
    // The changes made on the page's info tab go on this window's Undo and Redo.
    new QUndoStack(this);
    if (menus) new AppCommands(menuBar(), FocusedValues::of(this), std::move(*menus), this);
    setObjectName(QStringLiteral("document"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Document"));
    setMinimumSize(640, 480);
    resizeWithinScreen(this, QSize(900, 860));
    closeOnWindowKeys(this);
    connect(&LibraryLock::shared(), &LibraryLock::stateChanged, this, [this](LibraryLock::State state) {
        if (state != LibraryLock::State::unlocked) closeSoon();
    });
    LibraryChanges::onChange(this, StoreChange::documents, [this] { checkDocument(); });
    if (LibraryLock::shared().isUnlocked() && AppTasks::shared().hasLibrary())
        build();
    else
        closeSoon();
}

void DocumentWindow::build() {
    ++built;
    DocumentPageModel::Owner owner;
    owner.open = [this](std::int64_t other) {
        if (openWindow) openWindow(other);
    };
    owner.changed = [this](bool deleted) { changed(deleted); };
    DocumentPageView::Options options;
    options.own = true;
    options.toList = [this] { closeSoon(); };
    options.custodyKey = custodyKey;
    auto* fresh = new DocumentPageView(std::move(owner), std::move(options), this);
    fresh->setTab(tab);
    connect(fresh, &DocumentPageView::tabChanged, this, [this](DocumentPageView::Tab now) { tab = now; });
    fresh->setDocument(id);
    view = fresh;
    setCentralWidget(view); // deletes the page built before

    if (isVisible()) view->setFocus(Qt::OtherFocusReason);
}

void DocumentWindow::changed(bool deleted) {
    if (deleted) closeSoon();
    if (auto* queue = ImportQueueModel::current()) queue->refresh(true);
}

// A document gone from the library (or a status that can't be read) gets its page afresh, which
// then says so; a document still there keeps its page as it is.
void DocumentWindow::checkDocument() {
    if (closing || !view) return;
    AppTasks::shared().library(
        &checks, [i = id](ImportStore& store) { return store.rows().status(i); },
        [this](const Outcome<std::optional<ImportStatus>>& outcome) {
            if (outcome.ok() && outcome.value()) return;
            build();
        });
}

// Closed after the update that found nothing to show, never during it.
void DocumentWindow::closeSoon() {
    if (std::exchange(closing, true)) return;
    QTimer::singleShot(0, this, &QWidget::close);
}

} // namespace qor

#include "moc_DocumentWindow.cpp"
