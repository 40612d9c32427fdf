/*
 * Builds the context menu for chosen documents and carries out its actions: opening, notebooks,
 * export and deletion. Dialogs open without blocking, and their finished handlers go on with the
 * work. Notebook changes and exports run as library tasks, whose outcome handlers report to the
 * model's message line. Both kinds of export share one running flag, set before the panel opens
 * and cleared in finishExport, so each path out of an export has to end there.
 */
#include "library/DocumentMenu.h"

#include "appcore/AppTasks.h"
#include "library/ImportQueueModel.h"
#include "helpers/LedgerCSVExport.h"
#include "sheets/NameSheet.h"
#include "library/NotebookMenu.h"
#include "appcore/UserMessage.h"

#include <documents/ArchiveExport.h>
#include <services/Inflected.h>
#include <store/records/NotebookStore.h>

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

namespace qor {
namespace {

// Bounds how many document windows one click can open; a larger selection disables the action.
constexpr std::size_t windowLimit = 10;

const QString archiveMessage = QStringLiteral(
    "Each document is saved here as an archive PDF (PDF/A) under its name. The files are not encrypted. Each "
    "carries the title, issuer, summary, tags and key numbers the AI read from it, and its history: where it came "
    "from, such as the email it arrived in, the dates of what was done to it, and numbers that tie copies from this "
    "library together.");
const QString originalsMessage =
    QStringLiteral("Each document's original file is saved here under its name. The files are not encrypted.");

// Handed to the archive writer so that it can put errors into the app's own words.
std::string describe(const std::exception_ptr& error) { return userMessage(error).toStdString(); }

} // namespace

// The caller sets the file mode and connects its handlers, then opens the panel. The panel deletes
// itself on close, so results must be read in the finished handler.
QFileDialog* makeExportPanel(QWidget* parent, const QString& title, const QString& message) {
    auto* dialog = new QFileDialog(parent ? parent->window() : nullptr, title);
    dialog->setObjectName(QStringLiteral("documents.exportPanel"));
    // Has to be set before the layout is used: a native panel offers no Qt layout to which the
    // note could be added.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setDirectory(QDir::homePath());
    auto* note = new QLabel(message, dialog);
    note->setObjectName(QStringLiteral("muted"));
    note->setWordWrap(true);
    // The note goes into a new row below the existing ones, across all columns. Should the layout
    // be something other than a grid, the panel still works but lacks the note.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout()))
        grid->addWidget(note, grid->rowCount(), 0, 1, grid->columnCount());
    return dialog;
}

DocumentMenu::DocumentMenu(ImportQueueModel* m, Hooks h, QObject* parent)
    : QObject(parent), model(m), hooks(std::move(h)) {}

QMenu* DocumentMenu::menu(const std::set<std::int64_t>& ids, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("documents.menu"));
    // Ids without a row in the model drop out here, so chosen can be shorter than ids. It follows
    // the model's row order, and the actions below keep these copies even if the model changes
    // while the menu is open.
    std::vector<LibraryRow> chosen;
    for (const LibraryRow& row : model->rows())
        if (ids.count(row.id)) chosen.push_back(row);
    if (ids.size() == 1) {
        const std::int64_t id = *ids.begin();
        menu->addAction(QStringLiteral("Open"), this, [this, id] {
            if (hooks.open) hooks.open(id);
        });
    }
    // With 10 documents the action is enabled; with 11 it is disabled and its label names the
    // limit.
    auto* windows = menu->addAction(ids.size() > windowLimit ? QStringLiteral("Open in New Window (up to 10)")
                                                             : QStringLiteral("Open in New Window"));
    windows->setEnabled(ids.size() <= windowLimit);
    connect(windows, &QAction::triggered, this, [this, chosen] {
        for (const LibraryRow& row : chosen)
            if (hooks.openInNewWindow) hooks.openInNewWindow(row.id);
    });
    // Notebooks, archive copies and searchable copies are offered for saved documents alone, while
    // originals can be exported whatever the import status. In a mixed selection of three saved
    // and one failed, the archive export gets three ids and the originals export four.
    std::vector<std::int64_t> saved, all;
    for (const LibraryRow& row : chosen) {
        all.push_back(row.id);
        if (row.status == ImportStatus::saved) saved.push_back(row.id);
    }
    if (!saved.empty()) {
        menu->addMenu(new NotebookMenu(
            saved,
            [this, saved, parent](const std::optional<Notebook>& notebook, bool holdsAll) {
                notebookPicked(notebook, holdsAll, saved, parent);
            },
            menu));
        auto* archive = menu->addAction(QStringLiteral("Export Archive Copy (PDF/A)…"), this,
                                        [this, saved, parent] { exportCopies(saved, false, parent); });
        // Reflects the moment the menu is built. The export functions check the flag again, as an
        // export may start while a menu is open.
        archive->setEnabled(!exportRunning);
    }
    if (!saved.empty() && chosen.size() == 1) {
        auto* searchable = menu->addAction(QStringLiteral("Export Searchable Copy…"), this,
                                           [this, row = chosen.front(), parent] { exportSearchableCopy(row, parent); });
        searchable->setEnabled(!exportRunning);
    }
    auto* originals = menu->addAction(QStringLiteral("Export Originals…"), this,
                                      [this, all, parent] { exportCopies(all, true, parent); });
    originals->setObjectName(QStringLiteral("documents.exportOriginals"));
    originals->setEnabled(!exportRunning);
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
        // Passes the ids as chosen, not the rows found, so the count in the question matches the
        // one in this label.
        connect(remove, &QAction::triggered, this, [this, ids, parent] { confirmDelete(ids, parent); });
    }
    return menu;
}

