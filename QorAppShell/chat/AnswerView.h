#pragma once

// One question-and-answer turn of a chat: the answer's text and spending tables with numbered
// citation links, where the answer came from, the cited sources with their cards, how much of each
// source was read, copy and "Search my documents", and the follow-up questions under the newest
// answer. Only web links and citation links are links; any other address stays text.

#include <records/ChatTurn.h>

#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <variant>
#include <vector>

class QTextCursor;
class QTimer;
class QToolButton;

namespace qor {

class ChatModel;
class SourceList;

class AnswerView : public QWidget {
    Q_OBJECT
public:
    struct Text {
        QString text;
        bool operator==(const Text&) const = default;
    };
    struct Table {
        QList<QStringList> rows; // header row first
        bool operator==(const Table&) const = default;
    };
    using Part = std::variant<Text, Table>;

    static inline const QString spendingHeader = QStringLiteral("| Date | Paid to | Amount | Source |");
    static inline const QString citeScheme = QStringLiteral("quorrel-cite");

    AnswerView(ChatTurn turn, ChatModel* model, std::function<void(std::int64_t)> open, QStringList followUps,
               std::function<void(const QString&)> follow, QWidget* parent = nullptr);

    // The citations a turn shows: those its markers cite, or without a marker, those not read in part.
    static std::vector<Citation> citedSources(const ChatTurn& turn);
    static QList<Part> parts(const QString& answer);
    // The text with inline Markdown and its cited markers as "quorrel-cite://n" links.
    static void insertLinked(QTextCursor& cursor, const QString& text, const std::set<std::int64_t>& cited);
    // The number of a citation link ("quorrel-cite://3"), none for any other address.
    static std::optional<std::int64_t> citationNumber(const QString& href);
    static bool isWebLink(const QString& href);
    static QStringList suggestedFollowUps(const QString& answer);
    static QString sourcesHeader(const ChatTurn& turn, int count);
    bool offersSearch() const;

    // The opened card's citation number, none when no card is open.
    std::optional<std::int64_t> shownCard() const;
    bool sourcesOpen() const { return listOpen; }
    void handleLink(const QString& href);
    void copyAnswer();
    bool copied() const;
    // Another action after the answer's own, in their row.
    void addAction(QWidget* action);

private:
    void buildParts(QWidget* holder);
    void buildSources(QWidget* holder);
    void buildActions(QWidget* holder);
    void toggleSources();
    void drawToggle();
    void searchAgain();

    ChatTurn turn;
    ChatModel* model;
    std::function<void(std::int64_t)> open;
    QStringList followUps;
    std::function<void(const QString&)> follow;
    std::vector<Citation> shown;
    bool listOpen = false;
    QToolButton* sourcesToggle = nullptr;
    SourceList* sources = nullptr;
    QToolButton* copyButton = nullptr;
    QLayout* actionRow = nullptr;
    QTimer* copyReset = nullptr;
};

} // namespace qor
