#pragma once

// The studio pane's body under its header: four buttons that start a chat, a mind map, a report or
// a data table, and the notebook's saved chats and items, newest first. Choosing a row opens it;
// each row renames or deletes its entry. The pane keeps nothing: it shows what it is given.

#include <records/ChatTurn.h>
#include <records/Notebook.h>

#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

namespace qor {

class NotebookStudioPane : public QWidget {
    Q_OBJECT
public:
    // What a row opens: a chat (none: a new one not saved yet) or an item.
    struct Target {
        bool chat = true;
        std::optional<std::int64_t> id;
        bool operator==(const Target&) const = default;
    };
    struct Entry {
        Target target;
        QString title;
        QString kind;
        QString icon;
        double date = 0;
        bool operator==(const Entry&) const = default;
    };
    struct Hooks {
        std::function<void()> newChat;
        std::function<void()> newMindMap;
        std::function<void()> report;
        std::function<void()> table;
        std::function<void(const Target&)> choose;
        std::function<void(const Target&, const QString&)> rename;
        std::function<void(const Target&)> remove;
    };
    static const QString emptyHint;

    explicit NotebookStudioPane(Hooks hooks, QWidget* parent = nullptr);

    // Chats, then items, each as the lists keep them; then newest first, ties in that order.
    static std::vector<Entry> entries(const std::vector<ChatSummary>& chats, const std::vector<NotebookItem>& items);
    static QString deleteTitle(const Entry& entry);

    void show(std::vector<Entry> entries, const Target& open, bool busy);
    const std::vector<Entry>& shown() const { return shown_; }
    const Target& openTarget() const { return open_; }
    QListWidget* list() const { return list_; }
    const std::vector<QPushButton*>& starters() const { return starters_; }
    // The rename sheet and the delete dialog of one entry.
    QWidget* rename(const Entry& entry);
    QWidget* confirmDelete(const Entry& entry);
    // The Delete command: the open entry, when it has a row.
    void deleteOpen();

signals:
    // The rows' colours follow the selection and the appearance.
    void selectionShown();

private:
    QWidget* makeRow(const Entry& entry);
    void showSelection();

    Hooks hooks;
    std::vector<Entry> shown_;
    Target open_;
    std::vector<QPushButton*> starters_;
    QLabel* hint;
    QListWidget* list_;
    bool filling = false;
};

} // namespace qor
