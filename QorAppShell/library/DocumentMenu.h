#pragma once

// The library window's actions on chosen documents: the context menu of the documents list and
// the delete confirmation. Outcomes go to the import queue model's message line.

#include "library/DeleteConfirmation.h"

#include <records/Notebook.h>
#include <vault/SymmetricKey.h>

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QFileDialog;
class QMenu;
class QWidget;

namespace qor {

class ImportQueueModel;
struct LibraryRow;

// A file panel of the application's own, so that it can carry a message under its controls.
QFileDialog* makeExportPanel(QWidget* parent, const QString& title, const QString& message);

class DocumentMenu : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void(std::int64_t)> open;            // in the window
        std::function<void(std::int64_t)> openInNewWindow; // a document window of its own
        // The open library's custody key, which lets archive copies name the e-mail they came by.
        std::function<std::shared_ptr<const SymmetricKey>()> custodyKey;
    };
    DocumentMenu(ImportQueueModel* model, Hooks hooks, QObject* parent = nullptr);

    // The menu for the chosen documents; the caller owns it.
    QMenu* menu(const std::set<std::int64_t>& ids, QWidget* parent);
    // Asks before deleting; deletes on "Delete", then runs confirmed. The dialog is window-modal over parent.
    void confirmDelete(const std::set<std::int64_t>& ids, QWidget* parent, std::function<void()> confirmed = {});
    const std::set<std::int64_t>& deleting() const { return waiting; }

    // Asks for a folder, then writes the documents there off the GUI thread: their original files,
    // or archive copies (PDF/A). One export at a time; the menu's export items wait for it.
    void exportCopies(const std::vector<std::int64_t>& ids, bool originals, QWidget* parent);
    // Asks where to save the searchable copy of one document, then writes it off the GUI thread.
    void exportSearchableCopy(const LibraryRow& row, QWidget* parent);
    bool exporting() const { return exportRunning; }
    // The panel of the export that waits for the person, if any.
    QFileDialog* exportPanel() const { return panel; }

    // What the "Add to Notebook" menu reports: no notebook asks for a name for a new one; remove
    // takes the documents out of a notebook that holds them all; otherwise they are added.
    void notebookPicked(const std::optional<Notebook>& notebook, bool remove, const std::vector<std::int64_t>& ids,
                        QWidget* parent);
    // Adds the documents to the notebook, or to a new one of that name without one.
    void addToNotebook(const std::vector<std::int64_t>& ids, std::optional<std::int64_t> notebook,
                       const std::string& name);

private:
    void finishExport(const QString& message);

    ImportQueueModel* model;
    Hooks hooks;
    std::set<std::int64_t> waiting;
    bool exportRunning = false;
    QFileDialog* panel = nullptr;
};

} // namespace qor