void DocumentMenu::notebookPicked(const std::optional<Notebook>& notebook, bool remove,
                                  const std::vector<std::int64_t>& ids, QWidget* parent) {
    // The sheet returns at once; the documents are added when it hands back a name, and closing it
    // without one leaves the notebooks alone.
    if (!notebook) {
        auto* sheet = new NameSheet(
            QStringLiteral("New Notebook"), QStringLiteral("Save"),
            [this, ids](const QString& name) { addToNotebook(ids, std::nullopt, name.toStdString()); },
            parent ? parent->window() : nullptr);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
        return;
    }
    if (!remove) return addToNotebook(ids, notebook->id, notebook->name);
    // Stands for this one task and is released in its outcome handler. As a child of this object
    // it is also destroyed along with it, should that come first.
    auto* owner = new QObject(this);
    AppTasks::shared().library(
        owner,
        [ids, id = notebook->id, name = notebook->name](ImportStore& store) {
            // Stops at the first failure; those removed before it stay removed.
            for (std::int64_t document : ids) store.notebooks().removeNotebookSource(document, id);
            return inflected("Removed ^[%lld document](inflect: true) from \u201c",
                             static_cast<long long>(ids.size())) +
                   name + "\u201d.";
        },
        [this, owner](const Outcome<std::string>& outcome) {
            // Deferred, because the handler is still running on behalf of this object.
            owner->deleteLater();
            if (outcome.ok()) return model->showMessage(QString::fromStdString(outcome.value()));
            model->showMessage(userMessage(outcome.error()), true);
        });
}

void DocumentMenu::addToNotebook(const std::vector<std::int64_t>& ids, std::optional<std::int64_t> notebook,
                                 const std::string& name) {
    auto* owner = new QObject(this);
    AppTasks::shared().library(
        owner,
        [ids, notebook, name](ImportStore& store) {
            // Without a notebook the id passed is 0 and the flag beside it is true, which tells
            // the callee to create one under the given name.
            return NotebookMenu::addDocuments(ids, notebook.value_or(0), !notebook, name, store);
        },
        [this, owner](const Outcome<std::string>& outcome) {
            owner->deleteLater();
            if (outcome.ok()) return model->showMessage(QString::fromStdString(outcome.value()));
            model->showMessage(userMessage(outcome.error()), true);
        });
}

void DocumentMenu::confirmDelete(const std::set<std::int64_t>& ids, QWidget* parent, std::function<void()> confirmed) {
    if (ids.empty()) return;
    // Published through deleting() while the question is open.
    waiting = ids;
    // Stays empty for several documents, or when the single one has no row in the model; the title
    // then does without a name.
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
    connect(box, &QMessageBox::finished, this, [this, box, remove, confirmed = std::move(confirmed)] {
        // Taken and cleared before the answer is looked at, so deleting() is empty again after
        // Cancel as well.
        const auto chosen = std::exchange(waiting, {});
        if (box->clickedButton() != remove) return;
        // The deletion is requested before the caller's callback runs, so the callback may rely on
        // the request having been made.
        model->deleteDocuments(chosen);
        if (confirmed) confirmed();
    });
    box->open();
}

