/*
 * Runs one language-model job at a time and keeps each result in a map under the whole list of
 * facts it was made from. make() marks the facts as being worked on and starts the job; its
 * outcome comes back to finish(), which keeps either the notes or a failure text and then signals
 * changed(). checkLibrary() stands in front of reading and making and empties the cache when
 * another store is open. The generation number, raised by each forgetting, lets a late outcome see
 * that its library has gone.
 */
#include "accounting/insights/InsightCache.h"

#include "appcore/AppTasks.h"
#include "appcore/ModelsNeeded.h"
#include "models/ModelsModel.h"
#include "vaultscreens/VaultSessionModel.h"

#include <platform/KeepAwake.h>
#include <reading/PageReadError.h>
#include <base/PlainError.h>

#include <QCoreApplication>
#include <QPointer>

#include <cstring>
#include <stop_token>

namespace qor {

const QString InsightCache::failedText = QStringLiteral("The insights couldn't be written. Try again.");
QString InsightCache::needsModelsText() {
    return qor::needsModelsText(QStringLiteral("AI Insights need the AI models."));
}
const QString InsightCache::reason = QStringLiteral("Making AI insights");

// What one job needs when it ends: the facts it was started for and the generation at that time,
// since the cache may have moved on meanwhile. The cache and the job's callback share it.
struct InsightCache::Run {
    Facts facts;
    std::int64_t generation = 0;
    std::stop_source stop;
};

namespace {

// Folds one value into the seed. The old seed is part of the sum, so the order of the values
// counts.
void mix(std::size_t& seed, std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

std::size_t bitsOf(double value) {
    // 0.0 and -0.0 compare equal, so they must hash alike.
    if (value == 0) value = 0;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return std::hash<std::uint64_t>{}(bits);
}

// The person reads the messages of our own described errors; a model's or a reply's own wording
// goes to the log and the fallback is shown.
QString failureText(const std::exception_ptr& error) {
    // Rethrown only to learn the type. A PageReadError goes on as a plain runtime_error with the
    // same words, so it is reported like any undescribed error. A null pointer throws nothing and
    // falls through to the last line.
    try {
        if (error) std::rethrow_exception(error);
    } catch (const PageReadError& failure) {
        return QString::fromStdString(
            PlainError::report(std::runtime_error(failure.what()), InsightCache::failedText.toStdString()));
    } catch (...) {}
    return QString::fromStdString(PlainError::report(error, InsightCache::failedText.toStdString()));
}

} // namespace

// Has to agree with the equality of facts: lists that compare equal must give the same hash, or
// kept notes would not be found again.
std::size_t InsightCache::FactsHash::operator()(const Facts& facts) const {
    std::size_t seed = facts.size();
    for (const InsightFact& fact : facts) {
        mix(seed, std::hash<std::string>{}(fact.label));
        // Keeps the variant's alternatives apart, even where their numbers are the same.
        mix(seed, fact.value.index());
        std::visit(
            [&](const auto& v) {
                if constexpr (std::is_same_v<std::decay_t<decltype(v)>, InsightFact::Percent>)
                    mix(seed, bitsOf(v.value));
                else
                    mix(seed, std::hash<std::int64_t>{}(v.cents));
            },
            fact.value);
        for (const InsightRow& row : fact.rows) {
            mix(seed, std::hash<std::string>{}(row.date));
            mix(seed, std::hash<std::string>{}(row.merchant));
            mix(seed, std::hash<std::int64_t>{}(row.cents));
            // A row without a document gets a fixed value. Should a real id hash to the same, the
            // map still compares the facts themselves.
            mix(seed, row.document ? std::hash<std::int64_t>{}(*row.document) : 0x51);
        }
    }
    return seed;
}

InsightCache::InsightCache(QObject* parent) : QObject(parent), modelsWereReady(ModelsModel::shared().ready()) {
    // The cards follow the model files' readiness, not each step of a download or a check.
    connect(&ModelsModel::shared(), &ModelsModel::changed, this, [this] {
        const bool ready = ModelsModel::shared().ready();
        if (ready == modelsWereReady) return;
        modelsWereReady = ready;
        emit changed();
    });
}

InsightCache::~InsightCache() {
    if (running_) running_->stop.request_stop();
}

InsightCache& InsightCache::shared() {
    // Made with the application as parent: it goes when the application does.
    static QPointer<InsightCache> cache;
    // The QPointer turns null when the application deletes the cache, so a call under a new
    // application object makes a new one.
    if (!cache) cache = new InsightCache(QCoreApplication::instance());
    return *cache;
}

void InsightCache::follow(VaultSessionModel& session) {
    // The session is held weakly: once it is gone, this reports no open library.
    opened = [s = QPointer<VaultSessionModel>(&session)]() -> Opened {
        if (!s) return {};
        return {s->library(), s->models()};
    };
    connect(&session, &VaultSessionModel::changed, this, [this] {
        checkLibrary();
        emit changed();
    });
}

bool InsightCache::modelsReady() const { return ModelsModel::shared().ready() && opened && opened().models != nullptr; }

// The pointer leads into the map and is good only until the cache forgets; a new make for the same
// facts overwrites what it points to.
const InsightCache::Made* InsightCache::made(const Facts& facts) {
    checkLibrary();
    const auto found = made_.find(facts);
    return found == made_.end() ? nullptr : &found->second;
}

void InsightCache::checkLibrary() {
    const std::shared_ptr<ImportStore> current = opened ? opened().store : nullptr;
    // The weak pointer doesn't keep a closed library alive. If the former store is gone, lock()
    // gives null, which differs from any current store; the flag tells that case from never having
    // had one.
    const bool same = current ? hasStore_ && store_.lock() == current : !hasStore_;
    if (same) return;
    // Both fields are set before forget(), whose signal makes cards ask made() and so come back
    // here. With the old values still in place that would go round without end.
    store_ = current;
    hasStore_ = current != nullptr;
    forget();
}

void InsightCache::forget() {
    made_.clear();
    problem_.reset();
    problemFacts_.reset();
    // A running job isn't ended here: it stays marked as working until finish() sees that its
    // generation is out of date.
    ++generation_;
    emit changed();
}

void InsightCache::make(const Facts& facts) {
    checkLibrary();
    if (working_) return;
    const Opened library = opened ? opened() : Opened{};
    if (!library.store) return;
    working_ = facts;
    problem_.reset();
    problemFacts_.reset();
    if (!awake_) awake_ = std::make_unique<KeepAwake>("sleep:idle", "Quorrel", reason.toStdString());
    awake_->hold();
    auto run = std::make_shared<Run>();
    run->facts = facts;
    run->generation = generation_;
    running_ = run;
    emit changed();
    // The job takes copies of the facts and a shared pointer to the model functions, chosen here
    // on the GUI thread, so both last until it ends. Missing models are thrown inside the job,
    // which brings that failure to finish() like the others.
    run->stop = AppTasks::shared().longJob(
        this,
        [facts, models = modelsReady() ? library.models : nullptr](const LongJob& job) {
            if (!models) throw PlainError(needsModelsText().toStdString());
            return LedgerInsights::make(facts, *models, job.stop());
        },
        [this, run](const Outcome<std::vector<Insight>>& outcome) {
            if (outcome.ok()) return finish(run, outcome.value(), nullptr);
            finish(run, std::nullopt, outcome.error());
        });
}

void InsightCache::stop() {
    if (running_) running_->stop.request_stop();
}

void InsightCache::finish(const std::shared_ptr<Run>& run, const std::optional<std::vector<Insight>>& insights,
                          const std::exception_ptr& error) {
    // A job started in generation 4 that ends after a lock, in generation 5, leaves neither notes
    // nor a problem.
    const bool current = run->generation == generation_;
    // A list that still came back after a stop is kept all the same.
    if (insights && current) made_[run->facts] = Made{QDateTime::currentDateTime(), *insights};
    // An end the person asked for is no failure and leaves no text.
    if (!insights && current && !run->stop.stop_requested()) {
        problem_ = failureText(error);
        problemFacts_ = run->facts;
    }
    // From here on it runs for outdated jobs too; otherwise the computer would be kept awake and
    // make() would refuse everything after. The signal comes last, when the state is whole.
    if (awake_) awake_->release();
    if (running_ == run) running_.reset();
    working_.reset();
    emit changed();
}

} // namespace qor

#include "moc_InsightCache.cpp"
