#pragma once

// The ask page's list of saved conversations, grouped by how long ago each last changed ("Today",
// "Yesterday", "This Week", "Older"), with Rename… and Delete… for each, in its actions button and
// its context menu; the open conversation is the selection. While an answer runs no other
// conversation can be opened or deleted.

#include <records/ChatTurn.h>

#include <QDateTime>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class QListWidget;
class QListWidgetItem;
class QMenu;
class QMessageBox;
class QTimer;

namespace qor {

class ChatModel;

enum class ChatBucket { today, yesterday, week, older };

QString bucketTitle(ChatBucket bucket);
// By calendar days in the local time zone: a date later than now is today.
ChatBucket chatBucket(const QDateTime& updated, const QDateTime& now);
// The non-empty buckets in order, each keeping the chats' order.
std::vector<std::pair<ChatBucket, std::vector<ChatSummary>>> chatBuckets(const std::vector<ChatSummary>& chats,
                                                                         const QDateTime& now);

class ConversationList : public QWidget {
    Q_OBJECT
public:
    explicit ConversationList(ChatModel* model, QWidget* parent = nullptr);

    QListWidget* list() const { return rows; }
    // The confirmation for the open conversation; none for a new one or while an answer runs.
    void deleteOpen();
    void confirmDelete(const ChatSummary& chat);
    void rename(const ChatSummary& chat);
    static QString deleteMessage(const ChatSummary& chat);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What the rows were made for.
    struct Shown {
        bool loading = false;
        bool busy = false;
        QDate day;
        std::vector<ChatSummary> chats;
        bool operator==(const Shown&) const = default;
    };

    void fill();
    void select();
    void addActions();
    void tintActions();
    void tintRow(QListWidgetItem* item);
    const ChatSummary* chatOf(const QListWidgetItem& item) const;
    QMenu* actionsMenu(const ChatSummary& chat, QWidget* parent);

    ChatModel* model;
    QListWidget* rows;
    QTimer* actionsTurn;
    std::optional<Shown> shown;
    int actionsMade = 0;
    QWidget* hovered = nullptr; // the row under the pointer
    bool filling = false;
};

} // namespace qor
