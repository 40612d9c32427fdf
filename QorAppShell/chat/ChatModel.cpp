/*
 * Carries a question from the draft to a saved turn, and keeps the list of chats and the open
 * chat's turns. ask() makes a Run, start() gives it to a long job, written pieces come back
 * through flush() and progress lines through hear(), and end() leads to save() or straight to
 * finish(). Store work runs on the library's worker and reports back through a ticket object.
 * Since a stopped run can still be winding down when the next begins, callbacks compare their run
 * with running_ before they touch the visible state. While pending_ is set, open() refuses to
 * change chats, so the answer is saved to the chat it was asked in.
 */
#include "chat/ChatModel.h"

#include "appcore/AppSettings.h"
#include "appcore/AppTasks.h"
#include "appcore/ModelsNeeded.h"
#include "appcore/LedgerText.h"

#include <store/ImportStore.h>
#include <store/records/ChatStore.h>
#include <store/chunks/ChunkStore.h>
#include <platform/KeepAwake.h>
#include <base/PlainError.h>
#include <answers/GeneralChat.h>
#include <answers/PartReader.h>
#include <answers/Reading.h>
#include <answers/SourceAnswers.h>

#include <QCoreApplication>
#include <QDate>
#include <QPointer>
#include <QRegularExpression>

#include <mutex>
#include <stop_token>

namespace qor {

// The qor:: prefix picks the free function; without it the name would find this member.
QString ChatModel::needsModelsText() { return qor::needsModelsText(QStringLiteral("Questions need the AI models.")); }
const QString ChatModel::noSourcesText = QStringLiteral("Turn on at least one source to ask about.");
const QString ChatModel::failedText = QStringLiteral("This question couldn't be answered. Try again.");
const QString ChatModel::changeFailedText = QStringLiteral("That change couldn't be saved. Try again.");
const QString ChatModel::writingText = QStringLiteral("Writing the answer from what was found…");
const QString ChatModel::stoppedWritingText = QStringLiteral("Stopped. Writing the answer from what was found…");

namespace {

// One count for all models in the process, raised in ask() and lowered in finish().
int inProgress = 0;

QString trimmed(const QString& text) { return text.trimmed(); }

} // namespace

// One question's answer on its way: the job's thread puts the written pieces here, and the GUI
// thread takes them in order. The job keeps the run alive, never the model.
struct ChatModel::Run {
    QString question;
    // Chosen in ask() and fixed for the run, so turning the search switch while it is answering
    // does not change how it is answered or saved.
    Way way = Way::search;
    std::stop_source stop;
    // The answer was written whole and is being saved; read on the GUI thread only.
    bool saving = false;
    QPointer<ChatModel> model; // read on the GUI thread only

    // Guards pieces and flushQueued, which both threads use.
    std::mutex lock;
    QString pieces;
    bool flushQueued = false;

    // From the job's thread: the GUI thread takes what came at its next turn.
    void post(const std::shared_ptr<Run>& self) {
        {
            std::lock_guard guard(lock);
            // One queued call is enough for everything that arrives before it runs: three pieces
            // written in one GUI turn lead to a single flush that takes all three.
            if (std::exchange(flushQueued, true)) return;
        }
        // Posted to the application object because the model may be gone by now and its pointer
        // may be read on the GUI thread only. The captured run stays alive until the call is made.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self] {
                if (self->model) self->model->flush(self);
            },
            Qt::QueuedConnection);
    }
};