void DocumentMenu::exportCopies(const std::vector<std::int64_t>& ids, bool originals, QWidget* parent) {
    // The flag is set before the panel opens, so a second request is turned away both while the
    // person picks a folder and while files are written.
    if (exportRunning) return;
    exportRunning = true;
    panel = makeExportPanel(parent,
                            originals ? QStringLiteral("Export Originals") : QStringLiteral("Export Archive Copies"),
                            originals ? originalsMessage : archiveMessage);
    panel->setFileMode(QFileDialog::Directory);
    panel->setOption(QFileDialog::ShowDirsOnly);
    panel->setLabelText(QFileDialog::Accept, QStringLiteral("Export"));
    // The panel is captured as dialog because the member is reset first, and exportPanel() must
    // not hand out a panel that is about to delete itself.
    connect(panel, &QDialog::finished, this, [this, ids, originals, dialog = panel](int result) {
        panel = nullptr;
        // An empty selection gives an empty string here instead of an index error, and is then
        // treated like a cancelled panel.
        const QString folder = dialog->selectedFiles().value(0);
        if (result != QDialog::Accepted || folder.isEmpty()) return finishExport(QString());
        model->showMessage(
            QStringLiteral("Exporting ") +
            QString::fromStdString(inflected("^[%lld document](inflect: true)", static_cast<long long>(ids.size()))) +
            QStringLiteral("…"));
        auto* owner = new QObject(this);
        // The key is fetched while the task is being built, not inside it, so the hook is called
        // on the GUI thread. The task holds the shared pointer, which keeps the key alive for as
        // long as the writer uses the raw one. Without a hook the writer gets a null key.
        AppTasks::shared().library(
            owner,
            [ids, originals, folder = std::filesystem::path(folder.toStdString()),
             key = hooks.custodyKey ? hooks.custodyKey() : nullptr](ImportStore& store) {
                return ArchiveExport::write(ids, store, folder, originals, describe, key.get());
            },
            [this, owner](const Outcome<ArchiveExport::Summary>& outcome) {
                owner->deleteLater();
                finishExport(outcome.ok() ? QString::fromStdString(outcome.value().text())
                                          : QStringLiteral("Couldn't export: ") + userMessage(outcome.error()));
            });
    });
    panel->open();
}

// Runs like exportCopies, but asks for a file name instead of a folder. The row is copied into the
// handler, since the model's rows may change before the panel is answered.
void DocumentMenu::exportSearchableCopy(const LibraryRow& row, QWidget* parent) {
    if (exportRunning) return;
    exportRunning = true;
    panel = makeExportPanel(parent, QStringLiteral("Export Searchable Copy"),
                            QStringLiteral("The copy is not encrypted. Anyone who can open the folder can read it."));
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setNameFilter(QStringLiteral("PDF (*.pdf)"));
    panel->setDefaultSuffix(QStringLiteral("pdf"));
    // Suggests the document's file name, or its name when it has none; a typed name without an
    // ending gets .pdf.
    panel->selectFile(QString::fromStdString(row.fileName.value_or(row.name)));
    connect(panel, &QDialog::finished, this, [this, row, dialog = panel](int result) {
        panel = nullptr;
        const QString file = dialog->selectedFiles().value(0);
        // The order matters: unlocking is asked for only after a file was chosen, so a cancelled
        // panel raises no further question. A library that stays locked ends the export without a
        // message.
        if (result != QDialog::Accepted || file.isEmpty() || !ensureLibraryUnlocked(dialog->parentWidget()))
            return finishExport(QString());
        auto* owner = new QObject(this);
        AppTasks::shared().library(
            owner,
            [id = row.id, sha256 = row.sha256, path = std::filesystem::path(file.toStdString())](ImportStore& store) {
                ArchiveExport::writeSearchableCopy(store, id, sha256, path);
            },
            [this, owner, name = QFileInfo(file).fileName()](const Outcome<Done>& outcome) {
                owner->deleteLater();
                finishExport(outcome.ok() ? QStringLiteral("Exported \u201c%1\u201d.").arg(name)
                                          : QStringLiteral("Couldn't export: ") + userMessage(outcome.error()));
            });
    });
    panel->open();
}

// Every outcome of an export is a plain message, failures included; a cancelled panel says nothing.
void DocumentMenu::finishExport(const QString& message) {
    // Without this reset, both export functions would return at once from then on and the menu's
    // export items would stay disabled.
    exportRunning = false;
    if (!message.isEmpty()) model->showMessage(message);
}

} // namespace qor

#include "moc_DocumentMenu.cpp"
