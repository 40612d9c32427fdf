#include "library/ImportQueueModel.h"

#include "appcore/AppSettings.h"
#include "appcore/AppTasks.h"
#include "appcore/LibraryChanges.h"
#include "library/LibraryMatches.h"
#include "library/LibraryReading.h"
#include "models/ModelsModel.h"
#include "appcore/UserMessage.h"

#include <documents/ImportBatch.h>
#include <intake/ImportPreparation.h>
#include <services/Inflected.h>
#include <store/documents/LibraryRowOrder.h>
#include <store/documents/RowSearch.h>
#include <base/PlainError.h>
#include <pipeline/SampleLibrary.h>
#include <store/documents/DocumentStore.h>
#include <store/documents/FlaggedDocumentStore.h>
#include <store/documents/DocumentEditStore.h>
#include <store/documents/DuplicateStore.h>
#include <store/documents/LibraryRowStore.h>
#include <database/LibraryDatabase.h>

#include <QPointer>
#include <QScopeGuard>
#include <algorithm>
#include <map>

namespace qor {
namespace {

const QString emailsKey = QStringLiteral("documentsEmails");
const QString sortKey = QStringLiteral("librarySort");
const QString reversedKey = QStringLiteral("librarySortReversed");
const QString tryAgain = QStringLiteral("That didn't work. Try again.");

QPointer<ImportQueueModel>& currentModel() {
    static QPointer<ImportQueueModel> model;
    return model;
}

QString counted(const char* format, std::int64_t count) {
    return QString::fromStdString(inflected(format, static_cast<long long>(count)));
}

// A sentence that goes on after a colon starts in lower case, unless its first word is a name or
// written in capitals ("Quorrel", "PDF").
QString afterColon(const QString& sentence) {
    if (sentence.size() < 2 || !sentence[0].isUpper() || !sentence[1].isLower() ||
        sentence.startsWith(QStringLiteral("Quorrel")))
        return sentence;
    return sentence[0].toLower() + sentence.mid(1);
}

// The path's bytes as the file system holds them. A name that is not UTF-8 keeps its bytes
// escaped in the address, where toLocalFile() would put replacement characters in their place.
std::filesystem::path localPath(const QUrl& url) {
    if (!url.host().isEmpty()) return url.toLocalFile().toStdString();
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

// The local files of the dropped or chosen addresses; any other address counts as unopened.
std::pair<std::vector<std::filesystem::path>, std::int64_t> localFiles(const QList<QUrl>& urls) {
    std::vector<std::filesystem::path> files;
    std::int64_t unopened = 0;
    for (const QUrl& url : urls) {
        if (url.isLocalFile())
            files.push_back(localPath(url));
        else
            ++unopened;
    }
    return {files, unopened};
}

bool undatedSaved(const LibraryRow& row) { return row.status == ImportStatus::saved && !row.date; }

} // namespace

struct ImportQueueModel::Rows {
    RowList matched;
    RowList whole;
    std::shared_ptr<const LibraryMatches> matches; // with a text

    // Every row, and those matching text when there is one, searched among the rows read, in the
    // store's order. The whole list is then put in the list's own date order here, off the GUI
    // thread (the store's puts rows still being read among the undated), so that the GUI neither
    // sorts it again nor misplaces a row put in it later.
    static Rows load(ImportStore& store, const std::string& text) {
        Rows rows;
        std::vector<LibraryRowList::Row> all = LibraryRowList::shared(store.rows().libraryRows());
        if (!text.empty())
            rows.matches = std::make_shared<const LibraryMatches>(
                LibraryMatches::of(std::make_shared<const RowSearch>(store.rows().rowSearch(text)), all));
        std::stable_sort(all.begin(), all.end(), [](const LibraryRowList::Row& a, const LibraryRowList::Row& b) {
            return sortsBefore(LibrarySort::date, *a, *b);
        });
        rows.whole = std::make_shared<const LibraryRowList>(std::move(all));
        rows.matched = rows.matches ? rows.matches->rows : rows.whole;
        return rows;
    }

    // The matches of a text among the rows held, which the commits' rows keep as the store has them:
    // only the search's hits are read, not every row again.
    static Rows search(ImportStore& store, const std::string& text, RowList whole) {
        Rows rows;
        auto search = std::make_shared<const RowSearch>(store.rows().rowSearch(text));
        rows.matches = std::make_shared<const LibraryMatches>(LibraryMatches::of(std::move(search), listed(*whole)));
        rows.matched = rows.matches->rows;
        rows.whole = std::move(whole);
        return rows;
    }

    // The rows in the store's order, which ranks alike keep: the list's own order but for the rows
    // still being read, which it puts first and the store among the others.
    static std::vector<LibraryRowList::Row> listed(const LibraryRowList& whole) {
        std::vector<LibraryRowList::Row> rest, read;
        rest.reserve(whole.size());
        whole.each([&](const LibraryRowList::Row& row, std::int64_t, std::size_t) {
            const bool reading = row->status == ImportStatus::queued || row->status == ImportStatus::reading;
            (reading ? read : rest).push_back(row);
        });
        const auto before = [](const LibraryRowList::Row& a, const LibraryRowList::Row& b) {
            return listedBefore(*a, *b);
        };
        if (read.empty()) return rest;
        std::stable_sort(read.begin(), read.end(), before);
        std::vector<LibraryRowList::Row> all;
        all.reserve(whole.size());
        std::merge(rest.begin(), rest.end(), read.begin(), read.end(), std::back_inserter(all), before);
        return all;
    }
};

// The rows of the documents that commits named, as they are now; a named document without a row
// has left the library. With a search typed, the matches they were put in, and what those became.
struct ImportQueueModel::NamedRows {
    std::set<std::int64_t> ids;
    std::vector<LibraryRowList::Row> rows;
    // Not held here: the GUI thread, which holds the matches shown, would otherwise be the one to let
    // go of every row of those before.
    std::weak_ptr<const LibraryMatches> base;
    bool searched = false;
    std::shared_ptr<const LibraryMatches> matches; // none when only the whole library can tell
    std::vector<const LibraryRow*> left;           // as the patch of the matches has them
    std::vector<LibraryRowList::Row> came;
    bool reordered = false;

