#pragma once

// The register's rows and the facts around them, read off the GUI thread. A full load reads
// everything again; a refresh runs one store change and then re-applies the stored categories to
// the rows already loaded. Every replacement of the rows steps a version counter, and a routine
// whose rows were read before another one's replacement applies its work to the newer rows (a
// refresh) or re-categorises its own (a load) and tries again, so it never writes over them.

#include "accounting/register/LedgerRowCache.h"
#include <ledger/PackedTransactions.h>

#include <bank/AccountJoin.h>
#include <money/TransactionCategory.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

namespace qor {

class ImportStore;

class TransactionsLoader : public QObject {
    Q_OBJECT
public:
    enum class Phase { loading, loaded, failed };
    using Rows = PackedTransactions;
    using Change = std::function<void(ImportStore&)>;
    // Runs work with the library's store off the GUI thread, then `then` on the GUI thread with the
    // work's error (none on success), unless owner has gone meanwhile. Tests run the work in an
    // order of their own.
    using Runner = std::function<void(QObject* owner, std::function<void(ImportStore&)> work,
                                      std::function<void(std::exception_ptr)> then)>;
    static Runner taskRunner();

    // Reads its rows through the application's row cache, on the task layer.
    explicit TransactionsLoader(QObject* parent = nullptr);
    // Runs every piece of work with runner, reading its rows through a cache of its own.
    explicit TransactionsLoader(Runner runner, QObject* parent = nullptr);
    ~TransactionsLoader() override;

    // A newer load stops the one still reading; the rows on screen stay until it is applied.
    void load();
    // Runs change, then re-categorises the loaded rows in place; a failure of either is
    // refreshFailed and leaves the rows as they were. While nothing is loaded only the change runs.
    // done runs on the GUI thread after the change has succeeded, before the rows are re-categorised.
    void refresh(Change change, std::function<void()> done = {});

    Phase phase() const { return state; }
    QString failure() const { return failureText; }
    const Rows& rows() const;
    std::shared_ptr<const Rows> snapshot() const { return current; }
    const std::vector<TransactionCategory>& categories() const { return categoryList; }
    // A category made on the spot joins the list until the next load reads it in its place.
    void appendCategory(TransactionCategory category) { categoryList.push_back(std::move(category)); }
    const std::vector<JoinSuggestion>& joins() const { return joinList; }
    const std::set<std::string>& posted() const { return postedIDs; }
    bool booked() const { return hasEntries; }
    std::uint64_t version() const { return counter; }

    // The one line a failure of the register shows: the store's own sentence for a locked library,
    // which says what to do, and userMessage's for anything else.
    static QString failureMessage(const std::exception_ptr& error);

    // The rows with categories, rules and suggestions read again from the store.
    static std::shared_ptr<const Rows> recategorized(const Rows& rows, ImportStore& store);

signals:
    // A full load was applied.
    void loaded();
    // The rows were replaced, by a load or a refresh.
    void rowsChanged();
    void failed(const QString& message);
    void refreshFailed(const QString& message);
    // A refresh came to its end, whether it replaced the rows or not.
    void refreshed();

private:
    struct Read;
    void finishLoad(std::uint64_t token, const std::shared_ptr<Read>& read, std::exception_ptr error);
    void recategorizeLoaded(QObject* owner);
    void replace(std::shared_ptr<const Rows> rows);

    Runner run;
    std::unique_ptr<LedgerRowCache> ownCache;
    LedgerRowCache* cache;
    Phase state = Phase::loading;
    QString failureText;
    std::shared_ptr<const Rows> current;
    std::vector<TransactionCategory> categoryList;
    std::vector<JoinSuggestion> joinList;
    std::set<std::string> postedIDs;
    bool hasEntries = false;
    std::uint64_t counter = 0;
    QPointer<QObject> loading;
    std::shared_ptr<std::stop_source> stopLoad;
};

} // namespace qor
