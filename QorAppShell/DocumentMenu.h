#pragma once

// The library window's actions on chosen documents: the context menu of the documents list and
// the delete confirmation. Outcomes go to the import queue model's message line.

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>

class QMenu;
class QWidget;

namespace qor {

class ImportQueueModel;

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
    // Asks before deleting; deletes on "Delete". The dialog is window-modal over parent.
    void confirmDelete(const std::set<std::int64_t>& ids, QWidget* parent);
    const std::set<std::int64_t>& deleting() const { return waiting; }

private:
    ImportQueueModel* model;
    Hooks hooks;
    std::set<std::int64_t> waiting;
};

} // namespace qor