    // After a commit to the full-text index, the search is brought up to it, and the documents whose
    // hits came or went with it are tested again too.
    static NamedRows read(ImportStore& store, std::set<std::int64_t> ids, std::shared_ptr<const LibraryMatches> base) {
        NamedRows named;
        named.ids = std::move(ids);
        named.base = base;
        named.searched = base != nullptr;
        named.rows = LibraryRowList::shared(store.rows().libraryRows(named.ids));
        if (!base) return named;
        std::set<std::int64_t> rechecked = named.ids;
        std::vector<LibraryRowList::Row> now = named.rows;
        std::shared_ptr<const RowSearch> reread;
        const RowSearch& search = *base->search;
        if (!search.everything() && store.rows().fullTextCommits() != search.fullTextCommits()) {
            reread = std::make_shared<const RowSearch>(store.rows().rowSearch(search));
            // Brought up to the index from this search, only the documents tested again can have
            // gained or lost a hit.
            std::set<std::int64_t> hits = reread->scoredAt() == search.scoredAt() ? reread->retestedDocuments()
                                                                                  : reread->hitsChangedSince(search);
            for (std::int64_t id : named.ids) hits.erase(id);
            for (LibraryRowList::Row& row : LibraryRowList::shared(store.rows().libraryRows(hits)))
                now.push_back(std::move(row));
            rechecked.insert(hits.begin(), hits.end());
        }
        auto patch = base->patched(rechecked, now, std::move(reread));
        if (!patch) return named;
        named.matches = std::make_shared<const LibraryMatches>(std::move(patch->matches));
        named.left = std::move(patch->left);
        named.came = std::move(patch->came);
        named.reordered = patch->reordered;
        return named;
    }
};

struct ImportQueueModel::Snapshot {
    ImportCounts counts;
    ImportCounts batch;
    std::vector<ImportFailure> failures;
    std::vector<ReadingProgress> reading;
    std::pair<std::int64_t, std::int64_t> pages;
    bool counted = false;              // the counts and failures were read
    std::exception_ptr error;          // a read after the counts failed; what came before stands
    std::optional<Outcome<Rows>> rows; // when they were asked for
};

ImportQueueModel::ImportQueueModel(std::shared_ptr<ImportStore> store, std::shared_ptr<ImportBatch> batch,
                                   std::shared_ptr<LibraryReading> reading, QObject* parent)
    : QObject(parent), libraryStore(std::move(store)), importBatch(std::move(batch)),
      libraryReading(std::move(reading)), refreshOwner(new QObject(this)), namedOwner(new QObject(this)),
      rowsOwner(new QObject(this)), flaggedOwner(new QObject(this)), messageClear(new QTimer(this)),
      meaningDelay(new QTimer(this)), flaggedDelay(new QTimer(this)), rowList(std::make_shared<const LibraryRowList>()),
      matched(rowList), wholeLibrary(rowList) {
    auto& settings = AppSettings::shared();
    pausedFlag = LibraryReading::paused();
    emailFilter = qor::emailFilter(settings.value(emailsKey).toString().toStdString()).value_or(EmailFilter::all);
    sortOrder = librarySort(settings.value(sortKey).toString().toStdString()).value_or(LibrarySort::date);
    reversedFlag = settings.boolValue(reversedKey, false);
    messageClear->setSingleShot(true);
    messageClear->setTimerType(Qt::PreciseTimer); // a coarse timer may end up to 5% early
    messageClear->setInterval(messageDelay);
    connect(messageClear, &QTimer::timeout, this, [this] {
        messageText.reset();
        emit messageChanged();
    });
    meaningDelay->setSingleShot(true);
    meaningDelay->setInterval(150);
    // The flagged documents of a commit's burst are read once, after the rows its refreshes bring:
    // read at once, they shared the read connection with the refresh that shows the commit's row.
    flaggedDelay->setSingleShot(true);
    flaggedDelay->setInterval(100);
    connect(flaggedDelay, &QTimer::timeout, this, &ImportQueueModel::reloadFlagged);
    // A commit to the documents or their cards changes the rows it names and may flag a document;
    // pages alone change only the progress.
    connect(&LibraryChanges::shared(), &LibraryChanges::changed, this,
            [this](StoreChanges kinds, const ChangedDocuments& documents) {
                if (kinds.touches(StoreChange::documents | StoreChange::cards)) {
                    rowsNamed.add(documents);
                    flaggedAsked = true;
                }
                // Pages alone move no status: the counts and failures stand.
                if (kinds.touches(StoreChange::documents | StoreChange::cards | StoreChange::pages))
                    refresh(false, kinds.touches(StoreChange::documents | StoreChange::cards));
            });
    // A check that found the files ready starts the documents waiting for them; the pages say
    // when the files become ready or stop being so.
    connect(&ModelsModel::shared(), &ModelsModel::readyForReading, this, [this] { startReading(); });
    connect(&ModelsModel::shared(), &ModelsModel::changed, this, [this, ready = modelsReady()]() mutable {
        if (modelsReady() == ready) return;
        ready = !ready;
        emit stateChanged();
    });
    // The first refresh loads the flagged documents as well as the rows.
    refresh(true);
    auto& current = currentModel();
    if (!current || current->libraryStore != libraryStore) current = this;
}

ImportQueueModel::~ImportQueueModel() = default;

ImportQueueModel* ImportQueueModel::current() { return currentModel(); }

QString ImportQueueModel::failureText(const ImportFailure& failure) {
    return QString::fromStdString(PlainError::failureText(failure.code, failure.reason));
}

bool ImportQueueModel::readingAgainCanHelp(const ImportFailure& failure) {
    return PlainError::readingAgainCanHelp(failure.code);
}

template <class Work, class Deliver>
void ImportQueueModel::run(Work work, Deliver deliver) {
    // An owner of its own, so that no other request overtakes this one's answer.
    auto* owner = new QObject(this);
    ++inFlight;
    AppTasks::shared().library(owner, std::move(work),
                               [this, owner, deliver = std::move(deliver)](const auto& outcome) {
                                   --inFlight;
                                   owner->deleteLater();
                                   deliver(outcome);
                               });
}

template <class T>
void ImportQueueModel::setState(T& field, T value) {
    if (field == value) return;
    field = std::move(value);
    emit stateChanged();
}

ImportQueueModel::ReadingState ImportQueueModel::readingState() const {
    if (pausedFlag) return ReadingState::paused;
    return modelsReady() ? ReadingState::running : ReadingState::waitingForModels;
}

bool ImportQueueModel::busy() const {
    return inFlight > 0 || refreshing || loadingNamed || loadingRows || loadingFlagged || flaggedDelay->isActive();
}

bool ImportQueueModel::modelsReady() const { return libraryReading && libraryReading->modelsReady(); }

void ImportQueueModel::refresh(bool reloadAsked, bool countsToo) {
    rowsAsked = rowsAsked || reloadAsked;
    countsAsked = countsAsked || countsToo || reloadAsked;
    flaggedAsked = flaggedAsked || reloadAsked;
    refreshing = true;
    // The rows commits named are read alone while the list loaded stands for the others; with a
    // search typed, they are tested against it and put among its matches, on the library's lane.
    std::optional<std::set<std::int64_t>> namedIDs;
    std::shared_ptr<const LibraryMatches> base;
    if (!rowsAsked && !rowsNamed.empty()) {
        if (rowsNamed.all || load != LibraryLoad::loaded) {
            rowsAsked = true;
        } else {
            namedIDs = rowsNamed.ids;
            if (!queryText.isEmpty()) base = searchMatches;
        }
    }
    // Rows asked for are read in the same turn of the lane as the counts, so that a commit's row
    // shows one round trip sooner.
    std::optional<std::string> rowsText;
    std::uint64_t generation = rowLoads;
    if (rowsAsked) {
        rowsText = queryText.toStdString();
        generation = beginRowLoad();
    }
    const std::uint64_t turn = ++*refreshTurns;
    // The named rows come in a turn of their own, answered before the counts: the commit's row shows
    // while the counts, which read every document, are read.
    if (namedIDs) {
        loadingNamed = true;
        AppTasks::shared().library(
            namedOwner,
            [ids = *namedIDs, base, turns = refreshTurns, turn](ImportStore& store) -> std::optional<NamedRows> {
                if (turns->load() != turn) return std::nullopt;
                // Through the library's own connection, whose cache the importer's commits keep: a few
                // rows there take a fraction of a millisecond, where the read connection, which every
                // commit leaves cold, has them wait behind the counts.
                return NamedRows::read(store, ids, base);
            },
            [this, ids = *namedIDs](const Outcome<std::optional<NamedRows>>& outcome) {
                loadingNamed = false;
                if (!outcome.ok()) return loadFailed(outcome.error());
                if (!outcome.value()) return;
                // Named again meanwhile, a row is read again by the refresh that named it.
                for (const std::int64_t id : ids) rowsNamed.ids.erase(id);
                patchRows(*outcome.value());
            });
    }
    auto work = [batch = importBatch, rowsText, counts = countsAsked, turns = refreshTurns, turn](ImportStore& store) {
        Snapshot snapshot;
        // One overtaken before its turn came reads nothing: its answer is dropped.
        if (turns->load() != turn) return snapshot;
        // Its reads go through the read connection: the importer's next commit never waits for the
        // library's connection behind them.
        const LibraryDatabase::ReadingThread reads(store.database());
        if (counts) {
            snapshot.counts = store.documents().counts();
            snapshot.batch = batch ? batch->progress(snapshot.counts) : snapshot.counts;
            snapshot.counted = true;
        }
        try {
            if (counts) snapshot.failures = store.documents().failures(maxFailures);
            snapshot.reading = store.documents().readingProgress();
            snapshot.pages = store.documents().queuePageTotals();
        } catch (...) {
            snapshot.error = std::current_exception();
        }
        if (rowsText) {
            try {
                snapshot.rows.emplace(Rows::load(store, *rowsText));
            } catch (...) {
                snapshot.rows.emplace(std::current_exception());
            }
        }
        return snapshot;
    };
    auto deliver = [this, generation, named = namedIDs.has_value(),
                    whole = rowsText.has_value()](const Outcome<Snapshot>& outcome) {
        // Only the newest refresh is answered; it stands for the ones it overtook, and it read the
        // rows when any of them asked for them. Rows it only named stay named until their own
        // read is answered: a refresh answered first, or one asked meanwhile, must not drop them.
        refreshing = false;
        rowsAsked = false;
        countsAsked = false;
        if (whole) rowsNamed = {};
        const bool flagged = std::exchange(flaggedAsked, false);
        if (!outcome.ok()) return loadFailed(outcome.error());
        deliverRefresh(outcome.value(), named, flagged, generation);
    };
    // Without rows to read, the counts wait for no work of the library's lane, and none waits for them.
    if (rowsText)
        AppTasks::shared().library(refreshOwner, std::move(work), std::move(deliver));
    else
        AppTasks::shared().libraryRead(refreshOwner, std::move(work), std::move(deliver));
}

void ImportQueueModel::deliverRefresh(const Snapshot& snapshot, bool named, bool flags, std::uint64_t generation) {
    const ImportCounts& fresh = snapshot.counts;
    // A status moves only with a commit to a document's row, which names it: counts that moved
    // alone ask for no read of the whole list.
    if (!snapshot.rows && !named && rowList->empty()) reloadRows();
    if (flags && !flaggedDelay->isActive()) flaggedDelay->start();
    bool changed = false;
    if (snapshot.counted) {
        changed = batchNow != snapshot.batch || countsNow != fresh;
        batchNow = snapshot.batch;
        countsNow = fresh;
    }
    if (!snapshot.error) {
        changed = changed || (snapshot.counted && failureList != snapshot.failures) || readingNow != snapshot.reading ||
                  pagesNow != snapshot.pages;
        if (snapshot.counted) failureList = snapshot.failures;
        readingNow = snapshot.reading;
        pagesNow = snapshot.pages;
    }
    if (changed) emit countsChanged();
    if (snapshot.error) loadFailed(snapshot.error);
    // Rows read with the counts stand unless a load asked for later (a new search) is on its way.
    if (snapshot.rows && generation == rowLoads) deliverRows(*snapshot.rows, generation, !queryText.isEmpty());
}

void ImportQueueModel::showMessage(const std::optional<QString>& text, bool isError) {
    messageClear->stop();
    const bool error = text && isError;
    const bool changed = messageText != text || messageError != error;
    messageText = text;
    messageError = error;
    if (text && !isError) messageClear->start();
    if (changed) emit messageChanged();
}

void ImportQueueModel::showSummary(const QString& text) {
    showMessage(text);
    messageClear->stop();
}

void ImportQueueModel::showError(const std::exception_ptr& error, const QString& fallback) {
    showMessage(QString::fromStdString(PlainError::report(error, fallback.toStdString())), true);
}

// What failed, then the error's own reason where it has one: what is missing and what to do.
void ImportQueueModel::showSamplesFailure(const std::exception_ptr& error) {
    const std::string failed = "Couldn't add the samples.";
    const std::string reason = PlainError::report(error, failed);
    showMessage(QString::fromStdString(reason == failed ? failed : failed + " " + reason), true);
}

void ImportQueueModel::loadFailed(const std::exception_ptr& error) {
    setState(load, LibraryLoad::failed);
    showError(error, unreadableLibrary);
}

QString ImportQueueModel::summaryText(const IntakeSummary& s) {
    QStringList parts;
    if (s.queued >= 1 ||
        (s.alreadyInLibrary == 0 && s.tooLarge == 0 && s.notPDF == 0 && s.unreadable == 0 && s.refusals.empty()))
        parts << counted("Added ^[%lld document](inflect: true).", s.queued);
    if (s.alreadyInLibrary > 0) parts << QStringLiteral("%1 already in the library.").arg(s.alreadyInLibrary);
    if (s.tooLarge > 0) parts << QStringLiteral("Skipped %1 larger than 200 MB.").arg(s.tooLarge);
    if (const auto others = s.notPDF - s.otherPictures; others > 0)
        parts << (others == 1 ? QStringLiteral("Skipped 1 that isn't a PDF, image or email.")
                              : QStringLiteral("Skipped %1 that aren't a PDF, image or email.").arg(others));
    if (s.otherPictures > 0)
        parts << (s.otherPictures == 1
                      ? QStringLiteral("Skipped 1 GIF, BMP or WebP picture: only JPEG, PNG, HEIC and TIFF pictures are "
                                       "added. Save it as one of those and add it again.")
                      : QStringLiteral("Skipped %1 GIF, BMP or WebP pictures: only JPEG, PNG, HEIC and TIFF pictures "
                                       "are added. Save them as one of those and add them again.")
                            .arg(s.otherPictures));
    if (s.bankFiles > 0)
        parts << QStringLiteral("A CSV bank file goes in through Import CSV\u2026 on Accounting's Transactions page.");
    for (const std::string& sentence : unreadableSentences(s)) parts << QString::fromStdString(sentence);
    for (const std::string& refusal : s.refusals) parts << QString::fromStdString(refusal);
    return parts.join(QLatin1Char(' '));
}

void ImportQueueModel::add(const QList<QUrl>& urls, const QString& origin, std::function<void()> done) {
    if (urls.isEmpty()) {
        if (done) done();
        return;
    }
    pending.emplace_back(urls, origin);
    if (done) addWaiters.push_back(std::move(done));
    if (addingFlag) return;
    startAdding();
}

void ImportQueueModel::startAdding() {
    setState(addingFlag, true);
    showMessage(std::nullopt);
    total = {};
    drainPending();
}

void ImportQueueModel::drainPending() {
    if (pending.empty()) {
        setState(addingFlag, false);
        QString text = summaryText(total);
        // The window's models banner says that documents wait for the models, and why.
        if (modelsReady() && pausedFlag) text += QStringLiteral(" Reading is paused.");
        showSummary(text);
        startReading();
        refresh(false);
        for (auto& waiter : std::exchange(addWaiters, {})) waiter();
        return;
    }
    auto [urls, origin] = std::move(pending.front());
    pending.pop_front();
    auto [files, unopened] = localFiles(urls);
    auto* owner = new QObject(this);
    ++inFlight;
    // Hashing and sealing run on the compute pool; the library lane only adds the rows.
    AppTasks::shared().computeThenLibrary(
        owner,
        [files = std::move(files)](const ImportStore& store) {
            return ImportPreparation::prepareAndSeal(files, store);
        },
        [origin = origin.toStdString()](ImportStore& store, const ImportPreparation::Sealed& sealed) {
            return ImportPreparation::addSealed(sealed, store, origin);
        },
        [this, owner, unopened](const Outcome<IntakeSummary>& outcome) {
            --inFlight;
            owner->deleteLater();
            if (outcome.ok()) total += outcome.value();
            total.unreadable += unopened;
            drainPending();
        });
}

void ImportQueueModel::setPaused(bool on) {
    LibraryReading::setPaused(on);
    setState(pausedFlag, on);
}

void ImportQueueModel::startReading() {
    if (libraryReading) libraryReading->start();
}

void ImportQueueModel::pause(std::function<void()> done) {
    setPaused(true);
    setState(pausingFlag, true);
    auto* owner = new QObject(this);
    // The importer's wait blocks until the pages being read are given back.
    AppTasks::shared().longJob(
        owner,
        [reading = libraryReading](const LongJob&) {
            if (reading) reading->stopAndWait();
        },
        [this, owner, done = std::move(done)](const Outcome<Done>&) {
            owner->deleteLater();
            setState(pausingFlag, false);
            refresh(false);
            if (done) done();
        });
}

void ImportQueueModel::resume() {
    setPaused(false);
    startReading();
    refresh(false);
}

void ImportQueueModel::stop(std::function<void()> done) {
    setState(cancellingFlag, true);
    pause([this, done = std::move(done)] {
        struct Removal {
            std::int64_t removed = 0;
            std::exception_ptr error;
        };
        run(
            [](ImportStore& store) {
                Removal removal;
                try {
                    for (std::int64_t id : store.documents().queuedNeverSavedIDs()) {
                        store.duplicates().deleteDocument(id);
                        ++removal.removed;
                    }
                } catch (...) {
                    removal.error = std::current_exception();
                }
                return removal;
            },
            [this, done](const Outcome<Removal>& outcome) {
                const Removal removal = outcome.ok() ? outcome.value() : Removal{0, outcome.error()};
                if (!removal.error)
                    showMessage(
                        removal.removed == 1
                            ? QStringLiteral("Removed 1 file that wasn't read yet.")
                            : counted("Removed ^[%lld file](inflect: true) that weren't read yet.", removal.removed));
                else
                    showMessage(counted("Removed ^[%lld file](inflect: true), then stopped. ", removal.removed) +
                                    QString::fromStdString(PlainError::report(removal.error, "Try again.")),
                                true);
                setPaused(false);
                startReading();
                refresh(false);
                setState(cancellingFlag, false);
                if (done) done();
            });
    });
}

void ImportQueueModel::retryFailed(std::function<void()> done) {
    run([](ImportStore& store) { return store.documents().retryFailed(); },
        [this, done = std::move(done)](const Outcome<std::int64_t>& outcome) {
            if (outcome.ok())
                showMessage(counted("Trying ^[%lld failed file](inflect: true) again.", outcome.value()));
            else
                showError(outcome.error(), QStringLiteral("Couldn't try the failed files again."));
            startReading();
            refresh(false);
            if (done) done();
        });
}

void ImportQueueModel::removeFailed(std::int64_t id, const QString& name, std::function<void()> done) {
    run([id](ImportStore& store) { store.documents().removeFailed(id); },
        [this, name, done = std::move(done)](const Outcome<Done>& outcome) {
            // The store's refusal reads as this line, whatever the store called it.
            if (outcome.ok())
                showMessage(QStringLiteral("Removed %1. You can add it again any time.").arg(name));
            else
                showMessage(QStringLiteral("Couldn't remove %1.").arg(name), true);
            refresh(false);
            if (done) done();
        });
}

void ImportQueueModel::dismissFlags(std::int64_t id, std::function<void()> done) {
    run(
        [id](ImportStore& store) {
            store.edits().dismissChecks(id);
            store.edits().dismissNotes(id);
        },
        [this, done = std::move(done)](const Outcome<Done>& outcome) {
            if (outcome.ok())
                refresh(true);
            else
                showError(outcome.error(), tryAgain);
            if (done) done();
        });
}

void ImportQueueModel::readAgain(std::int64_t id, std::function<void()> done) {
    run([id](ImportStore& store) { store.edits().readAgain(id); },
        [this, done = std::move(done)](const Outcome<Done>& outcome) {
            if (outcome.ok()) {
                refresh(true);
                startReading();
            } else {
                showMessage(tryAgain, true); // also for the store's refusal while the document is read
            }
            if (done) done();
        });
}

void ImportQueueModel::addSampleDocuments(std::function<void()> done) {
    if (addingFlag) {
        if (done) done();
        return;
    }
    setState(addingFlag, true);
    run([](ImportStore& store) { return SampleLibrary::add(store, SampleLibrary::Form::plain); },
        [this, done = std::move(done)](const Outcome<std::int64_t>& outcome) {
            if (outcome.ok())
                showMessage(QStringLiteral("Added %1 sample documents.").arg(outcome.value()) +
                            QStringLiteral(" Delete them like any other document."));
            else
                showSamplesFailure(outcome.error());
            startReading();
            refresh(true);
            setState(addingFlag, false);
            // Files handed over while the samples were written waited for this.
            if (!pending.empty()) startAdding();
            if (done) done();
        });
}

// On the read lane: the walk over the saved documents it takes would otherwise hold the library's
// connection, and a commit's refresh and the importer's next write behind it, after every commit.
// Only the newest request is answered.
void ImportQueueModel::reloadFlagged() {
    loadingFlagged = true;
    const std::uint64_t turn = ++*flaggedTurns;
    AppTasks::shared().libraryRead(
        flaggedOwner,
        [turns = flaggedTurns, turn](ImportStore& store) {
            // One overtaken before its turn came reads nothing: its answer is dropped.
            if (turns->load() != turn) return std::vector<FlaggedDocument>();
            return store.flagged().flaggedDocuments(maxFlagged + 1);
        },
        [this](const Outcome<std::vector<FlaggedDocument>>& outcome) {
            loadingFlagged = false;
            if (!outcome.ok()) return showError(outcome.error(), unreadableLibrary);
            auto fresh = outcome.value();
            const bool more = fresh.size() > static_cast<std::size_t>(maxFlagged);
            if (more) fresh.resize(maxFlagged);
            if (fresh == flaggedList && more == moreFlagged) return;
            flaggedList = std::move(fresh);
            moreFlagged = more;
            emit countsChanged();
        });
}

void ImportQueueModel::deleteDocuments(const std::set<std::int64_t>& ids, std::function<void()> done) {
    struct Deletion {
        std::int64_t deleted = 0;
        std::vector<QString> failures;
    };
    run(
        [ids](ImportStore& store) {
            Deletion deletion;
            for (std::int64_t id : ids) { // ascending: a set is ordered
                try {
                    store.duplicates().deleteDocument(id);
                    ++deletion.deleted;
                } catch (...) {
                    deletion.failures.push_back(userMessage(std::current_exception()));
                }
            }
            return deletion;
        },
        [this, done = std::move(done)](const Outcome<Deletion>& outcome) {
            const Deletion deletion = outcome.ok() ? outcome.value() : Deletion{0, {userMessage(outcome.error())}};
            QString text = counted("Deleted ^[%lld document](inflect: true).", deletion.deleted);
            if (!deletion.failures.empty())
                text += QLatin1Char(' ') +
                        counted("^[%lld document](inflect: true) couldn't be deleted: ",
                                static_cast<std::int64_t>(deletion.failures.size())) +
                        afterColon(deletion.failures.front());
            showMessage(text, !deletion.failures.empty());
            refresh(true);
            if (done) done();
        });
}

// A load or a search by meaning still on its way belongs to the rows shown before: it is called
// off, whichever lane turn brings the new rows.
std::uint64_t ImportQueueModel::beginRowLoad() {
    AppTasks::shared().drop(rowsOwner);
    loadingRows = false;
    readingWhole = false;
    namedWhileSearching.reset();
    meaningDelay->stop();
    meaningDelay->disconnect(this);
    setState(searchingMeaning, false);
    setState(wordsOnly, false);
    return ++rowLoads;
}

void ImportQueueModel::searchRows() {
    // The whole list held is as the store has it once no read of every row is on its way or asked
    // for: the commits' rows keep it so.
    if (load != LibraryLoad::loaded || rowsAsked || readingWhole || rowsNamed.all) return reloadRows();
    const std::uint64_t generation = beginRowLoad();
    const std::string text = queryText.toStdString();
    if (text.empty()) return takeRows(wholeLibrary, wholeLibrary, nullptr);
    loadingRows = true;
    // A search overtaken before its turn came reads nothing: its answer is dropped.
    const std::uint64_t turn = ++*rowTurns;
    // Only the search's hits are read, on the read connection, so that neither the importer's
    // writes nor a commit's rows wait for them. Rows commits change meanwhile are put among the
    // matches as they arrive.
    namedWhileSearching.emplace();
    AppTasks::shared().libraryRead(
        rowsOwner,
        [text, whole = wholeLibrary, turns = rowTurns, turn](ImportStore& store) {
            if (turns->load() != turn) return Rows{};
            return Rows::search(store, text, whole);
        },
        [this, generation](const Outcome<Rows>& outcome) {
            loadingRows = false;
            if (outcome.ok()) return matchesFound(outcome.value(), generation);
            namedWhileSearching.reset();
            deliverRows(outcome, generation, true);
        });
}

void ImportQueueModel::reloadRows() {
    const std::uint64_t generation = beginRowLoad();
    const std::string text = queryText.toStdString();
    loadingRows = true;
    const std::uint64_t turn = ++*rowTurns;
    readingWhole = true;
    // Each load takes a new ticket of rowsOwner, so an answer of an older load never arrives. It reads
    // through the read connection, after the lane's work before it, and holds no write back.
    AppTasks::shared().library(
        rowsOwner,
        [text, turns = rowTurns, turn](ImportStore& store) {
            if (turns->load() != turn) return Rows{};
            const LibraryDatabase::ReadingThread reads(store.database());
            return Rows::load(store, text);
        },
        [this, generation, searched = !text.empty()](const Outcome<Rows>& outcome) {
            loadingRows = false;
            readingWhole = false;
            deliverRows(outcome, generation, searched);
        });
}

// The matches read among the rows held. Rows that commits changed meanwhile are put among them in
// the form the whole list holds now; their hits are then brought up to the full-text index, which
// may have changed with them after the search was read.
void ImportQueueModel::matchesFound(const Rows& rows, std::uint64_t generation) {
    if (!rows.matches) return; // overtaken: a newer load's ticket answers instead
    std::shared_ptr<const LibraryMatches> matches = rows.matches;
    const std::set<std::int64_t> changed = std::move(*namedWhileSearching);
    namedWhileSearching.reset();
    if (!changed.empty()) {
        const RowIDs ids(changed);
        std::vector<LibraryRowList::Row> now;
        wholeLibrary->each([&](const LibraryRowList::Row& row, std::int64_t id, std::size_t) {
            if (ids.contains(id)) now.push_back(row);
        });
        auto patch = matches->patched(changed, now);
        // Only every row can tell the loose matches of several words: they are searched again.
        if (!patch) return searchRows();
        matches = std::make_shared<const LibraryMatches>(std::move(patch->matches));
        rowsNamed.add(ChangedDocuments{changed});
    }
    takeRows(matches->rows, wholeLibrary, matches);
    if (!changed.empty()) refresh(false, false);
    searchByMeaning(generation);
}

// The rows of a search by words come first; those by its meaning follow.
void ImportQueueModel::deliverRows(const Outcome<Rows>& outcome, std::uint64_t generation, bool searched) {
    if (outcome.ok())
        takeRows(outcome.value().matched, outcome.value().whole, outcome.value().matches);
    else
        loadFailed(outcome.error());
    if (searched) searchByMeaning(generation);
}

// The whole list before, the matches and the rows shown may each hold every row: letting them go
// touches each of those, which at 100,000 rows costs the GUI thread milliseconds before it can
// paint, so they go on the compute pool once the views have taken the new lists. Should the pool
// refuse, they go here.
auto ImportQueueModel::lettingGoLater() const {
    std::vector<std::shared_ptr<const void>> held{wholeLibrary, searchMatches, matched, rowList};
    return qScopeGuard([held = std::move(held)]() mutable {
        AppTasks::shared().tryCompute([held = std::move(held)]() mutable { held.clear(); });
    });
}

void ImportQueueModel::takeRows(RowList m, RowList whole, std::shared_ptr<const LibraryMatches> searched) {
    const auto letGo = lettingGoLater();
    matched = std::move(m);
    wholeLibrary = std::move(whole);
    searchMatches = std::move(searched);
    setState(load, LibraryLoad::loaded);
    applyFilters();
}

void ImportQueueModel::Tally::count(const LibraryRow& row, std::int64_t by) {
    if (row.duplicateOf) duplicates += by;
    if (undatedSaved(row)) undated += by;
    if (!row.type) return;
    const auto kind = kinds.try_emplace(*row.type).first;
    kind->second += by;
    if (kind->second == 0) kinds.erase(kind);
}

bool ImportQueueModel::unfiltered() const {
    return !duplicatesOnlyFlag && !missingDateOnlyFlag && !statusFilter && !kindFilter &&
           emailFilter == EmailFilter::all;
}

// The menus' counts, and the kinds the list holds; told only when one changed.
void ImportQueueModel::showCounts(std::int64_t duplicateRows, std::int64_t undated,
                                  const std::map<std::string, std::int64_t>& kindRows, std::int64_t hidden) {
    std::vector<std::string> kinds;
    kinds.reserve(kindRows.size());
    for (const auto& [kind, rowsOfKind] : kindRows) kinds.push_back(kind);
    bool changed = false;
    const auto assign = [&changed](auto& field, auto value) {
        if (field == value) return;
        field = std::move(value);
        changed = true;
    };
    assign(duplicates, duplicateRows);
    assign(missingDates, undated);
    assign(kindList, std::move(kinds));
    assign(hiddenEmails, hidden);
    if (changed) emit stateChanged();
}

// The named rows take their new form in the list loaded before, in the place of the old one while
// their place in the stored order holds, else where that order puts them; the other rows are the
// same objects as before. With a search typed, the matches take the form the lane made of them when
// it tested the rows against the matches held now. Otherwise the matches hear of the rows later: a
// search on its way puts them in as it arrives, matches held test them again, and matches that only
// every row can tell, or that none are held for, are searched again among the rows held. With
// nothing filtered, the menus' counts follow the named rows alone, and the rows shown are the
// stored order's or take the named ones where the sort puts them.
void ImportQueueModel::patchRows(const NamedRows& named) {
    if (load != LibraryLoad::loaded) return;
    const bool tested = named.searched && named.base.lock() == searchMatches;
    const bool amongMatches = tested && named.matches;
    if (namedWhileSearching) namedWhileSearching->insert(named.ids.begin(), named.ids.end());
    // The list shows every row while a search's matches are on their way.
    const bool wholeShown = matched == wholeLibrary;
    const auto before = [](const LibraryRowList::Row& a, const LibraryRowList::Row& b) {
        return sortsBefore(LibrarySort::date, *a, *b);
    };
    const bool counted = tallied == wholeLibrary && matched == wholeLibrary;
    const bool duplicatesKept = duplicatesCounted == wholeLibrary;
    const auto account = [&](const LibraryRow& row, std::int64_t by) {
        if (counted) tally.count(row, by);
        if (duplicatesKept && row.duplicateOf) wholeDuplicates += by;
    };
    bool differs = false;
    const auto letGo = lettingGoLater();
    const RowIDs namedIDs(named.ids);
    std::map<std::int64_t, LibraryRowList::Row> fresh;
    for (const LibraryRowList::Row& row : named.rows) fresh.emplace(row->id, row);
    std::vector<LibraryRowList::Row> placed; // the named rows in their new form
    placed.reserve(fresh.size());
    // Only the chunks of the list that hold a named row are copied.
    LibraryRowList::Edit rows(*wholeLibrary);
    std::vector<std::size_t> at;
    wholeLibrary->each([&](const LibraryRowList::Row&, std::int64_t id, std::size_t index) {
        if (namedIDs.contains(id)) at.push_back(index);
    });
    std::vector<std::size_t> gone;
    for (const std::size_t index : at) {
        const LibraryRowList::Row& row = wholeLibrary->row(index);
        account(*row, -1);
        const auto found = fresh.find(row->id);
        if (found == fresh.end() || before(row, found->second) || before(found->second, row)) {
            differs = true; // deleted, or placed below
            gone.push_back(index);
            continue;
        }
        differs = differs || !(*row == *found->second);
        account(*found->second, 1);
        rows.replace(index, found->second);
        placed.push_back(found->second);
        fresh.erase(found);
    }
    for (auto index = gone.rbegin(); index != gone.rend(); ++index) rows.erase(*index);
    for (auto& [id, row] : fresh) {
        differs = true;
        account(*row, 1);
        // After the rows it sorts alike with, found by halves.
        std::size_t low = 0;
        std::size_t high = rows.size();
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            if (before(row, rows.row(middle)))
                high = middle;
            else
                low = middle + 1;
        }
        rows.insert(low, row);
        placed.push_back(row);
    }
    wholeLibrary = std::make_shared<const LibraryRowList>(std::move(rows).done());
    duplicatesCounted = duplicatesKept ? wholeLibrary : nullptr;
    // Matches made for another search than the one typed stay as they were until its own come.
    if (queryText.isEmpty() || (wholeShown && !amongMatches)) {
        matched = wholeLibrary;
        // A search whose matches never came (its read failed) is tried again.
        if (!queryText.isEmpty() && !loadingRows) searchRows();
    } else if (amongMatches) {
        const bool counting = matchTallied == matched && !named.reordered;
        searchMatches = named.matches;
        matched = searchMatches->rows;
        if (counting && unfiltered() && duplicatesCounted == wholeLibrary) return placeMatches(named);
    } else if (!namedWhileSearching && searchMatches && !tested) {
        rowsNamed.add(ChangedDocuments{named.ids});
        refresh(false, false);
    } else if (!namedWhileSearching) {
        searchRows();
    }
    if (!counted || matched != wholeLibrary || !unfiltered()) {
        tallied.reset();
        return applyFilters();
    }
    tallied = wholeLibrary;
    // The rows shown stay when the named ones read as before, as a walk would have found.
    if (!differs) return;
    RowList shown = wholeLibrary;
    if (sortOrder != LibrarySort::date || reversedFlag) {
        auto sorted = resorted(
            [&namedIDs](const LibraryRowList::Row&, std::int64_t id) { return namedIDs.contains(id); }, placed);
        if (!sorted) return applyFilters();
        shown = std::make_shared<const LibraryRowList>(std::move(*sorted));
    }
    showCounts(tally.duplicates, tally.undated, tally.kinds, 0);
    rowList = std::move(shown);
    emit rowsChanged();
}

// With nothing filtered, the matches that left a search go from the rows shown and those that came
// go where the sort puts them, and the menus' counts follow them, as a filter over every match
// would have it.
void ImportQueueModel::placeMatches(const NamedRows& named) {
    matchTallied = matched;
    if (named.left.empty() && named.came.empty())
        return showCounts(wholeDuplicates, matchTally.undated, matchTally.kinds, 0);
    for (const LibraryRow* row : named.left) matchTally.count(*row, -1);
    for (const LibraryRowList::Row& row : named.came) matchTally.count(*row, 1);
    // Told by their objects, which need no read of each row shown.
    std::vector<const LibraryRow*> left = named.left;
    std::sort(left.begin(), left.end());
    auto shown = resorted([&left](const LibraryRowList::Row& row,
                                  std::int64_t) { return std::binary_search(left.begin(), left.end(), row.get()); },
                          named.came);
    if (!shown) return applyFilters();
    showCounts(wholeDuplicates, matchTally.undated, matchTally.kinds, 0);
    rowList = std::make_shared<const LibraryRowList>(std::move(*shown));
    emit rowsChanged();
}

// The rows shown, every row in the sort's order, with those that leave out and the placed ones put
// where the sort puts them, so that the list is not sorted again. A sort keeps rows it finds equal
// in the order they come, which a search here does not know: a placed row equal to another by the
// sort gets none, and the list is sorted whole.
std::optional<LibraryRowList>
ImportQueueModel::resorted(const std::function<bool(const LibraryRowList::Row&, std::int64_t)>& leaves,
                           const std::vector<LibraryRowList::Row>& placed) const {
    using Row = LibraryRowList::Row;
    const auto before = [sort = sortOrder](const Row& a, const Row& b) { return sortsBefore(sort, *a, *b); };
    // Only the chunks of the rows shown that change are copied.
    LibraryRowList::Edit shown(*rowList);
    std::vector<std::size_t> leaving;
    rowList->each([&](const Row& row, std::int64_t id, std::size_t at) {
        if (leaves(row, id)) leaving.push_back(at);
    });
    for (auto at = leaving.rbegin(); at != leaving.rend(); ++at) shown.erase(*at);
    for (const Row& row : placed) {
        const std::size_t total = shown.size();
        // Shown reversed: read backwards, the rows are in the sort's order.
        const auto sorted = [&](std::size_t k) -> const Row& { return shown.row(reversedFlag ? total - 1 - k : k); };
        std::size_t low = 0;
        std::size_t high = total;
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            if (before(sorted(middle), row))
                low = middle + 1;
            else
                high = middle;
        }
        if (low != total && !before(row, sorted(low))) return std::nullopt;
        shown.insert(reversedFlag ? total - low : low, row);
    }
    return std::move(shown).done();
}