ChatModel::ChatModel(std::shared_ptr<ImportStore> store, AskerSource asker, std::optional<std::int64_t> notebook,
                     std::optional<std::int64_t> item, QObject* parent)
    : QObject(parent), store_(std::move(store)), asker_(std::move(asker)), notebook_(notebook), item_(item),
      listTicket(new QObject(this)), turnsTicket(new QObject(this)) {
    // A Bool saved by an earlier run comes back from the settings file as its text, "true" or
    // "false"; anything else counts as off.
    searchesDocuments_ = AppSettings::shared().boolValue(searchesDocumentsKey);
    reloadChats();
    if (!item_) return;
    // A model for one item first has to look up that item's chat, so it counts as loading before
    // open() has an id to read.
    loadingTurns_ = true;
    AppTasks::shared().library(
        turnsTicket, [item = *item_](ImportStore& s) { return s.chats().chatID(item); },
        [this](const Outcome<std::optional<std::int64_t>>& found) {
            loadingTurns_ = false;
            if (!found.ok()) report(found.error(), changeFailedText);
            open(found.ok() ? found.value() : std::nullopt);
        });
}

// The answer's job outlives the model only to notice its stop: nobody is left to save it.
ChatModel::~ChatModel() {
    if (running_) running_->stop.request_stop();
}

void ChatModel::setDraft(const QString& draft) {
    if (draft_ == draft) return;
    draft_ = draft;
    emit draftChanged();
}

void ChatModel::raiseWritten() {
    ++written_;
    emit writtenChanged();
}

void ChatModel::setSearchesDocuments(bool on) {
    // Stored even when this model already has the value, since another writer may have changed the
    // setting in between.
    AppSettings::shared().setValue(searchesDocumentsKey, on);
    if (searchesDocuments_ == on) return;
    searchesDocuments_ = on;
    emit searchesDocumentsChanged();
}

void ChatModel::report(const std::exception_ptr& error, const QString& fallback) {
    setProblem(QString::fromStdString(PlainError::report(error, fallback.toStdString())));
}

void ChatModel::setProblem(std::optional<QString> problem) {
    // An unchanged problem sends no signal, so a caller that changes other state along with it
    // must emit its own.
    if (problem_ == problem) return;
    problem_ = std::move(problem);
    emit conversationChanged();
}

void ChatModel::setChats(std::vector<ChatSummary> chats) {
    // The first result is announced even if it equals the empty list already held, because the end
    // of loading is itself a change to show.
    const bool was = std::exchange(loadingChats_, false);
    if (!was && chats_ == chats) return;
    chats_ = std::move(chats);
    emit chatsChanged();
}

void ChatModel::setTurns(std::vector<ChatTurn> turns) {
    loadingTurns_ = false;
    turns_ = std::move(turns);
    emit conversationChanged();
}

void ChatModel::reloadChats() {
    // Reads of the list share a ticket, so a newer read takes the place of one still under way.
    AppTasks::shared().library(
        listTicket, [notebook = notebook_](ImportStore& s) { return s.chats().chats(notebook); },
        [this](const Outcome<std::vector<ChatSummary>>& loaded) {
            if (loaded.ok()) return setChats(loaded.value());
            loadingChats_ = false;
            report(loaded.error(), changeFailedText);
            emit chatsChanged();
        });
}

void ChatModel::open(std::optional<std::int64_t> chat) {
    // save() writes to chat_, so the open chat must not change while a question is pending.
    if (pending_) return;
    chat_ = chat;
    problem_.reset();
    needsModels_ = false;
    stopped_.reset();
    turns_.clear();
    loadingTurns_ = chat.has_value();
    // Without this, turns still being read for the previous chat could arrive and fill the one
    // just opened.
    AppTasks::shared().drop(turnsTicket);
    // Signalled before the read starts, so the old turns leave the screen at once.
    emit conversationChanged();
    if (!chat) return;
    AppTasks::shared().library(
        turnsTicket, [id = *chat](ImportStore& s) { return s.chats().turns(id); },
        [this](const Outcome<std::vector<ChatTurn>>& loaded) {
            if (loaded.ok()) return setTurns(loaded.value());
            loadingTurns_ = false;
            report(loaded.error(), changeFailedText);
        });
}

// A write on its own ticket, so that no later read drops its report.
void ChatModel::change(std::function<void(ImportStore&)> write) {
    auto* ticket = new QObject(this);
    AppTasks::shared().library(ticket, std::move(write), [this, ticket](const Outcome<Done>& done) {
        ticket->deleteLater();
        if (!done.ok()) report(done.error(), changeFailedText);
        // The list is read again after a failed write as well, so it shows what the library holds.
        reloadChats();
    });
}

