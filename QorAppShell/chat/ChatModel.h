#pragma once

// The model behind every chat: the saved conversations of one scope (the library, or a notebook),
// the open conversation with its turns, the question being answered with the text streamed so far,
// the composer's draft and the one-line problem. It lives on the GUI thread; the store is reached
// through the task layer and an answer is written by a long job of the task layer, whose store
// steps run on the library lane and whose pieces come back here in order, dropped once the
// question they belong to is no longer the pending one.

#include <answers/Asker.h>
#include <records/ChatTurn.h>

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qor {

class ImportStore;
class KeepAwake;
template <class T>
class Outcome;

class ChatModel : public QObject {
    Q_OBJECT
public:
    // Gives the answer pipeline, or nothing while the AI models are not ready.
    using AskerSource = std::function<std::optional<Asker>()>;

    struct Stopped {
        QString question;
        QString text;
        bool operator==(const Stopped&) const = default;
    };

    static inline const QString searchesDocumentsKey = QStringLiteral("chat.searchesDocuments");
    static inline const QString memoryOnKey = QStringLiteral("chat.memoryOn");
    static QString needsModelsText();
    static const QString noSourcesText;
    static const QString failedText;
    static const QString changeFailedText;
    static const QString writingText;
    static const QString stoppedWritingText;

    ChatModel(std::shared_ptr<ImportStore> store, AskerSource asker, std::optional<std::int64_t> notebook = {},
              std::optional<std::int64_t> item = {}, QObject* parent = nullptr);
    ~ChatModel() override;

    const std::vector<ChatSummary>& chats() const { return chats_; }
    const std::vector<ChatTurn>& turns() const { return turns_; }
    std::optional<std::int64_t> chat() const { return chat_; }
    const std::optional<QString>& pending() const { return pending_; }
    const QString& partial() const { return partial_; }
    const std::optional<Stopped>& stopped() const { return stopped_; }
    // The answer was written whole and is being saved: Stop has nothing left to stop.
    bool saving() const;
    const QStringList& progress() const { return progress_; }
    const std::optional<QString>& problem() const { return problem_; }
    bool needsModels() const { return needsModels_; }
    const QString& draft() const { return draft_; }
    void setDraft(const QString& draft);
    int written() const { return written_; }
    // Another part of the application wrote a question into the draft: the composer takes focus.
    void raiseWritten();
    bool searchesDocuments() const { return searchesDocuments_; }
    // Stored under "chat.searchesDocuments" on every set, equal or not.
    void setSearchesDocuments(bool on);
    const std::optional<QString>& proposal() const { return proposal_; }
    bool hasHurry() const { return hurry_ != nullptr; }
    bool hurried() const { return hurried_; }
    bool readsEverything() const { return readsEverything_; }
    // The chat list has not come back from the store yet.
    bool loadingChats() const { return loadingChats_; }
    // The open chat's turns have not come back from the store yet.
    bool loadingTurns() const { return loadingTurns_; }

    // A notebook's documents that a chat may answer from; nothing for the library's chat.
    std::optional<std::vector<std::int64_t>> sources;
    const std::shared_ptr<ImportStore>& store() const { return store_; }
    std::optional<std::int64_t> notebook() const { return notebook_; }

    void reloadChats();
    // Nothing starts a new chat; refused while a question is pending.
    void open(std::optional<std::int64_t> chat);
    void deleteChat(std::int64_t chat);
    void renameChat(std::int64_t chat, const QString& title);

    void ask(const QString& question, bool readEverything);
    // The first stop of a read-everything answer asks for an answer from what was read; any
    // other stop cancels the answer and keeps what was written as the stopped text.
    void stop();
    void answerNow();
    void rememberProposal();
    void dismissProposal();

    // The parts a read-everything answer would read of these sources; a source whose text can't be
    // read counts none. Reads the library.
    static std::int64_t partsToRead(ImportStore& store, const std::vector<std::int64_t>& sources);

    // Answers being written in this process; the AI mode is not switched while any is.
    static int answersInProgress();

    // A citation's passage as the answer record gives it (quotes, text, or date and amount).
    static std::optional<QString> recordedPassage(const Citation& citation);
    // The passage, looked up in the document when the record has none. Runs on the library's worker.
    static std::optional<QString> passage(ImportStore& store, const Citation& citation, const std::string& question);
    // The text the document page looks for when the citation opens its document.
    static std::optional<QString> findText(const Citation& citation, const std::optional<QString>& passage);
    // The words of at least three characters a question's passage is searched with.
    static std::vector<std::string> searchWords(const QString& question);

signals:
    void chatsChanged();
    // chat, turns, pending, stopped, progress, problem, needsModels, proposal or the stop state.
    void conversationChanged();
    void partialChanged();
    void draftChanged();
    void writtenChanged();
    void searchesDocumentsChanged();
    // A question's answer ended: saved, failed, stopped or discarded.
    void answerEnded();

private:
    struct Run;
    enum class Way { everything, search, general };

    std::optional<Asker> readyAsker(const QString& question);
    void start(const std::shared_ptr<Run>& run, Asker asker, std::vector<ChatTurn> earlier);
    void flush(const std::shared_ptr<Run>& run);
    void hear(const std::shared_ptr<Run>& run, const QString& line);
    void end(const std::shared_ptr<Run>& run, const Outcome<Answer>& outcome);
    void finish(const std::shared_ptr<Run>& run);
    void save(const std::shared_ptr<Run>& run, const Answer& answer);
    void report(const std::exception_ptr& error, const QString& fallback);
    void setProblem(std::optional<QString> problem);
    void setChats(std::vector<ChatSummary> chats);
    void setTurns(std::vector<ChatTurn> turns);
    void backToDraft(const QString& question);
    // Runs a write on the library's worker, then reloads the list; a failure is reported.
    void change(std::function<void(ImportStore&)> write);

    std::shared_ptr<ImportStore> store_;
    AskerSource asker_;
    std::optional<std::int64_t> notebook_;
    std::optional<std::int64_t> item_;

    std::vector<ChatSummary> chats_;
    std::vector<ChatTurn> turns_;
    std::optional<std::int64_t> chat_;
    std::optional<QString> pending_;
    QString partial_;
    std::optional<Stopped> stopped_;
    QStringList progress_;
    std::optional<QString> problem_;
    bool needsModels_ = false;
    QString draft_;
    int written_ = 0;
    bool searchesDocuments_ = false;
    std::optional<QString> proposal_;
    std::shared_ptr<AnswerNow> hurry_;
    bool hurried_ = false;
    bool readsEverything_ = false;
    bool loadingChats_ = true;
    bool loadingTurns_ = false;
    std::shared_ptr<Run> running_;

    QObject* listTicket;
    QObject* turnsTicket;
    std::unique_ptr<KeepAwake> awake;
};

} // namespace qor
