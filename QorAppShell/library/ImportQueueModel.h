#pragma once

// The import queue and library list of one opened library, as the library window's pages read
// it: the counts, the current batch, the failures, the documents being read, the one-line import
// message, the pause of reading, and the rows with their search, filters and sort. Lives on the
// GUI thread; every store read and write runs on the library's worker of AppTasks, and an answer
// that a newer request has overtaken is dropped. It refreshes whenever the library's commits
// change the documents, their cards or their pages: the rows of the documents a commit names are
// read again alone, and the list made from the one before; with a search typed, they are tested
// against it and put among the matches held.

#include "library/LibraryRowList.h"

#include <books/FlaggedDocument.h>
#include <intake/ImportIntake.h>
#include <store/ImportStore.h>
#include <store/core/StoreChange.h>
#include <store/documents/LibraryRow.h>
#include <store/documents/ReadingProgress.h>
#include <store/documents/DocumentStore.h>

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace qor {

class ImportBatch;
class LibraryReading;
struct LibraryMatches;
template <class T>
class Outcome;

class ImportQueueModel : public QObject {
    Q_OBJECT
public:
    enum class LibraryLoad { loading, failed, loaded };
    enum class ReadingState { paused, waitingForModels, running };
    // The rows matching a text by meaning: the word matches followed by further documents. Runs
    // off the GUI thread; throws when the search fails.
    using MeaningSearch = std::function<std::vector<LibraryRow>(ImportStore&, const std::string& query)>;
    // Rows as loaded or as listed; shared, so that a reload copies none of them.
    using RowList = std::shared_ptr<const LibraryRowList>;

    static constexpr std::chrono::milliseconds messageDelay{8000};
    static constexpr int maxFailures = 200;
    static constexpr int maxFlagged = 50;
    static inline const QString unreadableLibrary =
        QStringLiteral("Quorrel can't read the library right now. Try again.");

    ImportQueueModel(std::shared_ptr<ImportStore> store, std::shared_ptr<ImportBatch> batch,
                     std::shared_ptr<LibraryReading> reading, QObject* parent = nullptr);
    ~ImportQueueModel() override;

    // The model of the library window shown now, for the code outside it; none while locked.
    static ImportQueueModel* current();

    // A failure row's sentence and whether the row offers Read Again, by the kind of failure stored
    // with the document, as the document's page has them: a file that fails alike on every try is
    // told what happened and what helps, and is not offered a reading that can't help.
    static QString failureText(const ImportFailure& failure);
    static bool readingAgainCanHelp(const ImportFailure& failure);

    const std::shared_ptr<ImportStore>& store() const { return libraryStore; }
    const ImportCounts& counts() const { return countsNow; }
    const ImportCounts& batch() const { return batchNow; }
    const std::vector<ImportFailure>& failures() const { return failureList; }
    const std::vector<ReadingProgress>& reading() const { return readingNow; }
    std::pair<std::int64_t, std::int64_t> batchPages() const { return pagesNow; }
    // Saved documents whose figure checks or page notes need a look, newest first.
    const std::vector<FlaggedDocument>& flagged() const { return flaggedList; }
    bool flaggedMore() const { return moreFlagged; }
    const std::optional<QString>& message() const { return messageText; }
    bool messageIsError() const { return messageError; }
    LibraryLoad libraryLoad() const { return load; }
    bool adding() const { return addingFlag; }
    bool paused() const { return pausedFlag; }
    bool pausing() const { return pausingFlag; }
    bool cancelling() const { return cancellingFlag; }
    ReadingState readingState() const;
    bool modelsReady() const;
    // Some refresh or store work is on its way.
    bool busy() const;

    // The list.
    const LibraryRowList& rows() const { return *rowList; }
    const RowList& listedRows() const { return rowList; }
    // Every row of the library as last loaded, whatever the search and filters.
    const LibraryRowList& wholeRows() const { return *wholeLibrary; }
    const QString& query() const { return queryText; }
    bool duplicatesOnly() const { return duplicatesOnlyFlag; }
    bool missingDateOnly() const { return missingDateOnlyFlag; }
    std::optional<ImportStatus> status() const { return statusFilter; }
    const std::optional<std::string>& kind() const { return kindFilter; }
    const std::vector<std::string>& kinds() const { return kindList; }
    EmailFilter emails() const { return emailFilter; }
    LibrarySort sort() const { return sortOrder; }
    bool reversed() const { return reversedFlag; }
    std::int64_t duplicateCount() const { return duplicates; }
    std::int64_t missingDateCount() const { return missingDates; }
    std::int64_t emailsHidden() const { return hiddenEmails; }
    bool searchingByMeaning() const { return searchingMeaning; }
    bool wordMatchesOnly() const { return wordsOnly; }
    MeaningSearch meaningSearch;

    // Re-reads the counts, failures and reading progress; reloads the rows when asked, when the
    // status counts moved or when none are loaded, and the flagged documents when asked. Without
    // countsToo, only the reading progress is read, unless a refresh it overtook asked for more.
    void refresh(bool reloadRows = false, bool countsToo = true);
    // A text clears after messageDelay unless it is an error; none clears the line.
    void showMessage(const std::optional<QString>& text, bool isError = false);
    // An intake's summary, however long, stays until the person dismisses it or the next intake starts.
    void showSummary(const QString& text);
    static QString summaryText(const IntakeSummary& summary);

    // Takes files and folders in; requests made meanwhile join the running intake and its one
    // summary. done runs when this request's intake has ended.
    void add(const QList<QUrl>& urls, const QString& origin, std::function<void()> done = {});
    void setPaused(bool paused);
    // Pauses and returns (through done) once the importer's run has ended.
    void pause(std::function<void()> done = {});
    void resume();
    // Pauses, removes the queued documents that were never read, and resumes.
    void stop(std::function<void()> done = {});
    void retryFailed(std::function<void()> done = {});
    void removeFailed(std::int64_t id, const QString& name, std::function<void()> done = {});
    void dismissFlags(std::int64_t id, std::function<void()> done = {});
    void readAgain(std::int64_t id, std::function<void()> done = {});
    // Adds the six finished sample documents; does nothing while files are being taken in.
    void addSampleDocuments(std::function<void()> done = {});
    void reloadFlagged();
    // Deletes the documents one by one, a failure not stopping the rest; the outcome is a message.
    void deleteDocuments(const std::set<std::int64_t>& ids, std::function<void()> done = {});
    void startReading();

    // Reads every row again, then searches them.
    void reloadRows();
    // Searches the rows held for the query, when they are as the store has them, else reloads them.
    void searchRows();
    void applyFilters();
    void showCounts(std::int64_t duplicateRows, std::int64_t undated,
                    const std::map<std::string, std::int64_t>& kindRows, std::int64_t hidden);
    void resetFilters();
    void setQuery(const QString& text);
    void setDuplicatesOnly(bool on);
    void setMissingDateOnly(bool on);
    void setStatus(std::optional<ImportStatus> status);
    void setKind(std::optional<std::string> kind);
    void setEmails(EmailFilter filter);
    void setSort(LibrarySort sort);
    void setReversed(bool reversed);

signals:
    void countsChanged();
    void rowsChanged();
    void messageChanged();
    void stateChanged();

private:
    struct Snapshot;
    struct Rows;
    struct NamedRows;
    // What the list's menus count over the whole library, kept with the whole list it was counted
    // on, so that a commit's rows move the counts without a walk over every row.
    struct Tally {
        std::int64_t duplicates = 0;
        std::int64_t undated = 0;
        std::map<std::string, std::int64_t> kinds;
        void count(const LibraryRow& row, std::int64_t by);
    };
    template <class Work, class Deliver>
    void run(Work work, Deliver deliver);
    void deliverRefresh(const Snapshot& snapshot, bool named, bool flags, std::uint64_t generation);
    std::uint64_t beginRowLoad();
    void deliverRows(const Outcome<Rows>& outcome, std::uint64_t generation, bool searched);
    void matchesFound(const Rows& rows, std::uint64_t generation);
    void patchRows(const NamedRows& named);
    void loadFailed(const std::exception_ptr& error);
    void showError(const std::exception_ptr& error, const QString& fallback);
    void showSamplesFailure(const std::exception_ptr& error);
    void takeRows(RowList matched, RowList whole, std::shared_ptr<const LibraryMatches> searched);
    auto lettingGoLater() const;
    // No filter takes rows out of the list.
    bool unfiltered() const;
    void placeMatches(const NamedRows& named);
    std::optional<LibraryRowList> resorted(const std::function<bool(const LibraryRowList::Row&, std::int64_t)>& leaves,
                                           const std::vector<LibraryRowList::Row>& placed) const;
    void searchByMeaning(std::uint64_t generation);
    void drainPending();
    void startAdding();
    template <class T>
    void setState(T& field, T value);

    std::shared_ptr<ImportStore> libraryStore;
    std::shared_ptr<ImportBatch> importBatch;
    std::shared_ptr<LibraryReading> libraryReading;
    QObject* refreshOwner;
    QObject* namedOwner;
    QObject* rowsOwner;
    QObject* flaggedOwner;
    QTimer* messageClear;
    QTimer* meaningDelay;
    QTimer* flaggedDelay;
    int inFlight = 0; // store work of the actions, each answered
    bool refreshing = false;
    bool loadingNamed = false;
    bool loadingRows = false;
    bool loadingFlagged = false;
    bool rowsAsked = false;
    bool countsAsked = false;
    bool flaggedAsked = false;
    ChangedDocuments rowsNamed; // rows commits changed that no read has answered yet
    std::shared_ptr<std::atomic<std::uint64_t>> refreshTurns = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<std::atomic<std::uint64_t>> flaggedTurns = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<std::atomic<std::uint64_t>> rowTurns = std::make_shared<std::atomic<std::uint64_t>>(0);
    bool readingWhole = false; // reloadRows' read of every row is on its way
    // While a search's matches are read among the rows held: the documents whose rows commits
    // changed in the whole list since.
    std::optional<std::set<std::int64_t>> namedWhileSearching;

    ImportCounts countsNow;
    ImportCounts batchNow;
    std::vector<ImportFailure> failureList;
    std::vector<ReadingProgress> readingNow;
    std::pair<std::int64_t, std::int64_t> pagesNow;
    std::vector<FlaggedDocument> flaggedList;
    bool moreFlagged = false;
    std::optional<QString> messageText;
    bool messageError = false;
    LibraryLoad load = LibraryLoad::loading;
    bool addingFlag = false;
    bool pausedFlag = false;
    bool pausingFlag = false;
    bool cancellingFlag = false;
    std::deque<std::pair<QList<QUrl>, QString>> pending;
    std::vector<std::function<void()>> addWaiters;
    IntakeSummary total;

    RowList rowList, matched, wholeLibrary;
    std::shared_ptr<const LibraryMatches> searchMatches; // the word search's, while matched is theirs
    Tally tally;
    RowList tallied; // the whole list the tally counts, if any
    std::int64_t wholeDuplicates = 0;
    RowList duplicatesCounted; // the whole list whose duplicates wholeDuplicates counts, if any
    Tally matchTally;          // the undated rows and kinds among a search's matches
    RowList matchTallied;      // the matches matchTally counts, if any
    QString queryText;
    bool duplicatesOnlyFlag = false;
    bool missingDateOnlyFlag = false;
    std::optional<ImportStatus> statusFilter;
    std::optional<std::string> kindFilter;
    std::vector<std::string> kindList;
    EmailFilter emailFilter = EmailFilter::all;
    LibrarySort sortOrder = LibrarySort::date;
    bool reversedFlag = false;
    std::int64_t duplicates = 0;
    std::int64_t missingDates = 0;
    std::int64_t hiddenEmails = 0;
    bool searchingMeaning = false;
    bool wordsOnly = false;
    std::uint64_t rowLoads = 0;
};

} // namespace qor