void ChatModel::deleteChat(std::int64_t chat) {
    // The chat that is waiting for an answer is kept, as the turn is still to be saved in it.
    // Other chats can be deleted meanwhile.
    if (pending_ && chat_ == chat) return;
    change([chat](ImportStore& s) { s.chats().deleteChat(chat); });
    if (chat_ == chat) open(std::nullopt);
}

void ChatModel::renameChat(std::int64_t chat, const QString& title) {
    // Trimmed first, then cut to 255 UTF-16 units; a title of 300 letters keeps its first 255. A
    // blank title leaves the old one in place.
    const QString name = trimmed(title).left(255);
    if (name.isEmpty()) return;
    change([chat, name = name.toStdString()](ImportStore& s) { s.chats().renameChat(chat, name); });
}

int ChatModel::answersInProgress() { return inProgress; }

// Returns the question for another try, unless something new has been typed, which is kept.
void ChatModel::backToDraft(const QString& question) {
    if (draft_.isEmpty()) setDraft(question);
}

// Returns an asker ready for use, or none after setting the problem and giving the question back
// to the draft. An unset choice of sources means no limit, an empty one is refused, and any other
// limits the asker to those documents.
std::optional<Asker> ChatModel::readyAsker(const QString& question) {
    std::optional<Asker> asker = asker_ ? asker_() : std::nullopt;
    if (!asker) {
        needsModels_ = true;
        setProblem(needsModelsText());
        // Needed besides setProblem(), which stays silent when the same text was already showing
        // although needsModels_ has just changed.
        emit conversationChanged();
        backToDraft(question);
        return std::nullopt;
    }
    if (sources && sources->empty()) {
        setProblem(noSourcesText);
        backToDraft(question);
        return std::nullopt;
    }
    if (sources) return asker->limited(*sources);
    return asker;
}

std::int64_t ChatModel::partsToRead(ImportStore& store, const std::vector<std::int64_t>& sources) {
    std::vector<std::string> texts;
    for (const std::int64_t document : sources) {
        try {
            texts.push_back(store.chunks().documentText(document));
        } catch (const std::exception&) {
            // An unreadable source is left out of the estimate, as it is out of the reading.
        }
    }
    // The count uses a default Asker, so this estimate does not depend on asker_ having one ready.
    return PartReader(Asker()).partCount(texts);
}

void ChatModel::ask(const QString& question, bool readEverything) {
    std::optional<Asker> asker = readyAsker(question);
    if (!asker) return;
    pending_ = question;
    partial_.clear();
    stopped_.reset();
    problem_.reset();
    needsModels_ = false;
    progress_.clear();
    proposal_.reset();
    std::vector<ChatTurn> earlier = turns_;
    // The newest turn is left out of the context when everything is read: with four turns, the job
    // is given the first three.
    if (readEverything && !earlier.empty()) earlier.pop_back();
    auto run = std::make_shared<Run>();
    run->question = question;
    run->model = this;
    hurried_ = false;
    if (readEverything) {
        // Shared with the job, so that answerNow() can tell a reading under way to finish early.
        // The other ways have none.
        hurry_ = std::make_shared<AnswerNow>();
        readsEverything_ = true;
        run->way = Way::everything;
    } else {
        hurry_.reset();
        // A choice of sources means a search even with the switch off. General chat needs both the
        // switch off and no choice made.
        run->way = !sources && !searchesDocuments_ ? Way::general : Way::search;
    }
    // Set before start(), because flush(), hear() and end() ignore a run that is not running_.
    running_ = run;
    ++inProgress;
    emit partialChanged();
    emit conversationChanged();
    start(run, std::move(*asker), std::move(earlier));
}

