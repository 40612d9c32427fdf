#include "reading/LibraryModels.h"

#include "reading/CardPrompt.h"
#include "base/Regex.h"
#include "reading/TokenBudget.h"

#include <QorInference/InferenceClient.h>
#include <QorInference/ModelCatalog.h>
#include <QorPages/PagesClient.h>

#include <chrono>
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
        generated = awaitReply(reply, stop);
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

// onToken is never called once this has returned or thrown.
GenerateReply LibraryModels::generate(GenerateRequest request, bool interactive, TokenRouter::Handler onToken,
                                      std::stop_token stop) const {
    request = sanitizeGenerateRequest(std::move(request));
    request.interactive = request.interactive || interactive;
    loadLanguageModel(stop);
    return generateOnce(inference_, request, onToken, stop);
}

std::string LibraryModels::think(GenerateRequest request, std::stop_token stop) const {
    GenerateReply reply = generate(std::move(request), true, {}, stop);
    if (reply.error) throw PageReadError(*reply.error);
    return std::move(reply.text);
}

std::vector<std::vector<float>> LibraryModels::embed(const std::vector<std::string>& texts,
                                                     std::stop_token stop) const {
    session_->ensureLoaded(ModelRole::embedder, stop);
    auto reply = inference_.embed(EmbedRequest{texts});
    EmbedReply embedded = awaitReply(reply, stop);
    if (embedded.error) throw PageReadError("embed: " + *embedded.error);
    return std::move(embedded.vectors);
}

std::vector<double> LibraryModels::rerank(const std::string& query, const std::vector<std::string>& documents,
                                          std::stop_token stop) const {
    session_->ensureLoaded(ModelRole::reranker, stop);
    auto reply = inference_.rerank(RerankRequest{query, documents});
    RerankReply ranked = awaitReply(reply, stop);
    if (ranked.error) throw PageReadError("rerank: " + *ranked.error);
    return std::move(ranked.scores);
}

bool LibraryModels::reranks() const {
    const auto& pack = session_->models().rerankerPack;
    return pack && !ModelCatalog::files(*pack).empty();
}

std::vector<std::int64_t> LibraryModels::count(const std::vector<std::string>& texts) const {
    try {
        session_->loadLanguageModel();
        CountReply counted = inference_.count(CountRequest{texts}).get();
        if (!counted.error && counted.tokens.size() == texts.size()) return std::move(counted.tokens);
    } catch (const std::exception&) {
        // Counting only sizes what is sent; the estimate never counts too few.
    }
    return TokenBudget::byteCounts(texts);
}

ClassifyReply LibraryModels::classify(const Bytes& png, std::stop_token stop) const {
    if (session_->models().classifierPack) {
        session_->ensureLoaded(ModelRole::classifier, stop);
        auto reply = inference_.classify(ClassifyRequest{png});
        return awaitReply(reply, stop);
    }
    // One page at a time: the question shares the reading model with every other reader.
    return pageQuestions_->run([&] {
        checkStop(stop);
        const GenerateRequest request = CardPrompt::pageRequest(png);
        const GenerateReply reply = withModelDeadline(
            request.id, [this](const std::string& id) { cancel(id); },
            [&](std::stop_token own) { return generate(request, false, {}, own); }, stop);
        ClassifyReply classified;
        classified.promptTokens = reply.promptTokens;
        classified.seconds = reply.totalSeconds;
        auto answers = reply.error ? std::nullopt : CardPrompt::pageAnswers(reply.text);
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
    try {
        return pages_.read(request, pdf, 120s);
    } catch (const PagesConnectionError&) {
        // The service went away under the read; a fresh one gets one more try.
        if (stop.stop_requested()) throw;
        return pages_.read(request, pdf, 120s);
    }
}

void LibraryModels::cancel(const std::string& id) const { inference_.cancel(id); }

ModelPageReader LibraryModels::pageReader(std::shared_ptr<const LibraryModels> models) {
    ModelPageReader reader;
    reader.readerClassifies = !models->session()->models().classifierPack;
    reader.readerIs122B = models->session()->models().isMaxLLM();
    reader.render = [models](const PageRequest& request, const SharedBytes& pdf) {
        return models->render(request, pdf);
    };
    reader.generate = [models](const GenerateRequest& request, std::stop_token stop) {
        return models->generate(request, false, {}, stop);
    };
    reader.classify = [models](const Bytes& png, std::stop_token stop) { return models->classify(png, stop); };
    reader.cancel = [models](const std::string& id) { models->cancel(id); };
    return reader;
}

} // namespace qor
