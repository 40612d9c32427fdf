#pragma once

// The library window's actions on chosen documents: the context menu of the documents list and
// the delete confirmation. Outcomes go to the import queue model's message line.

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

class QFileDialog;
class QMenu;
class QWidget;

namespace qor {

class ImportQueueModel;
struct LibraryRow;

// "Delete “Rent.pdf”?", "Delete Document?", "Delete 3 Documents?"
QString documentDeleteText(const std::optional<QString>& name, qsizetype count);
QString documentDeleteMessage(qsizetype count);

class DocumentMenu : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void(std::int64_t)> open;            // in the window
        std::function<void(std::int64_t)> openInNewWindow; // a document window of its own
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

private:
    void finishExport(const QString& message);

    ImportQueueModel* model;
    Hooks hooks;
    std::set<std::int64_t> waiting;
    bool exportRunning = false;
    QFileDialog* panel = nullptr;
};

} // namespace qor
