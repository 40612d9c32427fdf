#pragma once

// The ask page's list of saved conversations, grouped by how long ago each last changed ("Today",
// "Yesterday", "This Week", "Older"), with Rename… and Delete… for each; the open conversation is
// the selection. While an answer runs no other conversation can be opened or deleted.

#include <records/ChatTurn.h>

#include <QDateTime>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class QListWidget;
class QMessageBox;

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

private:
    void fill();
    void select();

    ChatModel* model;
    QListWidget* rows;
    bool filling = false;
};

} // namespace qor
