/*
 * Builds the context menu for a set of document ids and runs the delete confirmation. Opening goes
 * through the hooks, while deleting goes to the model once the person has confirmed. The menu
 * works from the ids and rows as they were when it was built, so a later change of selection
 * doesn't alter what its actions do. The ids under confirmation are kept in shared state from the
 * moment the dialog is set up until it finishes.
 */
#include "DocumentMenu.h"

#include "ImportQueueModel.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

namespace qor {
namespace {
// Ten ids can still be opened in windows; with eleven the item shows its limit in the label and is
// disabled.
constexpr std::size_t windowLimit = 10;
}

// The name counts only for a single document. With count 3 it is ignored and the text is "Delete 3
// Documents?"; without a name, one document gives the general question.
QString documentDeleteText(const std::optional<QString>& name, qsizetype count) {
    if (count > 1) return QStringLiteral("Delete %1 Documents?").arg(count);
    return name ? QStringLiteral("Delete \u201c%1\u201d?").arg(*name) : QStringLiteral("Delete Document?");
}

QString documentDeleteMessage(qsizetype count) {
    return QStringLiteral("%1 removed from the library with %2 pages, card and notes. The chain of custody keeps "
                          "a record of the deletion. This can't be undone.")
        .arg(count == 1 ? QStringLiteral("The document is") : QStringLiteral("The documents are"),
             count == 1 ? QStringLiteral("its") : QStringLiteral("their"));
}

DocumentMenu::DocumentMenu(ImportQueueModel* m, Hooks h, QObject* parent)
    : QObject(parent), model(m), hooks(std::move(h)) {}

QMenu* DocumentMenu::menu(const std::set<std::int64_t>& ids, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("documents.menu"));
    // Holds the rows in the model's order. An id without a row in the model is missing here but
    // still counts in ids.size(), so the window and delete labels can cover more documents than
    // this list.
    std::vector<LibraryRow> chosen;
    for (const LibraryRow& row : model->rows())
        if (ids.count(row.id)) chosen.push_back(row);
    if (ids.size() == 1) {
        const std::int64_t id = *ids.begin();
        menu->addAction(QStringLiteral("Open"), this, [this, id] {
            if (hooks.open) hooks.open(id);
        });
    }
    auto* windows = menu->addAction(ids.size() > windowLimit ? QStringLiteral("Open in New Window (up to 10)")
                                                             : QStringLiteral("Open in New Window"));
    windows->setEnabled(ids.size() <= windowLimit);
    connect(windows, &QAction::triggered, this, [this, chosen] {
        for (const LibraryRow& row : chosen)
            if (hooks.openInNewWindow) hooks.openInNewWindow(row.id);
    });
    if (chosen.size() == 1) {
        const QString title = QString::fromStdString(chosen.front().displayName());
        menu->addAction(QStringLiteral("Copy Title"), this, [title] {
            QGuiApplication::clipboard()->clear();
            QGuiApplication::clipboard()->setText(title);
        });
    }
    if (!ids.empty()) {
        menu->addSeparator();
        auto* remove = menu->addAction(ids.size() == 1 ? QStringLiteral("Delete\u2026")
                                                       : QStringLiteral("Delete %1 Documents\u2026").arg(ids.size()));
        remove->setObjectName(QStringLiteral("documents.delete"));
        // The ids are copied into the handler, and the dialog hangs on parent rather than on the
        // menu, which may be gone by the time the dialog is answered.
        connect(remove, &QAction::triggered, this, [this, ids, parent] { confirmDelete(ids, parent); });
    }
    return menu;
}

void DocumentMenu::confirmDelete(const std::set<std::int64_t>& ids, QWidget* parent) {
    if (ids.empty()) return;
    waiting = ids;
    // Stays empty when the model has no row for the id, and the question then falls back to its
    // form without a name.
    std::optional<QString> name;
    if (ids.size() == 1)
        for (const LibraryRow& row : model->rows())
            if (row.id == *ids.begin()) name = QString::fromStdString(row.displayName());
    const auto count = static_cast<qsizetype>(ids.size());
    auto* box = new QMessageBox(QMessageBox::Warning, documentDeleteText(name, count), documentDeleteText(name, count),
                                QMessageBox::Cancel, parent ? parent->window() : nullptr);
    box->setInformativeText(documentDeleteMessage(count));
    box->setObjectName(QStringLiteral("documents.deleteConfirmation"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    auto* remove = box->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("documents.confirmDelete"));
    // The dialog is opened without blocking, so the outcome arrives here. The clicked button is
    // compared because the result code of a custom button doesn't identify it; Cancel and Escape
    // both end without deleting.
    connect(box, &QMessageBox::finished, this, [this, box, remove] {
        // Emptied before the deletion starts and on cancel too, so deleting() reports no ids once
        // the dialog is answered.
        const auto chosen = std::exchange(waiting, {});
        if (box->clickedButton() == remove) model->deleteDocuments(chosen);
    });
    box->open();
}

} // namespace qor