void ChatModel::start(const std::shared_ptr<Run>& run, Asker asker, std::vector<ChatTurn> earlier) {
    // Created on the first question and then reused. The hold taken here is given back in end().
    if (!awake) awake = std::make_unique<KeepAwake>("sleep:idle", "Quorrel", "Answering a question");
    awake->hold();
    // Taken when the question is asked, so an answer that runs past midnight keeps the day it was
    // asked on.
    const std::string today = QDate::currentDate().toString(Qt::ISODate).toStdString();
    // A ticket of the run's own, so that every run's end is heard, whatever was asked after it.
    auto* ticket = new QObject(this);
    run->stop = AppTasks::shared().longJob(
        ticket,
        [run, asker = std::move(asker), earlier = std::move(earlier), hurry = hurry_, today](const LongJob& job) {
            const Asker laned = asker.throughLane(job.lane());
            const auto pieces = [run](const std::string& piece) {
                {
                    // The inner block frees the lock before post() takes it again; std::mutex is
                    // not recursive, so holding it across the call would deadlock.
                    std::lock_guard guard(run->lock);
                    run->pieces += QString::fromStdString(piece);
                }
                run->post(run);
            };
            const std::string question = run->question.toStdString();
            if (run->way == Way::everything) {
                Reading reading(hurry, [&job](std::int64_t done, std::int64_t parts) {
                    // With 12 parts, done = 3 gives "Reading 3 of 12 parts", and done = 12 gives
                    // the writing text, as reading is over by then.
                    job.progress(done < parts ? QStringLiteral("Reading %1 of %2 parts").arg(done).arg(parts)
                                              : writingText);
                });
                return SourceAnswers(laned).readEverything(question, earlier, reading, today, pieces, job.stop());
            }
            if (run->way == Way::search) return laned.ask(question, earlier, today, pieces, job.stop());
            return GeneralChat(laned).chat(question, earlier, today, pieces, job.stop());
        },
        [this, run, ticket](const Outcome<Answer>& outcome) {
            ticket->deleteLater();
            end(run, outcome);
        },
        [this, run](const QString& line) { hear(run, line); });
}

void ChatModel::flush(const std::shared_ptr<Run>& run) {
    QString pieces;
    {
        std::lock_guard guard(run->lock);
        // Cleared under the same lock that takes the pieces, so a piece added afterwards queues a
        // new flush and is not left behind.
        run->flushQueued = false;
        pieces = std::exchange(run->pieces, {});
    }
    // Checked after the pieces are taken: text of a stopped or replaced run is dropped here and
    // cannot mix with a newer answer.
    if (run != running_ || run->stop.stop_requested() || pieces.isEmpty()) return;
    partial_ += pieces;
    emit partialChanged();
}

void ChatModel::hear(const std::shared_ptr<Run>& run, const QString& line) {
    // Once the reading has been hurried, later part counts are ignored, so they do not overwrite
    // the line that stop() put up.
    if (run != running_ || run->stop.stop_requested() || hurried_) return;
    // Reading everything shows a single line that is replaced as the count rises; the other ways
    // add each step below the last.
    if (run->way == Way::everything)
        progress_ = QStringList{line};
    else
        progress_ += line;
    emit conversationChanged();
}

void ChatModel::end(const std::shared_ptr<Run>& run, const Outcome<Answer>& outcome) {
    // Takes the last pieces first, as their queued flush may not have run yet.
    flush(run);
    if (awake) awake->release();
    const bool cancelled = run->stop.stop_requested();
    // After stop(), pending_ is empty or already holds a newer question, so this run only has to
    // be wound up.
    if (cancelled || pending_ != run->question || run != running_) return finish(run);
    if (outcome.ok()) return save(run, outcome.value());
    report(outcome.error(), failedText);
    backToDraft(run->question);
    pending_.reset();
    finish(run);
}

void ChatModel::finish(const std::shared_ptr<Run>& run) {
    --inProgress;
    // A stopped run may end after a new one has started, and must then leave the new run's state
    // alone.
    if (running_ == run) {
        running_.reset();
        readsEverything_ = false;
    }
    emit conversationChanged();
    emit answerEnded();
}