void ImportQueueModel::searchByMeaning(std::uint64_t generation) {
    setState(searchingMeaning, true);
    connect(meaningDelay, &QTimer::timeout, this, [this, generation] {
        meaningDelay->disconnect(this);
        if (generation != rowLoads) return;
        if (!meaningSearch) return setState(searchingMeaning, false); // the word matches are the answer
        loadingRows = true;
        AppTasks::shared().library(
            rowsOwner,
            [search = meaningSearch, text = queryText.toStdString()](ImportStore& store) {
                return search(store, text);
            },
            [this, generation](const Outcome<std::vector<LibraryRow>>& outcome) {
                loadingRows = false;
                if (generation != rowLoads) return;
                setState(searchingMeaning, false);
                if (!outcome.ok()) return setState(wordsOnly, true);
                // Rows found by meaning can't be told by a commit's rows alone: the next commit reads them again.
                searchMatches.reset();
                matched = std::make_shared<const LibraryRowList>(outcome.value());
                applyFilters();
            });
    });
    meaningDelay->start();
}

void ImportQueueModel::applyFilters() {
    using Row = LibraryRowList::Row;
    const bool whole = matched == wholeLibrary;
    // One walk over the rows does all of it, each row read once: with 100,000 rows each further walk
    // costs milliseconds.
    std::int64_t duplicateRows = 0;
    // The whole library's duplicates, counted once a list, then kept by the commits' rows.
    if (!whole && duplicatesCounted != wholeLibrary) {
        wholeDuplicates = static_cast<std::int64_t>(std::count_if(wholeLibrary->begin(), wholeLibrary->end(),
                                                                  [](const LibraryRow& r) { return r.duplicateOf; }));
        duplicatesCounted = wholeLibrary;
    }
    if (!whole) duplicateRows = wholeDuplicates;
    std::map<std::string, std::int64_t> kindRows;
    std::int64_t undated = 0;
    std::int64_t hidden = 0;
    const auto before = [sort = sortOrder](const Row* a, const Row* b) { return sortsBefore(sort, **a, **b); };
    // The store lists the rows by date already: a list in order is not sorted again.
    bool inOrder = true;
    // The rows are filtered and sorted as pointers; only a list that changed is made anew.
    std::vector<const Row*> filtered;
    filtered.reserve(matched->size());
    std::map<std::string, std::int64_t>::iterator lastKind = kindRows.end();
    matched->each([&](const Row& row, std::int64_t, std::size_t) {
        const LibraryRow& r = *row;
        // Rows of a kind tend to come together: the map is asked only when the kind changes.
        if (r.type) {
            if (lastKind == kindRows.end() || lastKind->first != *r.type)
                lastKind = kindRows.try_emplace(*r.type).first;
            ++lastKind->second;
        }
        if (whole && r.duplicateOf) ++duplicateRows;
        if (undatedSaved(r)) ++undated;
        if (duplicatesOnlyFlag && !r.duplicateOf) return;
        if (missingDateOnlyFlag && !undatedSaved(r)) return;
        if (statusFilter && r.status != *statusFilter) return;
        if (kindFilter && r.type != kindFilter) return;
        if (!matches(emailFilter, r)) {
            ++hidden;
            return;
        }
        if (inOrder && !filtered.empty() && before(&row, filtered.back())) inOrder = false;
        filtered.push_back(&row);
    });
    // Only duplicates, with none left: the filter goes, and the rows are filtered without it.
    if (duplicateRows == 0 && duplicatesOnlyFlag) {
        duplicatesOnlyFlag = false;
        return applyFilters();
    }
    if (whole) {
        tally = {duplicateRows, undated, kindRows};
        tallied = wholeLibrary;
        wholeDuplicates = duplicateRows;
        duplicatesCounted = wholeLibrary;
        matchTallied.reset();
    } else {
        tallied.reset();
        matchTally = {0, undated, kindRows};
        matchTallied = matched;
    }
    if (kindFilter) kindRows.try_emplace(*kindFilter);
    showCounts(duplicateRows, undated, kindRows, hidden);
    if (!inOrder) std::stable_sort(filtered.begin(), filtered.end(), before);
    if (reversedFlag) std::reverse(filtered.begin(), filtered.end());
    // A row that is the same object is the same row.
    const auto same = [](const Row* a, const Row& b) { return *a == b || **a == *b; };
    const auto alike = [&filtered](const LibraryRowList& rows, const auto& equal) {
        if (filtered.size() != rows.size()) return false;
        auto at = rows.begin();
        for (const Row* row : filtered)
            if (!equal(row, (at++).shared())) return false;
        return true;
    };
    if (alike(*rowList, same)) return;
    // Every row matched, in the order loaded, is shown as loaded, without a copy.
    const bool asLoaded = alike(*matched, [](const Row* a, const Row& b) { return a == &b; });
    if (asLoaded) {
        rowList = matched;
        return emit rowsChanged();
    }
    std::vector<Row> ordered;
    ordered.reserve(filtered.size());
    for (const Row* r : filtered) ordered.push_back(*r);
    rowList = std::make_shared<const LibraryRowList>(std::move(ordered));
    emit rowsChanged();
}

