#pragma once

// The notes the language model wrote on the books, kept while a library is open under the whole
// list of facts they were made from, so that every insights card showing the same facts shows the
// same notes. One make runs at a time, as a long job of the task layer, and can be stopped; a failed make
// leaves its text beside the facts it failed for. Everything is forgotten when the library locks
// or another one opens, and a make that ends after that keeps nothing. It tells its cards when the
// AI model files become ready or stop being so. GUI thread only.

#include <studio/LedgerInsights.h>

#include <QDateTime>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace qor {

class ImportStore;
class KeepAwake;
class LibraryModels;
class VaultSessionModel;

class InsightCache : public QObject {
    Q_OBJECT
public:
    using Facts = std::vector<InsightFact>;

    struct Made {
        QDateTime date;
        std::vector<Insight> insights; // those that passed the check, in the model's order
    };

    // The opened library as a make needs it: the store, whose identity tells one library from the
    // next, and its model functions, none while the AI models are not ready.
    struct Opened {
        std::shared_ptr<ImportStore> store;
        std::shared_ptr<const LibraryModels> models;
    };

    static const QString failedText;
    // What the card says without the models, as this build gets them.
    static QString needsModelsText();
    static const QString reason;

    static InsightCache& shared();

    // Where the opened library is read; none is open until it is set.
    std::function<Opened()> opened;
    // Reads the session's opened library from now on and follows its changes.
    void follow(VaultSessionModel& session);

    // The notes kept for exactly these facts, after bringing the cache in line with the library.
    const Made* made(const Facts& facts);
    const std::optional<Facts>& working() const { return working_; }
    const std::optional<QString>& problem() const { return problem_; }
    const std::optional<Facts>& problemFacts() const { return problemFacts_; }
    std::int64_t generation() const { return generation_; }
    // The model files are ready, as the one model-files state has them, and the library has its
    // model functions.
    bool modelsReady() const;

    // Forgets everything when the open library is not the one the notes belong to.
    void checkLibrary();
    void forget();
    // Ignored while a make runs or no library is open.
    void make(const Facts& facts);
    // Cancels the make that is running, whichever card started it.
    void stop();

signals:
    void changed();

private:
    struct FactsHash {
        std::size_t operator()(const Facts& facts) const;
    };
    struct Run;

    explicit InsightCache(QObject* parent = nullptr);
    ~InsightCache() override;
    void finish(const std::shared_ptr<Run>& run, const std::optional<std::vector<Insight>>& insights,
                const std::exception_ptr& error);

    std::unordered_map<Facts, Made, FactsHash> made_;
    std::optional<Facts> working_;
    std::optional<QString> problem_;
    std::optional<Facts> problemFacts_;
    std::weak_ptr<ImportStore> store_;
    bool hasStore_ = false;
    bool modelsWereReady = false;
    std::int64_t generation_ = 0;
    std::shared_ptr<Run> running_;
    std::unique_ptr<KeepAwake> awake_;
};

} // namespace qor
