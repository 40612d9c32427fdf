/*
 * Puts local models into the inference service on demand and runs single generation calls under a
 * deadline. A load request enters through join, which gives each role at most one running loader
 * thread. That thread asks serviceHolds first and, if something is missing, goes through load,
 * which opens the files, checks their headers, sends the request and waits for the reply. One
 * mutex guards the closed flag, the running loads and the loader threads, and it is released
 * before anything waits on the service. withModelDeadline uses none of this state: it shares a
 * small reply slot with a thread of its own.
 */
#include "reading/ModelSession.h"

#include "reading/ModelStarts.h"

#include "reading/ReadingLog.h"

#include <QorInference/ModelHeader.h>
#include <QorInference/ModelStore.h>

#include <syslog.h>
#include <time.h>

#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <exception>

namespace qor {

namespace {

// Seconds on a clock that keeps counting while the computer sleeps.
double bootSeconds() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The values pass through C varargs, so callers cast integers to long long for %lld and hand over
// C strings, not std::string. Text beyond 255 characters is cut off.
std::string format(const char* pattern, auto... values) {
    char text[256];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

// 900 → "900.0", 0.25 → "0.25": the shortest text that reads back as the same number.
std::string decimalSeconds(double seconds) {
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, seconds).ptr;
    std::string written(text, end);
    // The "e" finds an exponent and the "n" finds inf and nan, which must not get a ".0": 1e+30
    // stays "1e+30", while "900" holds none of the three characters and becomes "900.0".
    if (written.find_first_of(".en") == std::string::npos) written += ".0";
    return written;
}

// A shared_future cannot be woken by a stop token, hence the short polling. A finished load is
// seen before a stop, and get() rethrows the load's failure in every caller that waited.
void waitFor(const std::shared_future<void>& load, std::stop_token stop) {
    using namespace std::chrono_literals;
    while (load.wait_for(20ms) != std::future_status::ready)
        if (stop.stop_requested()) throw ModelCancelled();
    load.get();
}

} // namespace

std::shared_ptr<ModelSession> ModelSession::make(InferenceClient& client, TierModels models, Status status, Files files,
                                                 Started started) {
    // The constructor is private, so make_shared could not reach it.
    return std::shared_ptr<ModelSession>(
        new ModelSession(client, std::move(models), std::move(status), std::move(files), std::move(started)));
}

// A missing file opener is replaced here, but a missing status call stays empty and is tested for
// in serviceHolds.
ModelSession::ModelSession(InferenceClient& client, TierModels models, Status status, Files files, Started started)
    : client_(client), models_(std::move(models)), status_(std::move(status)),
      files_(files ? std::move(files)
                   : Files([](const auto& names, const auto& pack) { return ModelStore{}.fileHandles(names, pack); })),
      started_(std::move(started)) {}

// Loader threads work through a bare this, so they have to be joined before any member goes away.
ModelSession::~ModelSession() { close(); }

void ModelSession::loadLanguageModel(std::stop_token stop) {
    join(ModelRole::llm, &ModelSession::loadMainModels, stop);
}

void ModelSession::ensureLoaded(ModelRole role, std::stop_token stop) {
    join(role, &ModelSession::loadPoolingModel, stop);
}

// The first caller starts the load; later callers wait for the same one and share its outcome.
// A finished load is forgotten, so a failure is tried again on the next call.
void ModelSession::join(ModelRole key, Body body, std::stop_token stop) {
    std::shared_future<void> running;
    {
        std::lock_guard guard(lock_);
        // Checked under the lock that also covers adding a loader: either close() finds the new
        // thread in loaders_, or this call finds closed_ set. No load can slip in between.
        if (stop.stop_requested() || closed_) throw ModelCancelled();
        auto& slot = loads_[key];
        if (!slot.valid()) {
            // A loader whose outcome is set no longer needs the lock: joining it here is brief.
            std::erase_if(loaders_, [](const Loader& loader) {
                return loader.outcome.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
            });
            // Room is made before the thread exists. If push_back had to allocate and threw, the
            // jthread's destructor would join here with the lock held, while the loader needs that
            // lock to finish.
            loaders_.reserve(loaders_.size() + 1);
            auto promise = std::make_shared<std::promise<void>>();
            std::shared_future<void> outcome = promise->get_future().share();
            // The body gets the thread's own stop token, not the caller's, so one caller giving up
            // does not end a load that others wait for.
            std::jthread thread([this, key, body, promise](std::stop_token own) {
                std::exception_ptr failure;
                try {
                    (this->*body)(key, own);
                } catch (...) {
                    failure = std::current_exception();
                }
                {
                    std::lock_guard done(lock_);
                    // Removed before the outcome is set: a caller woken by a failure and trying
                    // again finds no old entry and starts a new load. The erase cannot overtake
                    // the assignment of the slot either, as join holds the lock until that is
                    // done.
                    loads_.erase(key);
                }
                if (failure)
                    promise->set_exception(failure);
                else
                    promise->set_value();
            });
            slot = outcome;
            loaders_.push_back(Loader{std::move(outcome), std::move(thread)});
        }
        running = slot;
    }
    waitFor(running, stop);
}

bool ModelSession::serviceHolds(const std::vector<ModelRole>& roles, std::stop_token stop) {
    ServiceStatus status;
    if (status_) {
        status = status_();
    } else {
        // Waited for here: the service answers a status at once, and this thread takes it itself.
        checkStop(stop);
        status = client_.statusNow();
    }
    // Each role asked for must be listed; one missing is enough for false.
    for (const ModelRole role : roles)
        if (std::find(status.loaded.begin(), status.loaded.end(), role) == status.loaded.end()) return false;
    return true;
}

LoadReply ModelSession::load(ModelRole role, const std::vector<std::string>& names, const std::string& pack,
                             std::stop_token stop) {
    checkStop(stop);
    // The handles live until this function returns, so they stay open while the reply is awaited.
    const std::vector<UniqueFd> files = files_(names, pack);
    // A file put in by hand is checked before the engine makes what its header declares.
    for (std::size_t i = 0; i < files.size() && i < names.size(); ++i) ModelHeader::check(files[i].get(), names[i]);
    auto reply = client_.load(models_.loadRequest(role), files);
    return awaitReply(client_, reply, stop);
}

void ModelSession::loadMainModels(ModelRole, std::stop_token stop) {
    // The draft head is not asked about, so its absence alone starts no load. If only the
    // projector is missing, the language model is sent again with it.
    if (serviceHolds({ModelRole::llm, ModelRole::projector}, stop)) return;
    const double start = bootSeconds();
    // Reports an error reply or success. A stop leaves load as ModelCancelled, so a load stopped
    // before both models are up reports neither.
    const auto tell = [this](bool up) {
        if (started_) started_(up);
        ModelStarts::tell(up);
    };
    const LoadReply model = load(ModelRole::llm, models_.llmFiles(), models_.llmPack, stop);
    if (model.error) {
        tell(false);
        throw ModelLoadError("model", *model.error);
    }
    const LoadReply projector = load(ModelRole::projector, {models_.projectorFile()}, models_.llmPack, stop);
    if (projector.error) {
        tell(false);
        throw ModelLoadError("projector", *projector.error);
    }
    // Told before the draft head is tried, so its loading time does not delay the news.
    tell(true);
    if (models_.draftPack) {
        if (const auto draft = models_.draftFile()) {
            // The draft head only speeds generation up: without it the language model still serves.
            const LoadReply head = load(ModelRole::draft, {*draft}, *models_.draftPack, stop);
            if (head.error) ReadingLog::write(LOG_ERR, "model", "draft head: " + *head.error);
        }
    }
    ReadingLog::write(LOG_INFO, "model",
                      format("model loaded in %lld s", static_cast<long long>(bootSeconds() - start)));
}

void ModelSession::loadPoolingModel(ModelRole role, std::stop_token stop) {
    const double start = bootSeconds();
    if (serviceHolds({role}, stop)) return;
    std::vector<std::string> names;
    std::optional<std::string> pack;
    switch (role) {
    case ModelRole::reranker:
        if (const auto file = models_.rerankerFile()) names = {*file};
        pack = models_.rerankerPack;
        break;
    case ModelRole::classifier:
        names = models_.classifierFiles();
        pack = models_.classifierPack;
        break;
    case ModelRole::embedder:
        if (!models_.embedderFile().empty()) names = {models_.embedderFile()};
        pack = models_.embedderPack;
        break;
    default:
        return;
    }
    // A set without this model counts as success: waiting callers return normally and nothing is
    // sent.
    if (names.empty() || !pack) return;
    const LoadReply reply = load(role, names, *pack, stop);
    if (reply.error) throw ModelLoadError(rawValue(role), *reply.error);
    ReadingLog::write(LOG_INFO, "model", format("%s loaded in %.1f s", rawValue(role), bootSeconds() - start));
}

void ModelSession::loadAll(bool classifier, bool reranker, std::stop_token stop) {
    std::vector<std::future<void>> loads;
    const auto warm = [&](auto&& load) {
        // The closure is copied into the task, because the temporary passed to warm is gone before
        // the task may run.
        loads.push_back(std::async(std::launch::async, [load] {
            try {
                load();
            } catch (...) {
                // Warming is best effort: the first real use loads again and reports.
            }
        }));
    };
    warm([this, stop] { loadLanguageModel(stop); });
    warm([this, stop] { ensureLoaded(ModelRole::embedder, stop); });
    if (classifier) warm([this, stop] { ensureLoaded(ModelRole::classifier, stop); });
    if (reranker) warm([this, stop] { ensureLoaded(ModelRole::reranker, stop); });
    // The tasks hold a bare this, so they must end before the caller can let go of the session.
    for (auto& load : loads) load.wait();
}

void ModelSession::close() {
    std::vector<Loader> running;
    {
        std::lock_guard guard(lock_);
        closed_ = true;
        running.swap(loaders_);
    }
    // Each loader takes the lock as it ends, so they are joined outside it.
    for (Loader& loader : running) loader.thread.request_stop();
}

bool ModelSession::isLoaded(ModelRole role) {
    {
        std::lock_guard guard(lock_);
        if (closed_) return false;
    }
    try {
        // Asked without the lock, so a slow status answer holds up neither new callers nor ending
        // loaders. A service that fails to answer counts as not holding the model.
        return serviceHolds({role});
    } catch (const std::exception&) {
        return false;
    }
}

void ModelSession::logGeneration(const GenerateReply& reply) {
    const std::string counts =
        format("prompt %lld (cached %lld), out %lld, %s, drafted %lld accepted %lld",
               static_cast<long long>(reply.promptTokens), static_cast<long long>(reply.cachedTokens),
               static_cast<long long>(reply.generatedTokens), rawValue(reply.stop),
               static_cast<long long>(reply.draftedTokens), static_cast<long long>(reply.acceptedTokens));
    const std::string timings = format("first token %.1f s, total %.1f s, %.1f tok/s", reply.timeToFirstToken,
                                       reply.totalSeconds, reply.decodeTokensPerSecond());
    ReadingLog::write(LOG_INFO, "model", "generate: " + counts + "; " + timings);
}

std::chrono::seconds ModelSession::callTimeout() { return ModelCatalog::inForce().callTimeout; }

GenerateReply withModelDeadline(const std::string& id, const std::function<void(const std::string&)>& cancel,
                                const std::function<GenerateReply(std::stop_token)>& operation, std::stop_token stop,
                                std::chrono::duration<double> timeout) {
    struct ReplySlot {
        std::mutex lock;
        std::condition_variable_any changed;
        std::optional<GenerateReply> reply;
        std::exception_ptr failure;
        bool done = false;
    };
    auto outcome = std::make_shared<ReplySlot>();
    // Declared after the slot and destroyed before it: on every way out the destructor requests
    // stop and joins. That keeps the reference to operation valid, but it also means an exception
    // reaches the caller only once operation has returned, so operation must heed its token.
    std::jthread call([outcome, &operation](std::stop_token own) {
        std::optional<GenerateReply> reply;
        std::exception_ptr failure;
        try {
            reply = operation(own);
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard guard(outcome->lock);
        outcome->reply = std::move(reply);
        outcome->failure = failure;
        outcome->done = true;
        outcome->changed.notify_all();
    });

    const double deadline = bootSeconds() + timeout.count();
    {
        std::unique_lock guard(outcome->lock);
        // A reply already posted wins over a stop or a passed deadline. With a timeout of 900, a
        // computer that sleeps 1000 seconds after the first 10 wakes to left = -110 and gives up.
        while (!outcome->done) {
            if (stop.stop_requested()) {
                // Unlocked first, so the call thread can post its outcome while cancel runs.
                guard.unlock();
                cancel(id);
                throw ModelCancelled();
            }
            const double left = deadline - bootSeconds();
            if (left <= 0) {
                guard.unlock();
                cancel(id);
                throw PageReadError("model took longer than " + decimalSeconds(timeout.count()) + " seconds",
                                    ErrorCode::timedOut);
            }
            // Woken by the reply or the caller's stop, and at least once a second, so time spent
            // asleep counts as soon as the computer wakes.
            outcome->changed.wait_for(guard, stop, std::chrono::duration<double>(std::min(left, 1.0)),
                                      [&outcome] { return outcome->done; });
        }
    }
    // The failure comes first because reply is empty when operation threw. Both are read without
    // the lock, as the call thread leaves them alone once done is set.
    if (outcome->failure) std::rethrow_exception(outcome->failure);
    if (outcome->reply->stop == StopReason::cancelled) throw PageReadError("model call cancelled");
    return std::move(*outcome->reply);
}

} // namespace qor
