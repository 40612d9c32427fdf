#pragma once

// The conversation column of a chat: the saved turns with their answers, the question being
// answered with its progress or streamed text, an answer cut short, a proposed memory note, the
// problem line, and the composer with the search toggle and Send or Stop. Everything it shows comes
// from the chat model; a streamed piece only extends the text already on screen.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

#include <records/ChatTurn.h>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTextEdit;
class QToolButton;
class QVBoxLayout;

namespace qor {

class ChatModel;

class ChatPane : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(std::int64_t)> open;
        // Opens the AI model settings; none offers no button for it.
        std::function<void()> openModels;
        // Keeps an answer as a note, and looks for more sources for its question; none offers no
        // button for them.
        std::function<void(const ChatTurn&)> bookmark;
        std::function<void(const ChatTurn&)> findSources;
    };

    ChatPane(ChatModel* model, Actions actions, QWidget* empty, QWidget* parent = nullptr);

    void send();
    QPlainTextEdit* questionField() const { return field; }
    // The placeholder of the question field for the model's state.
    QString placeholder() const;
    // The status line while nothing has been written or reported yet.
    QString statusLine() const;
    bool answersFromDocuments() const;

private:
    struct TurnBlock {
        ChatTurn turn;
        bool newest = false;
        QWidget* widget = nullptr;
    };

    void rebuild();
    void syncTurns();
    void showPartial();
    void syncComposer();
    void scrollToEnd();
    QWidget* questionRow(const QString& question, QWidget* parent);
    void noticeChanges();
    void makePending();
    void makeStopped();
    void makeProposal();
    void makeProblem();

    ChatModel* model;
    Actions actions;
    QWidget* empty;
    QScrollArea* scroll;
    QVBoxLayout* column;
    QLabel* loading;
    std::vector<TurnBlock> blocks;
    QWidget* pendingBlock;
    QWidget* pendingRow = nullptr;
    QString pendingShown;
    QTextEdit* streamed = nullptr;
    QLabel* status = nullptr;
    QLabel* progressList = nullptr;
    QWidget* stoppedBlock;
    QWidget* stoppedRow = nullptr;
    QLabel* stoppedText = nullptr;
    QWidget* proposalRow;
    QLabel* proposalText = nullptr;
    QWidget* problemRow;
    QLabel* problemText = nullptr;
    QPushButton* openModelsButton = nullptr;
    QPlainTextEdit* field;
    QPushButton* searchToggle;
    QPushButton* answerNowButton;
    QToolButton* sendButton;
    QToolButton* stopButton;
    QLabel* disclaimer;
    qsizetype shownPartial = 0;
    bool wasPending = false;
    bool hadProposal = false;
    bool hadProblem = false;
    bool followEnd = true;
};

} // namespace qor
