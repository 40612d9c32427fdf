#pragma once

// The model behind the Notebooks page: the library's notebooks, the open one with its sources and
// items, its chat and one chat per mind map shown, the page in the middle, the running studio job
// and the one-line problem. It lives on the GUI thread. Every edit is one step on the library lane
// that writes and then reads back the lists the page shows, so the model never patches a list by
// hand; the steps run in order and each answer arrives in that order. Notebook edits post no
// library change and record no custody event.

#include "chat/ChatModel.h"

#include <answers/Asker.h>
#include <records/ChatTurn.h>
#include <records/Notebook.h>
#include <studio/NotebookStudio.h>

#include <QObject>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace qor {

class ImportStore;

struct NotebookPage {
    enum class Kind { chat, item };
    Kind kind = Kind::chat;
    std::optional<std::int64_t> id; // the conversation (none: a new one), or the item
    bool operator==(const NotebookPage&) const = default;

    static NotebookPage chat(std::optional<std::int64_t> conversation = {}) { return {Kind::chat, conversation}; }
    static NotebookPage item(std::int64_t item) { return {Kind::item, item}; }
};

struct StudioProgress {
    enum class Kind { text, status };
    Kind kind = Kind::text;
    std::string text;
};

class NotebookModel : public QObject {
    Q_OBJECT
public:
    using AskerSource = ChatModel::AskerSource;
    // Sends progress to the model; any thread, in order.
    using Progress = std::function<void(const StudioProgress&)>;
    // A studio job's body, run off the GUI thread.
    using Job = std::function<NotebookStudio::Made(const Asker&, const std::vector<NotebookSource>&, const Progress&,
                                                   std::stop_token)>;

    static const QString editFailedText;
    static QString needsModelsText();
    static const QString noSourcesText;
    static const QString studioFailedText;
    static inline const QString untitledName = QStringLiteral("Untitled Notebook");
    static constexpr int nameCharacters = 255;
    static constexpr int noteCharacters = 9980;

    NotebookModel(std::shared_ptr<ImportStore> store, AskerSource asker, std::optional<std::int64_t> open = {},
                  QObject* parent = nullptr);
    ~NotebookModel() override;

    const std::vector<Notebook>& notebooks() const { return notebooks_; }
    const std::optional<Notebook>& notebook() const { return notebook_; }
    const std::vector<NotebookSource>& sources() const { return sources_; }
    const std::vector<NotebookItem>& items() const { return items_; }
    ChatModel* chat() const { return chat_; }
    const NotebookPage& page() const { return page_; }
    const std::map<std::int64_t, ChatModel*>& mapChats() const { return mapChats_; }
    const std::optional<QString>& working() const { return working_; }
    const QString& partial() const { return partial_; }
    const std::optional<QString>& problem() const { return problem_; }
    bool needsModels() const { return needsModels_; }
    const std::shared_ptr<ImportStore>& store() const { return store_; }
    const AskerSource& asker() const { return asker_; }
    // Store steps of this model still on their way.
    bool loading() const { return steps > 0; }

    bool isAnswering() const;
    // A studio job runs or a chat is answering: the notebook can't be left or deleted.
    bool isBusy() const { return working_.has_value() || isAnswering(); }
    std::vector<NotebookSource> enabledSources() const;
    const NotebookItem* shownItem() const;

    void reload();
    void open(std::optional<std::int64_t> notebook);
    void createNotebook(const QString& name);
    void renameNotebook(const QString& name);
    // Refused while busy, as the page's controls are.
    void deleteNotebook();
    void addDocuments(const std::vector<std::int64_t>& documents);
    void removeSources(const std::vector<std::int64_t>& documents);
    void setSource(std::int64_t document, bool enabled);
    void setSources(const std::vector<std::int64_t>& documents, bool enabled);
    void openChat(std::optional<std::int64_t> conversation);
    void deleteChat(std::int64_t conversation);
    void deleteItem(std::int64_t item);
    void renameItem(std::int64_t item, const QString& title);
    void saveNote(const ChatTurn& turn);
    void discussMapNode(const QString& label, const std::optional<QString>& parent);
    void makeAgain(const NotebookItem& item);
    void setPage(const NotebookPage& page);
    void dismissProblem() { setProblem(std::nullopt); }

    void makeMindMap();
    void makeReport(NotebookStudio::ReportFormat format, const QString& instructions);
    void makeTable(const QString& request);
    void runStudioJob(NotebookItem::Kind kind, const QString& working, Job job);
    // Keeps nothing of the running job; whatever it still sends is dropped.
    void stopStudioJob();

    // Studio jobs under way in this process; the idle lock veils and the AI mode stays while any is.
    static int studioJobsRunning();

    static QString notebookName(const QString& text);
    static QString plainLabel(const QString& label);
    // A kept answer: the answer, then its cited sources while the note stays within noteCharacters.
    static QString noteText(const ChatTurn& turn);
    static std::string tableText(const TableData& table);

signals:
    void notebooksChanged();
    void notebookChanged();
    void sourcesChanged();
    void itemsChanged();
    void chatChanged();
    void pageChanged();
    void mapChatsChanged();
    // working or partial
    void jobChanged();
    // problem or needsModels
    void problemChanged();
    // The last store step came back.
    void settled();
    // A studio job ended, whichever way.
    void jobEnded();

private:
    struct Read;
    struct JobRun;
    using Write = std::function<void(ImportStore&, Read&)>;

    // Runs write, then the read-back of the open notebook, on the library lane; then applies it.
    // A failed write is reported and the read still runs; then follows after the read is applied.
    void step(Write write, std::function<void(const Read&)> then = {});
    void apply(const Read& read);
    void report(const std::exception_ptr& error, const QString& fallback);
    void setProblem(std::optional<QString> problem);
    void setWorking(std::optional<QString> working);
    void setPartial(QString partial);
    void handSources();
    void prepareMapChat();
    ChatModel* makeChat(std::optional<std::int64_t> item);
    void jobFinished(const std::shared_ptr<JobRun>& run, const Outcome<NotebookStudio::Made>& outcome);
    void endJob(const std::shared_ptr<JobRun>& run);

    std::shared_ptr<ImportStore> store_;
    AskerSource asker_;

    std::vector<Notebook> notebooks_;
    std::optional<Notebook> notebook_;
    std::vector<NotebookSource> sources_;
    std::vector<NotebookItem> items_;
    ChatModel* chat_ = nullptr;
    NotebookPage page_;
    std::map<std::int64_t, ChatModel*> mapChats_;
    std::optional<QString> working_;
    QString partial_;
    std::optional<QString> problem_;
    bool needsModels_ = false;
    std::shared_ptr<JobRun> running_;
    std::vector<std::shared_ptr<JobRun>> runs; // every job not yet ended, stopped ones too
    int steps = 0;
};

} // namespace qor
