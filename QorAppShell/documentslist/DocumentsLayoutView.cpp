#include "documentslist/DocumentsLayoutView.h"

#include "appcore/AppSettings.h"
#include "appearance/AppStyle.h"
#include "documentpage/DocumentPageView.h"
#include "documentslist/DocumentTable.h"
#include "documentslist/DocumentsHeader.h"
#include "documentslist/DocumentsColumns.h"
#include "documentslist/DocumentsSplit.h"
#include "library/ImportQueueModel.h"

#include <theme/Theme.h>

#include <QLabel>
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
    if (withPreview) connect(model, &ImportQueueModel::rowsChanged, splitView, [this] { dropRemoved(); });
    if (searching) list->header()->searchField()->setFocus(Qt::OtherFocusReason);
    if (inList) list->table()->setFocus(Qt::OtherFocusReason);
}

// A document deleted from the list, a menu or another window leaves the preview.
void DocumentsLayoutView::dropRemoved() {
    if (!shownID || !previewStack) return;
    if (model->wholeRows().indexOf(*shownID) >= 0) return;
    shownID.reset();
    previewStack->setCurrentIndex(0);
}

QWidget* DocumentsLayoutView::makePreview() {
    previewStack = new QStackedWidget(this);
    previewStack->setObjectName(QStringLiteral("documents.preview"));
    auto* none = new QWidget(previewStack);
    none->setObjectName(QStringLiteral("documents.noPreview"));
    auto* lines = new QVBoxLayout(none);
    auto* title = new QLabel(QStringLiteral("No Document Selected"), none);
    title->setFont(appFont(17, QFont::DemiBold));
    title->setAlignment(Qt::AlignCenter);
    auto* hint = new QLabel(QStringLiteral("Choose a document in the list to see it here."), none);
    hint->setObjectName(QStringLiteral("muted"));
    hint->setFont(appFont(14));
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    lines->addStretch(1);
    lines->addWidget(title);
    lines->addWidget(hint);
    lines->addStretch(1);
    previewStack->addWidget(none);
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
        owner.open = [this](std::int64_t other) { showDocument(other); };
        owner.changed = [this](bool deleted) {
            if (deleted) {
                shownID.reset();
                previewStack->setCurrentIndex(0);
            }
            model->refresh(true);
        };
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