void ImportQueueModel::resetFilters() {
    duplicatesOnlyFlag = false;
    missingDateOnlyFlag = false;
    statusFilter.reset();
    kindFilter.reset();
    if (emailFilter != EmailFilter::all) {
        emailFilter = EmailFilter::all;
        AppSettings::shared().setValue(emailsKey, QString::fromStdString(std::string(rawValue(emailFilter))));
    }
    emit stateChanged();
    setQuery(QString());
}

void ImportQueueModel::setQuery(const QString& text) {
    if (queryText != text) {
        queryText = text;
        emit stateChanged();
    }
    searchRows();
}

void ImportQueueModel::setDuplicatesOnly(bool on) {
    if (duplicatesOnlyFlag == on) return;
    duplicatesOnlyFlag = on;
    emit stateChanged();
    applyFilters();
}

void ImportQueueModel::setMissingDateOnly(bool on) {
    if (missingDateOnlyFlag == on) return;
    missingDateOnlyFlag = on;
    emit stateChanged();
    applyFilters();
}

void ImportQueueModel::setStatus(std::optional<ImportStatus> s) {
    if (statusFilter == s) return;
    statusFilter = s;
    emit stateChanged();
    applyFilters();
}

void ImportQueueModel::setKind(std::optional<std::string> k) {
    if (kindFilter == k) return;
    kindFilter = std::move(k);
    emit stateChanged();
    applyFilters();
}

void ImportQueueModel::setEmails(EmailFilter filter) {
    if (emailFilter == filter) return;
    emailFilter = filter;
    AppSettings::shared().setValue(emailsKey, QString::fromStdString(std::string(rawValue(filter))));
    emit stateChanged();
    applyFilters();
}

void ImportQueueModel::setSort(LibrarySort s) {
    sortOrder = s;
    AppSettings::shared().setValue(sortKey, QString::fromStdString(std::string(rawValue(s))));
    emit stateChanged();
    applyFilters();
}

void ImportQueueModel::setReversed(bool on) {
    reversedFlag = on;
    AppSettings::shared().setValue(reversedKey, on);
    emit stateChanged();
    applyFilters();
}

} // namespace qor

#include "moc_ImportQueueModel.cpp"