namespace {

// What saving a turn came to: each step's result, and the failure that stopped the rest.
struct SavedTurn {
    std::optional<std::int64_t> chat;
    std::optional<std::vector<ChatTurn>> turns;
    std::optional<std::vector<ChatSummary>> chats;
    // Kept beside the results so that the steps done before a failure still count. If the turn is
    // saved but its summary fails, chat is set while turns and chats are empty.
    std::exception_ptr error;
};

} // namespace

void ChatModel::save(const std::shared_ptr<Run>& run, const Answer& answer) {
    const bool searched = run->way != Way::general;
    // From here on stop() does nothing, as saving() is true until finish() drops the run.
    run->saving = true;
    emit conversationChanged();
    auto* ticket = new QObject(this);
    AppTasks::shared().library(
        ticket,
        [question = run->question.toStdString(), answer, chat = chat_, notebook = notebook_, item = item_,
         searched](ImportStore& s) {
            SavedTurn saved;
            try {
                saved.chat = s.chats().saveTurn(question, answer, chat, notebook, item, searched);
                if (answer.summary) s.chats().setChatSummary(*answer.summary, *saved.chat);
                saved.turns = s.chats().turns(*saved.chat);
                saved.chats = s.chats().chats(notebook);
            } catch (...) {
                saved.error = std::current_exception();
            }
            return saved;
        },
        [this, run, ticket, proposal = answer.proposal](const Outcome<SavedTurn>& outcome) {
            ticket->deleteLater();
            // A job that failed as a whole is turned into a result with nothing but its error, so
            // the lines below handle both kinds of failure.
            const SavedTurn saved = outcome.ok() ? outcome.value() : SavedTurn{{}, {}, {}, outcome.error()};
            // A first question has no chat yet. Taking the id that saveTurn returned puts the next
            // question in the same chat.
            if (saved.chat) chat_ = saved.chat;
            if (saved.turns) {
                // The note is offered only once the turn's list is back, and only with memory on,
                // which is the default.
                if (proposal && AppSettings::shared().boolValue(memoryOnKey, true))
                    proposal_ = QString::fromStdString(*proposal);
                // Assigned directly, as setTurns() would signal while the question is still
                // pending and the turn could be shown twice. finish() signals after pending_ is
                // cleared.
                turns_ = *saved.turns;
            }
            if (saved.chats) setChats(*saved.chats);
            if (saved.error && !run->stop.stop_requested()) {
                report(saved.error, failedText);
                backToDraft(run->question);
            }
            if (pending_ == run->question && run == running_) pending_.reset();
            finish(run);
        });
}

bool ChatModel::saving() const { return running_ && running_->saving; }

// Nothing is left to stop of an answer written whole: its save goes on and it takes its place
// among the turns, rather than standing below them once more as stopped.
void ChatModel::stop() {
    if (!pending_ || saving()) return;
    // Stopping a full reading takes two steps: the first asks for an answer from what has been
    // read so far, and a second, with hurried_ set, cancels it.
    if (readsEverything_ && !hurried_) {
        answerNow();
        progress_ = QStringList{stoppedWritingText};
        emit conversationChanged();
        return;
    }
    if (running_) running_->stop.request_stop();
    // Clearing pending_ lets a new question or another chat be opened at once, without waiting for
    // the job to notice its stop.
    const QString question = *std::exchange(pending_, std::nullopt);
    const QString text = partial_.trimmed();
    // Text already written is kept as a stopped answer; if there was none or just white space,
    // nothing is left standing. The question goes back to the draft in both cases.
    stopped_ = text.isEmpty() ? std::nullopt : std::optional<Stopped>(Stopped{question, text});
    partial_.clear();
    progress_.clear();
    emit partialChanged();
    emit conversationChanged();
    backToDraft(question);
}

void ChatModel::answerNow() {
    if (hurry_) hurry_->ask();
    hurried_ = true;
    emit conversationChanged();
}

