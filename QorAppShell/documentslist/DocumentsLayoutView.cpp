#include "documentslist/DocumentsLayoutView.h"

#include "appcore/AppSettings.h"
#include "appearance/AppStyle.h"
#include "documentpage/DocumentPageView.h"
#include "documentslist/DocumentTable.h"
#include "documentslist/DocumentsHeader.h"
#include "documentslist/DocumentsColumns.h"
#include "documentslist/DocumentsSplit.h"
#include "states/EmptyState.h"
#include "library/ImportQueueModel.h"

#include <theme/Theme.h>

#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qor {

DocumentsLayoutView::DocumentsLayoutView(ImportQueueModel* m, DocumentMenu* d, DocumentsPage::Hooks h, QWidget* parent)
    : QWidget(parent), model(m), menus(d), hooks(std::move(h)) {
    setObjectName(QStringLiteral("documents.layout"));
    // Polished before its parts are made, each made in place: a part measured while the view is
    // built then takes its look from the view, instead of reading the whole sheet for itself.
    ensurePolished();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    connect(&AppSettings::shared(), &AppSettings::changed, this, [this](const QString& key) {
        if (key == layoutKey) build();
    });
    build();
}

void DocumentsLayoutView::build() {
    const bool withPreview = storedLayout() == DocumentsLayout::preview;
    if (content && (splitView != nullptr) == withPreview) return;
    // A focus in the old layout goes to the same place in the new one, not to whatever the window
    // offers next once the old one hides.
    QWidget* focused = window()->focusWidget();
    const bool searching = focused && list && focused == list->header()->searchField();
    const bool inList = focused && content && content->isAncestorOf(focused) && !searching;
    // The old layout may be what asked for the change: it goes once its handlers have returned.
    if (QWidget* old = std::exchange(content, nullptr)) {
        old->hide();
        old->deleteLater();
    }
    splitView = nullptr;
    previewStack = nullptr;
    document = nullptr;
    shownID.reset();
    DocumentsPage::Hooks pageHooks = hooks;
    if (withPreview) pageHooks.open = [this](std::int64_t id) { showDocument(id); };
    list = new DocumentsPage(model, menus, pageHooks, withPreview, this);
    if (withPreview) {
        splitView = new DocumentsSplit(list, makePreview(), this);
        connect(list->table(), &DocumentTable::cursorChanged, this, [this] {
            if (const auto cursor = list->table()->cursor()) showDocument(*cursor);
        });
        content = splitView;
    } else {
        content = list;
    }
    layout()->addWidget(content);
    listed = model->listedRows();
    leftOrder.reset();
    if (withPreview) connect(model, &ImportQueueModel::rowsChanged, splitView, [this] { followRows(); });
    if (searching) list->header()->searchField()->setFocus(Qt::OtherFocusReason);
    if (inList) list->table()->setFocus(Qt::OtherFocusReason);
}

void DocumentsLayoutView::followRows() {
    const ImportQueueModel::RowList before = std::exchange(listed, model->listedRows());
    if (!shownID || !previewStack) return;
    const std::int64_t id = *shownID;
    if (listed->indexOf(id) < 0) {
        const std::ptrdiff_t at = before ? before->indexOf(id) : -1;
        if (at >= 0) leftOrder = before;
        // One that a filter or a search hides stays; one deleted from the list, a menu or another
        // window gives its place to the document now there.
        if (model->wholeRows().indexOf(id) < 0) {
            if (at < 0 || listed->empty()) {
                shownID.reset();
                previewStack->setCurrentIndex(0);
                return;
            }
            const std::int64_t next = listed->id(std::min(std::size_t(at), listed->size() - 1));
            showDocument(next);
            showInList(next);
            return;
        }
    }
    if (document) document->neighborsChanged();
}

std::optional<std::int64_t> DocumentsLayoutView::neighbor(std::int64_t id, int step) const {
    const LibraryRowList& rows = model->rows();
    if (const std::ptrdiff_t at = rows.indexOf(id); at >= 0) {
        const std::ptrdiff_t to = at + step;
        if (to < 0 || to >= std::ptrdiff_t(rows.size())) return std::nullopt;
        return rows.id(std::size_t(to));
    }
    // Stepping from a document the list has just hidden follows the order it had, reduced to the
    // documents still listed.
    const std::ptrdiff_t at = leftOrder ? leftOrder->indexOf(id) : -1;
    if (at < 0) return std::nullopt;
    if (listedFor != model->listedRows()) {
        listedFor = model->listedRows();
        listedIDs.clear();
        listedIDs.reserve(rows.size());
        for (auto row = rows.begin(); row != rows.end(); ++row) listedIDs.insert(row.id());
    }
    for (std::ptrdiff_t j = at + step; j >= 0 && j < std::ptrdiff_t(leftOrder->size()); j += step)
        if (const std::int64_t other = leftOrder->id(std::size_t(j)); listedIDs.count(other)) return other;
    return std::nullopt;
}

// The list's cursor follows the shown document, when the list holds it.
void DocumentsLayoutView::showInList(std::int64_t id) {
    if (list && model->rows().indexOf(id) >= 0) list->table()->setCursor(id);
}

namespace {

// The preview's ground without a document, on the muted fill to every edge.
class NoPreview : public QWidget {
public:
    explicit NoPreview(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("documents.noPreview"));
        auto* lines = new QVBoxLayout(this);
        lines->addWidget(new EmptyState(QStringLiteral("doc.text"), QStringLiteral("No document selected"),
                                        QStringLiteral("Click one in the list to see it here; \u2191 and \u2193 move "
                                                       "through them."),
                                        std::nullopt, this));
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::muted()); }
};

} // namespace

QWidget* DocumentsLayoutView::makePreview() {
    previewStack = new QStackedWidget(this);
    previewStack->setObjectName(QStringLiteral("documents.preview"));
    previewStack->addWidget(new NoPreview(previewStack));
    return previewStack;
}

void DocumentsLayoutView::showDocument(std::int64_t id) {
    if (!splitView) {
        if (hooks.open) hooks.open(id);
        return;
    }
    if (shownID == id) return;
    shownID = id;
    if (!document) {
        DocumentPageModel::Owner owner;
        owner.listTitle = QStringLiteral("Documents");
        owner.open = [this](std::int64_t other) {
            showDocument(other);
            showInList(other);
        };
        owner.neighborOf = [this](std::int64_t from, int step) { return neighbor(from, step); };
        // A deletion here leaves the page to the reload, which moves it to the next document.
        owner.changed = [this](bool) { model->refresh(true); };
        DocumentPageView::Options options;
        options.toList = [this] { list->table()->setFocus(Qt::OtherFocusReason); };
        options.openInNewWindow = hooks.openWindow;
        document = new DocumentPageView(std::move(owner), std::move(options), previewStack);
        document->setObjectName(QStringLiteral("documents.previewPage"));
        previewStack->addWidget(document);
    }
    document->setDocument(id);
    previewStack->setCurrentWidget(document);
}

} // namespace qor

#include "moc_DocumentsLayoutView.cpp"
