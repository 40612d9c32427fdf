/*
 * Keeps the state behind the notebook page: the notebooks, the open one with its sources and
 * items, its chats, the page on show, the problem text and the studio job. Changes to notebooks,
 * sources and items go through step(), which runs a write in a library task, reads the lists back
 * and lets apply() replace what differs and send the signals. A studio job runs as a long job, and
 * its result is stored by one more step. open() is where everything belonging to one notebook is
 * swapped for another's. Chats get the ids of the enabled sources after each step.
 */
#include "notebooks/NotebookModel.h"

#include "appcore/AppTasks.h"
#include "appcore/ModelsNeeded.h"
#include "chat/AnswerView.h"

#include <base/PlainError.h>
#include <platform/KeepAwake.h>
#include <store/ImportStore.h>
#include <store/records/NotebookStore.h>

#include <QCoreApplication>
#include <QPointer>
#include <QTextBoundaryFinder>

#include <atomic>
#include <nlohmann/json.hpp>

namespace qor {

const QString NotebookModel::editFailedText = QStringLiteral("That change couldn't be saved. Try again.");
// The qor:: is needed: without it the name would find this member, which takes no argument, and
// not the free function.
QString NotebookModel::needsModelsText() {
    return qor::needsModelsText(QStringLiteral("The studio needs the AI models."));
}
const QString NotebookModel::noSourcesText = QStringLiteral("Turn on at least one source first.");
const QString NotebookModel::studioFailedText = QStringLiteral("The studio couldn't finish this. Try again.");

namespace {

// Counts over all models of the process. runStudioJob() adds one; endJob() takes it off, or the
// destructor does for runs still listed. It is a plain int, so it may be touched on the GUI thread
// only.
int jobsRunning = 0;

// The first count characters as a person sees them, never half a character.
QString firstCharacters(const QString& text, int count) {
    // Walks the grapheme boundaries, starting from 0. For "abcd" and a count of 3 they come at 1,
    // 2 and 3, and the third cuts the text to "abc".
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    for (qsizetype at = clusters.toNextBoundary(); at != -1; at = clusters.toNextBoundary())
        if (++seen == count) return text.left(at);
    // Reached when the text has fewer characters than asked for.
    return text;
}

// Measures as firstCharacters() does: an "e" followed by a combining accent is one character,
// though it takes two QChars.
qsizetype characterCount(const QString& text) {
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    while (clusters.toNextBoundary() != -1) ++seen;
    return seen;
}

} // namespace

// What one store step wrote and read back.
struct NotebookModel::Read {
    std::optional<std::int64_t> notebookID; // whose sources and items were read
    // Kept apart from the read error, because the lists are read back even after a failed write.
    std::exception_ptr writeError;
    std::exception_ptr readError;
    // Unset means not read, and the list on show stays; an empty vector means the store holds
    // none, and the list on show is emptied.
    std::optional<std::vector<Notebook>> notebooks;
    std::optional<std::vector<NotebookSource>> sources;
    std::optional<std::vector<NotebookItem>> items;
    // 0 while nothing was created; the callers test for an id above 0.
    std::int64_t created = 0;
    // How many documents found no room in the notebook.
    std::int64_t leftOver = 0;
    std::exception_ptr storeError; // a studio item that could not be stored
};

// One studio job on its way. Its progress comes to the GUI thread queued on the ticket, in the
// order sent and ahead of the job's end; stopped drops what still comes and keeps the item unstored.
struct NotebookModel::JobRun {
    NotebookItem::Kind kind = NotebookItem::Kind::note;
    std::int64_t notebookID = 0;
    // A child of the model. Progress is queued on it, so what is still waiting is dropped once it
    // is deleted.
    QObject* ticket = nullptr;
    // Asks the work itself to end early. Whether a result still counts is decided by stopped,
    // since a job may finish before it notices the request.
    std::stop_source stop;
    // Atomic and shared, because the store step reads it away from the GUI thread and holds its
    // own copy of the pointer.
    std::shared_ptr<std::atomic<bool>> stopped = std::make_shared<std::atomic<bool>>(false);
    KeepAwake awake{"sleep:idle", "Quorrel", "Working on a notebook"};
};

NotebookModel::NotebookModel(std::shared_ptr<ImportStore> store, AskerSource asker, std::optional<std::int64_t> wanted,
                             QObject* parent)
    : QObject(parent), store_(std::move(store)), asker_(std::move(asker)) {
    // An empty write, so this only reads the notebooks. Opening has to wait for that, as open()
    // looks the id up in notebooks_. Without a wanted id the first notebook is opened; a wanted id
    // that isn't found leaves none open.
    step({}, [this, wanted](const Read&) {
        open(wanted ? wanted : notebooks_.empty() ? std::nullopt : std::optional(notebooks_.front().id));
    });
}

// Marks the runs still out as stopped, so a store step yet to run keeps their result out of the
// store, and counts them off here in place of endJob().
NotebookModel::~NotebookModel() {
    for (const auto& run : runs) {
        run->stopped->store(true);
        run->stop.request_stop();
        --jobsRunning;
    }
}

int NotebookModel::studioJobsRunning() { return jobsRunning; }

// Runs write, if there is one, and reads the lists back in the same library task. Then, on the GUI
// thread, it applies what was read and calls then. Nothing has changed yet when step() returns, so
// work that needs the new lists belongs in then.
void NotebookModel::step(Write write, std::function<void(const Read&)> then) {
    ++steps;
    auto* ticket = new QObject(this);
    // Taken now and not when the task runs, so the lists read back belong to the notebook the
    // write was meant for. apply() drops them if another one is open by then.
    const std::optional<std::int64_t> id = notebook_ ? std::optional(notebook_->id) : std::nullopt;
    AppTasks::shared().library(
        ticket,
        [write = std::move(write), id](ImportStore& store) {
            Read read;
            read.notebookID = id;
            // Two separate tries: after a failed write the lists are still read, so the page shows
            // what the store really holds.
            try {
                if (write) write(store, read);
            } catch (...) {
                read.writeError = std::current_exception();
            }
            try {
                // Read first, so an error with the sources or items still leaves the notebooks to
                // apply.
                read.notebooks = store.notebooks().notebooks();
                if (read.notebookID) {
                    read.sources = store.notebooks().notebookSources(*read.notebookID);
                    read.items = store.notebooks().notebookItems(*read.notebookID);
                }
            } catch (...) {
                read.readError = std::current_exception();
            }
            return read;
        },
        [this, ticket, then = std::move(then)](const Outcome<Read>& outcome) {
            ticket->deleteLater();
            // Taken off before then runs, as then may start a step of its own. After
            // createNotebook() it calls open(), steps is back at 1 below, and settled waits for
            // that step too.
            --steps;
            if (!outcome.ok()) {
                report(outcome.error(), editFailedText);
                handSources();
                // The task failed as a whole, yet then still runs, with nothing created.
                // jobFinished() depends on this to end its job.
                if (then) then(Read{});
            } else {
                // Comes before then, which looks things up in the fresh lists.
                apply(outcome.value());
                if (then) then(outcome.value());
            }
            if (steps == 0) emit settled();
        });
}

// Sends a signal only for a list that really differs, so a step that changed nothing doesn't make
// the views rebuild.
void NotebookModel::apply(const Read& read) {
    if (read.writeError) report(read.writeError, editFailedText);
    if (read.readError) report(read.readError, editFailedText);
    if (read.notebooks && *read.notebooks != notebooks_) {
        notebooks_ = *read.notebooks;
        emit notebooksChanged();
    }
    // A read for a notebook no longer open belongs to no list on show.
    const bool current = read.notebookID && notebook_ && notebook_->id == *read.notebookID;
    if (current && read.sources && *read.sources != sources_) {
        sources_ = *read.sources;
        emit sourcesChanged();
    }
    if (current && read.items && *read.items != items_) {
        items_ = *read.items;
        emit itemsChanged();
    }
    handSources();
}

void NotebookModel::report(const std::exception_ptr& error, const QString& fallback) {
    setProblem(QString::fromStdString(PlainError::report(error, fallback.toStdString())));
}

// Clearing the problem clears needsModels_ with it. A text alone doesn't set the flag;
// runStudioJob() does that itself.
void NotebookModel::setProblem(std::optional<QString> problem) {
    const bool models = problem ? needsModels_ : false;
    if (problem_ == problem && needsModels_ == models) return;
    problem_ = std::move(problem);
    needsModels_ = models;
    emit problemChanged();
}

// No text means no job on show, and runStudioJob() takes that as leave to start one.
void NotebookModel::setWorking(std::optional<QString> working) {
    if (working_ == working) return;
    working_ = std::move(working);
    emit jobChanged();
}

void NotebookModel::setPartial(QString partial) {
    if (partial_ == partial) return;
    partial_ = std::move(partial);
    emit jobChanged();
}

// Mind maps have chats of their own, so a question waiting in one of them counts as well as one in
// the main chat.
bool NotebookModel::isAnswering() const {
    if (chat_ && chat_->pending()) return true;
    for (const auto& [id, chat] : mapChats_)
        if (chat->pending()) return true;
    return false;
}

std::vector<NotebookSource> NotebookModel::enabledSources() const {
    std::vector<NotebookSource> on;
    for (const NotebookSource& source : sources_)
        if (source.enabled) on.push_back(source);
    return on;
}

// Points into items_, so it is good only until that list is next replaced or cleared. Null for a
// chat page, and for an item that isn't in the list.
const NotebookItem* NotebookModel::shownItem() const {
    if (page_.kind != NotebookPage::Kind::item) return nullptr;
    for (const NotebookItem& item : items_)
        if (item.id == page_.id) return &item;
    return nullptr;
}

// With all sources off the chats get an empty list, not an unset one, so they stay bound to the
// notebook's sources.
void NotebookModel::handSources() {
    std::vector<std::int64_t> ids;
    for (const NotebookSource& source : enabledSources()) ids.push_back(source.id);
    if (chat_) chat_->sources = ids;
    for (const auto& [id, chat] : mapChats_) chat->sources = ids;
}

// Needs an open notebook; both callers check for one. Without an item it makes the notebook's main
// chat, with one the chat of that mind map.
ChatModel* NotebookModel::makeChat(std::optional<std::int64_t> item) {
    auto* chat = new ChatModel(store_, asker_, notebook_->id, item, this);
    // A notebook's chat answers from its sources only, also before they are read: its pane says
    // so from the start.
    chat->sources.emplace();
    for (const NotebookSource& source : enabledSources()) chat->sources->push_back(source.id);
    // The page follows a chat's pending question: it decides what can be left or deleted.
    connect(chat, &ChatModel::conversationChanged, this, &NotebookModel::chatChanged);
    return chat;
}

void NotebookModel::reload() { step({}); }

// Swaps everything that belongs to one notebook, and does nothing while the model is busy. An id
// that isn't in notebooks_ closes the open notebook, as no id does.
void NotebookModel::open(std::optional<std::int64_t> id) {
    if (isBusy()) return;
    setProblem(std::nullopt);
    for (auto& [item, chat] : mapChats_) chat->deleteLater();
    mapChats_.clear();
    emit mapChatsChanged();
    std::optional<Notebook> found;
    for (const Notebook& each : notebooks_)
        if (id && each.id == *id) found = each;
    // -1 stands for no notebook, so going from none to none isn't a change. Opening the same
    // notebook again keeps its lists on show until they are read anew.
    const bool other = (found ? found->id : -1) != (notebook_ ? notebook_->id : -1);
    notebook_ = found;
    // Has to come before makeChat(), which fills the new chat from sources_ and would otherwise
    // hand it the sources of the notebook just left.
    if (other && !sources_.empty()) {
        sources_.clear();
        emit sourcesChanged();
    }
    if (other && !items_.empty()) {
        items_.clear();
        emit itemsChanged();
    }
    emit notebookChanged();
    if (chat_) chat_->deleteLater();
    chat_ = notebook_ ? makeChat(std::nullopt) : nullptr;
    emit chatChanged();
    setPage(NotebookPage::chat());
    if (!notebook_) return step({});
    // Since step() reads back for the notebook open at the call, notebook_ must be set by now;
    // this is also what loads the new sources and items.
    step([id = notebook_->id](ImportStore& store, Read&) { store.notebooks().touchNotebook(id); });
}

void NotebookModel::createNotebook(const QString& name) {
    step([name = notebookName(name).toStdString()](
             ImportStore& store, Read& read) { read.created = store.notebooks().createNotebook(name); },
         [this](const Read& read) {
             // The new notebook is already in notebooks_, as apply() ran first, so open() finds
             // it.
             if (read.created > 0 && !read.writeError) open(read.created);
         });
}

void NotebookModel::renameNotebook(const QString& name) {
    if (!notebook_) return;
    step([id = notebook_->id, name = notebookName(name).toStdString()](
             ImportStore& store, Read&) { store.notebooks().renameNotebook(id, name); },
         [this, id = notebook_->id](const Read& read) {
             // Another notebook may have been opened while the name was being saved; it must not
             // be replaced by this one.
             if (read.writeError || !notebook_ || notebook_->id != id) return;
             std::optional<Notebook> renamed;
             for (const Notebook& each : notebooks_)
                 if (each.id == id) renamed = each;
             if (renamed == notebook_) return;
             // notebook_ is a copy beside the list, so apply() alone would leave it with the old
             // name.
             notebook_ = renamed;
             emit notebookChanged();
         });
}

void NotebookModel::deleteNotebook() {
    if (!notebook_ || isBusy()) return;
    // The list was read back after the delete, so its first entry is a notebook that is left, or
    // there is none and the page goes empty.
    step([id = notebook_->id](ImportStore& store, Read&) { store.notebooks().deleteNotebook(id); },
         [this](const Read&) { open(notebooks_.empty() ? std::nullopt : std::optional(notebooks_.front().id)); });
}

void NotebookModel::addDocuments(const std::vector<std::int64_t>& documents) {
    if (!notebook_) return;
    step([documents, id = notebook_->id](
             ImportStore& store, Read& read) { read.leftOver = store.notebooks().addNotebookSources(documents, id); },
         [this](const Read& read) {
             // After a failed write apply() has already set the problem, and that text stays.
             if (read.leftOver < 1 || read.writeError) return;
             setProblem(QStringLiteral("%1 didn't fit: a notebook holds %2 documents.")
                            .arg(read.leftOver)
                            .arg(Notebook::maxSources));
         });
    if (chat_) chat_->reloadChats();
}

void NotebookModel::removeSources(const std::vector<std::int64_t>& documents) {
    if (!notebook_) return;
    // One step for all the documents, so the lists are read back once. An error ends the loop, and
    // the lists then show how far it got.
    step([documents, id = notebook_->id](ImportStore& store, Read&) {
        for (std::int64_t document : documents) store.notebooks().removeNotebookSource(document, id);
    });
}

void NotebookModel::setSource(std::int64_t document, bool enabled) { setSources({document}, enabled); }

void NotebookModel::setSources(const std::vector<std::int64_t>& documents, bool enabled) {
    if (!notebook_) return;
    // Clears a message such as the one asking for a source to be turned on, which the change may
    // have answered.
    setProblem(std::nullopt);
    step([documents, enabled, id = notebook_->id](ImportStore& store, Read&) {
        for (std::int64_t document : documents) store.notebooks().setNotebookSource(document, enabled, id);
    });
}

// Moves the page and the chat together, and neither while a question is pending.
void NotebookModel::openChat(std::optional<std::int64_t> conversation) {
    if (chat_ && chat_->pending()) return;
    setPage(NotebookPage::chat(conversation));
    if (chat_) chat_->open(conversation);
}

void NotebookModel::deleteChat(std::int64_t conversation) {
    if (chat_) chat_->deleteChat(conversation);
    if (page_ == NotebookPage::chat(conversation)) setPage(NotebookPage::chat());
}

void NotebookModel::deleteItem(std::int64_t item) {
    const auto held = mapChats_.find(item);
    // A mind map whose chat waits for an answer can't be deleted until that is over.
    if (held != mapChats_.end() && held->second->pending()) return;
    if (held != mapChats_.end()) {
        held->second->deleteLater();
        mapChats_.erase(held);
        emit mapChatsChanged();
    }
    // Leaves the page before the item goes, so the page doesn't point at an item no longer in the
    // list.
    if (page_ == NotebookPage::item(item)) setPage(NotebookPage::chat());
    step([item](ImportStore& store, Read&) { store.notebooks().deleteNotebookItem(item); });
}

void NotebookModel::renameItem(std::int64_t item, const QString& title) {
    const QString trimmed = title.trimmed();
    // A blank title keeps the old one, unlike a blank notebook name, which becomes untitledName.
    if (trimmed.isEmpty()) return;
    step([item, title = firstCharacters(trimmed, nameCharacters).toStdString()](ImportStore& store, Read&) {
        store.notebooks().renameNotebookItem(item, title);
    });
}

// The answer followed by its cited sources, as many as noteCharacters leaves room for. An answer
// without citations is returned as it is.
QString NotebookModel::noteText(const ChatTurn& turn) {
    QStringList lines;
    for (const Citation& citation : AnswerView::citedSources(turn))
        lines << QStringLiteral("[%1] %2").arg(citation.number).arg(QString::fromStdString(citation.name));
    QString text = QString::fromStdString(turn.answer);
    if (lines.isEmpty()) return text;
    qsizetype used = characterCount(text);
    qsizetype listed = 0;
    for (const QString& line : lines) {
        const qsizetype length = characterCount(line);
        // With an answer of 100 characters and lines of 20, the first line brings used to 122, the
        // second to 143.
        const qsizetype gap = listed == 0 ? 2 : 1;
        // The first line is set off by an empty line; the cost of both breaks counts against it.
        if (used + length + 2 > noteCharacters) break;
        text += (listed == 0 ? QStringLiteral("\n\n") : QStringLiteral("\n")) + line;
        used += length + gap;
        ++listed;
    }
    // Five cited sources with three listed end in "And 2 more."
    if (listed < lines.size()) text += QStringLiteral("\nAnd %1 more.").arg(lines.size() - listed);
    return text;
}

void NotebookModel::saveNote(const ChatTurn& turn) {
    if (!notebook_) return;
    // The question becomes the title, cut to nameCharacters; makeAgain() later puts that title
    // back as a question.
    step([id = notebook_->id, title = firstCharacters(QString::fromStdString(turn.question), nameCharacters),
          text = noteText(turn)](ImportStore& store, Read&) {
        store.notebooks().addNotebookItem(NotebookItem::Kind::note, title.toStdString(), text.toStdString(), {}, id);
    });
}

// Takes the marks out wherever they stand, also inside a word: "net_income" becomes "netincome".
QString NotebookModel::plainLabel(const QString& label) {
    QString plain = label;
    plain.remove(QLatin1Char('*')).remove(QLatin1Char('_')).remove(QLatin1Char('`'));
    return plain;
}

// Builds a prompt such as "Discuss what these sources say about Tariffs, in the larger context of
// Trade." and lays it in a chat as the draft. On a mind map's page that is the map's own chat,
// elsewhere the main chat with no conversation open. If the chosen chat has a question pending,
// nothing changes.
void NotebookModel::discussMapNode(const QString& label, const std::optional<QString>& parent) {
    QString prompt = QStringLiteral("Discuss what these sources say about ") + plainLabel(label);
    if (parent) prompt += QStringLiteral(", in the larger context of ") + plainLabel(*parent);
    prompt += QLatin1Char('.');
    ChatModel* target = nullptr;
    if (page_.kind == NotebookPage::Kind::item && page_.id) {
        const auto held = mapChats_.find(*page_.id);
        if (held != mapChats_.end()) {
            if (held->second->pending()) return;
            target = held->second;
        }
    }
    if (!target) {
        if (chat_ && chat_->pending()) return;
        openChat(std::nullopt);
        target = chat_;
    }
    // There is no main chat while no notebook is open.
    if (!target) return;
    target->setDraft(prompt);
    target->raiseWritten();
}

void NotebookModel::makeAgain(const NotebookItem& item) {
    if (item.kind != NotebookItem::Kind::note) return makeMindMap();
    if (chat_ && chat_->pending()) return;
    openChat(std::nullopt);
    if (!chat_) return;
    // saveNote() made the title from the question, so, unless the note was renamed, this is what
    // the person asked, up to nameCharacters.
    chat_->setDraft(QString::fromStdString(item.title));
    chat_->raiseWritten();
}

void NotebookModel::setPage(const NotebookPage& page) {
    if (page_ != page) {
        page_ = page;
        emit pageChanged();
    }
    // Runs even when the page stays the same, since its item may have come into the list only
    // after the page was set.
    prepareMapChat();
}

// Makes a mind map's chat the first time its page is shown. It stays in mapChats_ when the page
// changes, so coming back finds it as it was, until open() or deleteItem() lets it go.
void NotebookModel::prepareMapChat() {
    if (page_.kind != NotebookPage::Kind::item || !page_.id || mapChats_.contains(*page_.id) || !notebook_) return;
    const NotebookItem* item = shownItem();
    if (!item || item->kind != NotebookItem::Kind::mindMap) return;
    mapChats_[item->id] = makeChat(item->id);
    emit mapChatsChanged();
}

QString NotebookModel::notebookName(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return untitledName;
    // Cut by visible characters, so an accented letter at the limit isn't split.
    return firstCharacters(trimmed, nameCharacters);
}

std::string NotebookModel::tableText(const TableData& table) {
    // Written without line breaks or indents. Bytes that aren't valid UTF-8 are replaced; by
    // default dump() would throw on them and the finished table would be lost.
    return toJson(table).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void NotebookModel::makeMindMap() {
    runStudioJob(NotebookItem::Kind::mindMap, QStringLiteral("Making a mind map…"),
                 [](const Asker& asker, const std::vector<NotebookSource>& sources, const Progress&,
                    std::stop_token stop) { return NotebookStudio(asker).mindMap(sources, stop); });
}

void NotebookModel::makeReport(NotebookStudio::ReportFormat format, const QString& instructions) {
    runStudioJob(NotebookItem::Kind::report, QStringLiteral("Writing a report…"),
                 [format, instructions = instructions.toStdString()](const Asker& asker,
                                                                     const std::vector<NotebookSource>& sources,
                                                                     const Progress& progress, std::stop_token stop) {
                     return NotebookStudio(asker).report(
                         format, instructions, sources,
                         [&progress](const std::string& line) {
                             progress({StudioProgress::Kind::text, line});
                         },
                         stop);
                 });
}

void NotebookModel::makeTable(const QString& request) {
    runStudioJob(NotebookItem::Kind::table, QStringLiteral("Reading the sources for a table…"),
                 [request = request.toStdString()](const Asker& asker, const std::vector<NotebookSource>& sources,
                                                   const Progress& progress, std::stop_token stop) {
                     auto [title, table] = NotebookStudio(asker).table(
                         request, sources,
                         [&progress](std::size_t read, std::size_t all) {
                             progress({StudioProgress::Kind::status, "Reading document " + std::to_string(read) +
                                                                         " of " + std::to_string(all) +
                                                                         " for the table…"});
                         },
                         stop);
                     // The table travels as JSON text, so jobFinished() stores it the same way as
                     // the other kinds.
                     return NotebookStudio::Made{title, tableText(table), {}, 1};
                 });
}

void NotebookModel::runStudioJob(NotebookItem::Kind kind, const QString& working, Job job) {
    // working_ is what holds back a second job. stopStudioJob() clears it at once, so a new job
    // may start while a stopped one is still winding down; that is why runs is a list and running_
    // marks the current one.
    if (!notebook_ || working_) return;
    const std::optional<Asker> asker = asker_ ? asker_() : std::nullopt;
    if (!asker) {
        setProblem(needsModelsText());
        // Set after setProblem(), which doesn't raise the flag itself, and followed by a signal of
        // its own, since the one setProblem() sends goes out before the flag is up.
        needsModels_ = true;
        emit problemChanged();
        return;
    }
    const std::vector<NotebookSource> sources = enabledSources();
    if (sources.empty()) return setProblem(noSourcesText);
    setWorking(working);
    setPartial(QString());
    setProblem(std::nullopt);

    auto run = std::make_shared<JobRun>();
    run->kind = kind;
    run->notebookID = notebook_->id;
    run->ticket = new QObject(this);
    run->awake.hold();
    QPointer<QObject> ticket = run->ticket;
    // Weak, so a progress function kept by the work doesn't keep the run alive.
    std::weak_ptr<JobRun> weak = run;
    Progress progress = [this, ticket, weak](const StudioProgress& sent) {
        QMetaObject::invokeMethod(
            ticket.data(),
            [this, weak, sent] {
                const auto alive = weak.lock();
                // Asked when the call is delivered, not when it was sent, so progress already
                // queued at the moment of a stop is dropped too.
                if (!alive || alive->stopped->load()) return;
                if (sent.kind == StudioProgress::Kind::status) return setWorking(QString::fromStdString(sent.text));
                // Text adds to what is there, while a status takes the place of the last one.
                setPartial(partial_ + QString::fromStdString(sent.text));
            },
            Qt::QueuedConnection);
    };
    run->stop = AppTasks::shared().longJob(
        run->ticket,
        [asker = *asker, sources, progress, job = std::move(job)](const LongJob& longJob) {
            return job(asker, sources, progress, longJob.stop());
        },
        [this, run](const Outcome<NotebookStudio::Made>& outcome) { jobFinished(run, outcome); });
    running_ = run;
    runs.push_back(run);
    ++jobsRunning;
    emit jobChanged();
}

void NotebookModel::jobFinished(const std::shared_ptr<JobRun>& run, const Outcome<NotebookStudio::Made>& outcome) {
    // The working line isn't touched: stopStudioJob() has cleared it, and by now it may belong to
    // a newer job.
    if (run->stopped->load()) return endJob(run);
    if (!outcome.ok()) {
        report(outcome.error(), studioFailedText);
        setWorking(std::nullopt);
        return endJob(run);
    }
    const NotebookStudio::Made made = outcome.value();
    step(
        [run, made, stopped = run->stopped](ImportStore& store, Read& read) {
            // Asked again, because the person may have stopped the job between its end and this
            // step.
            if (stopped->load()) return;
            try {
                read.created =
                    store.notebooks().addNotebookItem(run->kind, made.title, made.text, made.reading, run->notebookID);
            } catch (...) {
                // Caught here and not left to step(), which would report it as an edit that
                // couldn't be saved; below it gets the studio's own text.
                read.storeError = std::current_exception();
            }
        },
        [this, run](const Read& read) {
            // Stopped in time, so nothing was stored and there is nothing to show. A stop that
            // came after the store leaves a real item, and that one is shown below.
            if (run->stopped->load() && read.created == 0) return endJob(run);
            if (read.created > 0) {
                if (chat_) chat_->reloadChats();
                // items_ already holds the new item, as apply() ran first, so a mind map gets its
                // chat at once.
                setPage(NotebookPage::item(read.created));
            } else if (read.storeError) {
                report(read.storeError, studioFailedText);
            } else {
                setProblem(studioFailedText);
            }
            if (!run->stopped->load()) setWorking(std::nullopt);
            endJob(run);
        });
}

// Each run that isn't cut off by the destructor ends here once, stopped or not, so the count and
// the hold on sleep come out even.
void NotebookModel::endJob(const std::shared_ptr<JobRun>& run) {
    --jobsRunning;
    run->awake.release();
    // A stopped run may end while a newer one is running, which must stay the current one.
    if (running_ == run) running_.reset();
    // run has to be the caller's own pointer and not a reference into runs, as it is still used
    // after this.
    std::erase(runs, run);
    run->ticket->deleteLater();
    emit jobChanged();
    emit jobEnded();
}

void NotebookModel::stopStudioJob() {
    if (!working_) return;
    if (running_) {
        // Set before the stop is requested, so a job that ends right away on the request already
        // counts as stopped.
        running_->stopped->store(true);
        running_->stop.request_stop();
    }
    // The page is free at once. The run itself stays in runs and is counted until jobFinished()
    // hears of its end.
    setWorking(std::nullopt);
    setPartial(QString());
}

} // namespace qor

#include "moc_NotebookModel.cpp"
