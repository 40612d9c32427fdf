#pragma once

// The chat page of the main window: the conversation column with "New Chat" and the saved
// conversations, and the chat pane of the open one, which shows the starter prompts while empty
// and comes a turn after the page.
// While an answer runs the window's New command is not offered and Stop (Ctrl+.) is.

#include "chat/ChatPane.h"
#include "controls/PageAction.h"

#include <QWidget>

#include <cstdint>
#include <functional>

class QPushButton;

namespace qor {

class ChatModel;
class ConversationList;

class AskPage : public QWidget {
    Q_OBJECT
public:
    AskPage(ChatModel* model, std::function<void(std::int64_t)> open, std::function<void()> openModels,
            QWidget* parent = nullptr);

    // The conversation column, made now when its turn has not come yet.
    ChatPane* pane();
    ConversationList* conversations() const { return list; }
    QPushButton* newChatButton() const { return newChat; }
    // What the window's menus offer: New Chat while no answer runs, View > Stop (Ctrl+.) while one does.
    PageActionSet actions() const;
    // In a window whose menus offer Stop, Ctrl+. is theirs: one key on two actions would start neither.
    void leaveStopToMenus();

signals:
    void actionsChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void syncCommands();

    ChatModel* model;
    ConversationList* list;
    ChatPane* chatPane = nullptr;
    ChatPane::Actions paneActions;
    QPushButton* newChat;
    QAction* stopAction;
};

} // namespace qor
