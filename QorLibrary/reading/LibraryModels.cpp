#include "reading/LibraryModels.h"

#include "reading/TypePrompt.h"
#include "base/PlainError.h"
#include "base/Regex.h"
#include "reading/ReadingLog.h"
#include "reading/TokenBudget.h"

#include <QorInference/InferenceClient.h>
#include <QorInference/ModelCatalog.h>
#include <QorPages/PagesClient.h>

#include <services/UserFacingError.h>

#include <syslog.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <utility>

namespace qor {

GenerateRequest sanitizeGenerateRequest(GenerateRequest request) {
    static const Regex controlToken(R"([<‹]\|[^|\s]{0,32}\|[>›])", u"|");
    static const Regex openingPair(R"(<\|)", u"|");
    for (ChatMessage& message : request.messages) {
        const UText16 cleaned = controlToken.replacingAll(u16(message.content), u" ");
        message.content = utf8(openingPair.replacingAll(cleaned, u"‹|"));
    }
    return request;
}

namespace {

// A page read that ended in the client, told as the service tells its own failures.
PageReply failedRead(std::string error, ErrorCode code, std::optional<PageFailure> failure = std::nullopt) {
    PageReply reply;
    reply.error = std::move(error);
    reply.errorCode = code;
    reply.failure = std::move(failure);
    return reply;
}

// The reranker's refusal: its own words for the log, a sentence for the person.
class RankingError : public std::runtime_error, public UserFacingError {
public:
    using std::runtime_error::runtime_error;
    std::optional<std::string> userDescription() const override {
        return "Search couldn't rank what it found for this question.";
    }
};

// A call that lost the inference service under it runs once more on a fresh one, and again for
// every later loss, while fewer than this many services were lost in the last minute: a service
// that dies on one request every time still ends that request's tries. The application has one
// inference service, so the losses are counted for the process.
constexpr std::size_t restartsPerMinute = 3;

// The services lost in the last minute. The calls that lose one service together fail within a
// moment of each other, and count it once.
bool mayRestart() {
    using Clock = std::chrono::steady_clock;
    static std::mutex lock;
    static std::deque<Clock::time_point> lost;
    const auto now = Clock::now();
    std::lock_guard guard(lock);
    while (!lost.empty() && now - lost.front() > std::chrono::minutes(1)) lost.pop_front();
    if (!lost.empty() && now - lost.back() < std::chrono::seconds(2)) return true;
    if (lost.size() >= restartsPerMinute) return false;
    lost.push_back(now);
    return true;
}

// call, run again after each loss of the service that the budget allows; a stop ends the losses.
template <class Call>
auto onLiveService(std::stop_token stop, Call call) -> decltype(call()) {
    // One call's own losses count too: each is another service, however soon it follows the last.
    for (std::size_t lost = 0;; ++lost) {
        try {
            return call();
        } catch (const InferenceConnectionError& loss) {
            if (loss.error.kind != ConnectionError::Kind::interrupted || stop.stop_requested()) throw;
            // Said as what happened, with when trying again can help.
            if (lost >= restartsPerMinute || !mayRestart()) throw PlainError(PlainError::modelServiceStoppedText);
            ReadingLog::write(LOG_WARNING, "model", "the inference service ended under a call; it runs again there");
        }
    }
}

// The pieces of one generation handed to its caller's handler until the call has left; the
// handler may point into the caller, so leaving waits for a piece being handed over.
struct PieceGate {
    explicit PieceGate(TokenRouter::Handler h) : handler(std::move(h)) {}
    void pass(const std::string& piece) {
        std::lock_guard guard(lock);
        if (open) handler(piece);
    }
    void close() {
        std::lock_guard guard(lock);
        open = false;
    }
    const TokenRouter::Handler handler;
    std::mutex lock;
    bool open = true;
};

GenerateReply generateOnce(InferenceClient& inference, const GenerateRequest& request,
                           const TokenRouter::Handler& onToken, std::stop_token stop) {
    std::shared_ptr<PieceGate> gate;
    TokenRouter::Handler routed;
    if (onToken) {
        gate = std::make_shared<PieceGate>(onToken);
        routed = [gate](const std::string& piece) { gate->pass(piece); };
    }
    auto reply = inference.generate(request, std::move(routed));
    struct Leave {
        PieceGate* gate;
        ~Leave() {
            if (gate) gate->close();
        }
    } const leave{gate.get()};
    GenerateReply generated;
    if (request.interactive) {
        // The service ends the request and answers it as cancelled.
        std::stop_callback cancelOnStop(stop, [&inference, id = request.id] { inference.cancel(id); });
        generated = reply.get();
    } else {
        generated = awaitReply(inference, reply, stop);
    }
    ModelSession::logGeneration(generated);
    return generated;
}

} // namespace

LibraryModels::LibraryModels(std::shared_ptr<ModelSession> session, InferenceClient& inference, PagesClient& pages)
    : session_(std::move(session)), inference_(inference), pages_(pages) {}

void LibraryModels::loadLanguageModel(std::stop_token stop) const {
    try {
        session_->loadLanguageModel(stop);
    } catch (const PageReadError&) {
        // The service failed to load its model: the next request starts it afresh. One request's
        // own failure never does, as it would end every other generation in flight.
        inference_.quit();
        throw;
    }
}

// onToken is never called once this has returned or thrown. A generation without onToken outlives
// the loss of its service; pieces already handed on can't be taken back, so a stream fails with it
// unless its caller can start its pieces over.
GenerateReply LibraryModels::generate(GenerateRequest request, bool interactive, TokenRouter::Handler onToken,
                                      std::stop_token stop, const std::function<void()>& onRestart) const {
    request = sanitizeGenerateRequest(std::move(request));
    request.interactive = request.interactive || interactive;
    bool again = false;
    const auto once = [&] {
        if (std::exchange(again, true) && onRestart) onRestart();
        loadLanguageModel(stop);
        return generateOnce(inference_, request, onToken, stop);
    };
    if (onToken && !onRestart) return once();
    return onLiveService(stop, once);
}

std::string LibraryModels::think(GenerateRequest request, std::stop_token stop) const {
    GenerateReply reply = generate(std::move(request), true, {}, stop);
    if (reply.error) throw PageReadError(*reply.error, reply.errorCode);
    return std::move(reply.text);
}

std::vector<std::vector<float>> LibraryModels::embed(const std::vector<std::string>& texts,
                                                     std::stop_token stop) const {
    EmbedReply embedded = onLiveService(stop, [&] {
        session_->ensureLoaded(ModelRole::embedder, stop);
        auto reply = inference_.embed(EmbedRequest{texts});
        return awaitReply(inference_, reply, stop);
    });
    if (embedded.error) throw ModelStepError("embed: " + *embedded.error, embedded.errorCode);
    return std::move(embedded.vectors);
}

std::vector<double> LibraryModels::rerank(const std::string& query, const std::vector<std::string>& documents,
                                          std::stop_token stop) const {
    RerankReply ranked = onLiveService(stop, [&] {
        session_->ensureLoaded(ModelRole::reranker, stop);
        auto reply = inference_.rerank(RerankRequest{query, documents});
        return awaitReply(inference_, reply, stop);
    });
    if (ranked.error) throw RankingError("rerank: " + *ranked.error);
    return std::move(ranked.scores);
}

bool LibraryModels::reranks() const {
    const auto& pack = session_->models().rerankerPack;
    return pack && !ModelCatalog::files(*pack).empty();
}

std::vector<std::int64_t> LibraryModels::count(const std::vector<std::string>& texts, std::stop_token stop) const {
    try {
        session_->loadLanguageModel(stop);
        auto reply = inference_.count(CountRequest{texts});
        CountReply counted = awaitReply(inference_, reply, stop);
        if (!counted.error && counted.tokens.size() == texts.size()) return std::move(counted.tokens);
    } catch (const ModelCancelled&) {
        throw;
    } catch (const std::exception&) {
        checkStop(stop);
        // Counting only sizes what is sent; the estimate never counts too few.
    }
    return TokenBudget::byteCounts(texts);
}

ClassifyReply LibraryModels::classify(const Bytes& png, std::stop_token stop) const {
    if (session_->models().classifierPack) {
        return onLiveService(stop, [&] {
            session_->ensureLoaded(ModelRole::classifier, stop);
            auto reply = inference_.classify(ClassifyRequest{png});
            return awaitReply(inference_, reply, stop);
        });
    }
    // One page at a time: the question shares the reading model with every other reader.
    return pageQuestions_->run([&] {
        checkStop(stop);
        const GenerateRequest request = TypePrompt::pageRequest(png);
        const GenerateReply reply = withModelDeadline(
            request.id, [this](const std::string& id) { cancel(id); },
            [&](std::stop_token own) { return generate(request, false, {}, own); }, stop);
        ClassifyReply classified;
        classified.promptTokens = reply.promptTokens;
        classified.seconds = reply.totalSeconds;
        auto answers = reply.error ? std::nullopt : TypePrompt::pageAnswers(reply.text);
        if (answers) {
            classified.answers = std::move(*answers);
        } else {
            classified.error = reply.error.value_or("no page classes in the answer");
        }
        return classified;
    });
}

PageReply LibraryModels::render(const PageRequest& request, const SharedBytes& pdf, std::stop_token stop) const {
    using namespace std::chrono_literals;
    const auto read = [&] {
        std::optional<PageReply> reply = pages_.read(request, pdf, 120s, stop);
        if (!reply) throw ModelCancelled();
        return std::move(*reply);
    };
    checkStop(stop);
    try {
        try {
            return read();
        } catch (const PagesConnectionError&) {
            // The service went away under the read; a fresh one gets one more try.
            if (stop.stop_requested()) throw ModelCancelled();
            return read();
        }
    } catch (const PagesTimeout& late) {
        return failedRead(late.what(), ErrorCode::timedOut, late.failure);
    } catch (const PagesConnectionError& ended) {
        // Twice in a row: the page ends the service, as one document's failure.
        if (stop.stop_requested()) throw ModelCancelled();
        return failedRead("the page reader stopped: " + std::string(ended.what()), ErrorCode::serviceEnded);
    }
}

void LibraryModels::cancel(const std::string& id) const { inference_.cancel(id); }

ModelPageReader LibraryModels::pageReader(std::shared_ptr<const LibraryModels> models) {
    ModelPageReader reader;
    reader.readerClassifies = !models->session()->models().classifierPack;
    reader.readerIs122B = models->session()->models().isMaxLLM();
    reader.render = [models](const PageRequest& request, const SharedBytes& pdf, std::stop_token stop) {
        return models->render(request, pdf, stop);
    };
    reader.generate = [models](const GenerateRequest& request, std::stop_token stop) {
        return models->generate(request, false, {}, stop);
    };
    reader.classify = [models](const Bytes& png, std::stop_token stop) { return models->classify(png, stop); };
    reader.cancel = [models](const std::string& id) { models->cancel(id); };
    return reader;
}

} // namespace qor