void ChatModel::rememberProposal() {
    // Taken out before the write starts, so a second call finds no note and cannot add it twice.
    const std::optional<QString> note = std::exchange(proposal_, std::nullopt);
    emit conversationChanged();
    if (!note) return;
    auto* ticket = new QObject(this);
    AppTasks::shared().library(
        ticket, [text = note->toStdString()](ImportStore& s) { s.chats().addMemory(text); },
        [this, ticket](const Outcome<Done>& done) {
            ticket->deleteLater();
            if (!done.ok()) report(done.error(), changeFailedText);
        });
}

void ChatModel::dismissProposal() {
    if (!proposal_) return;
    proposal_.reset();
    emit conversationChanged();
}

// Uses what the citation itself carries, in this order: its quotes one per line, its text, then
// its amount with the date in front if there is one. Returns none when it has none of these, and
// passage() then turns to the store.
std::optional<QString> ChatModel::recordedPassage(const Citation& citation) {
    if (citation.quotes && !citation.quotes->empty()) {
        QStringList lines;
        for (const std::string& quote : *citation.quotes) lines << QString::fromStdString(quote);
        return lines.join(QLatin1Char('\n'));
    }
    if (!citation.text.empty()) return QString::fromStdString(citation.text);
    if (!citation.cents) return std::nullopt;
    QStringList parts;
    if (citation.date) parts << QString::fromStdString(*citation.date);
    parts << ledgerMoneyText(*citation.cents, false);
    return parts.join(QStringLiteral(" · "));
}

std::vector<std::string> ChatModel::searchWords(const QString& question) {
    std::vector<std::string> words;
    static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{N}]+"));
    for (auto it = word.globalMatch(question); it.hasNext();) {
        const QString found = it.next().captured();
        if (found.size() >= 3) words.push_back(found.toStdString());
    }
    return words;
}

// Tries the recorded passage first, then up to 8 matching chunks of the cited document alone, then
// that document's whole text. Among the chunks one from the cited section is preferred, otherwise
// the first returned is used.
std::optional<QString> ChatModel::passage(ImportStore& store, const Citation& citation, const std::string& question) {
    if (auto recorded = recordedPassage(citation)) return recorded;
    try {
        const auto ids = store.chunks().searchChunks(searchWords(QString::fromStdString(question)), 8,
                                                     std::set<std::int64_t>{citation.documentID});
        const auto chunks = store.chunks().chunks(ids);
        if (!chunks.empty()) {
            for (const StoredChunk& chunk : chunks)
                if (chunk.section == citation.section) return QString::fromStdString(chunk.text);
            return QString::fromStdString(chunks.front().text);
        }
        const std::string text = store.chunks().documentText(citation.documentID);
        if (!text.empty()) return QString::fromStdString(text);
    } catch (const std::exception&) {
        // A passage that cannot be looked up is shown as missing.
    }
    return std::nullopt;
}

// Gives a short text to look for in the source. An amount loses its minus, whether typed as a
// hyphen or as the sign U+2212, so a debit and a credit of the same size give the same text.
std::optional<QString> ChatModel::findText(const Citation& citation, const std::optional<QString>& passage) {
    if (citation.cents) return ledgerMoneyText(*citation.cents, false).remove(QLatin1Char('-')).remove(QChar(0x2212));
    if (!passage) return std::nullopt;
    static const QRegularExpression breaks(QStringLiteral("[\\n\\x{000B}\\f\\r\\x{0085}\\x{2028}\\x{2029}]"));
    static const QRegularExpression edges(QStringLiteral("^[ \\t]+|[ \\t]+$"));
    // Takes the first line with something on it, without spaces and tabs at its ends, and at most
    // 60 units long. A passage of a blank line, "  Total due " and "Thanks" gives "Total due".
    for (const QString& line : passage->split(breaks, Qt::SkipEmptyParts)) {
        const QString kept = QString(line).remove(edges);
        if (!kept.isEmpty()) return kept.left(60);
    }
    return std::nullopt;
}

} // namespace qor

#include "moc_ChatModel.cpp"
