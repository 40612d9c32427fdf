/*
 * Turns calls on the connection into calls on the shared engine: requests are decoded here, and
 * the engine's typed results are encoded into the caller's reply. Generated pieces take a second
 * path, through the client proxy and under its lock. A request that fails to decode is either
 * answered here with an error and never reaches the engine, or, for embed, rerank and count, goes
 * on as a default-constructed request.
 */
#include "QorLlama/InferenceConnection.h"

#include "QorLlama/LlamaEngine.h"
#include "services/ServiceMessages.h"

#include <unistd.h>

#include <optional>

namespace qor {

namespace {

constexpr char undecodable[] = "undecodable request";

// Drops the exception's text: callers learn only that decoding failed, and choose between an error
// reply and an empty request.
template <class T>
std::optional<T> decoded(Message message) {
    try {
        return MessageCoding::decodeMessage<T>(std::move(message));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The request, or none after answering with a reply that carries the decoding failure.
template <class Request, class Reply>
std::optional<Request> decodedOrAnswered(Message message, const BlobReply& reply) {
    auto request = decoded<Request>(std::move(message));
    if (!request) {
        Reply failed;
        failed.error = undecodable;
        reply(MessageCoding::encode(failed));
    }
    return request;
}

// The returned function owns the reply, so the engine can call it after the connection's method
// has returned.
template <class T>
LlamaEngine::Reply<T> encoding(BlobReply reply) {
    return [reply = std::move(reply)](const T& value) { reply(MessageCoding::encode(value)); };
}

} // namespace

InferenceConnection::InferenceConnection(std::shared_ptr<LlamaEngine> engine,
                                         std::shared_ptr<QorInferenceClientInterface> client)
    : engine_(std::move(engine)), client_(std::make_shared<Client>()) {
    client_->proxy = std::move(client);
}

void InferenceConnection::load(Blob request, std::vector<UniqueFd> files, BlobReply reply) {
    LoadRequest decodedRequest;
    try {
        decodedRequest = MessageCoding::decode<LoadRequest>(request);
    } catch (const std::exception& error) {
        LoadReply failed;
        failed.error = error.what();
        reply(MessageCoding::encode(failed));
        return;
    }
    // Released only once the request has decoded; on the failure path above the descriptors stay
    // with their UniqueFd owners. From here the plain numbers carry ownership to the engine.
    std::vector<int> fds;
    for (auto& file : files) {
        fds.push_back(file.release());
    }
    engine_->load(decodedRequest, std::move(fds), encoding<LoadReply>(std::move(reply)));
}

void InferenceConnection::unload(std::string role, BlobReply reply) {
    engine_->unload(std::move(role), encoding<ServiceStatus>(std::move(reply)));
}

void InferenceConnection::generate(Message request, BlobReply reply) {
    auto decodedRequest = decodedOrAnswered<GenerateRequest, GenerateReply>(std::move(request), reply);
    if (!decodedRequest) return;
    // Pieces of one connection reach the client one at a time, in the engine's order.
    auto onToken = [client = client_, id = decodedRequest->id](const std::string& piece) {
        std::lock_guard guard(client->lock);
        if (client->proxy) {
            client->proxy->token(id, piece);
        }
    };
    // The id was copied into onToken above, before the request is moved away here. The reply is
    // still whole, since decodedOrAnswered took it by reference.
    engine_->generate(std::move(*decodedRequest), std::move(onToken), encoding<GenerateReply>(std::move(reply)));
}

void InferenceConnection::cancel(std::string id) { engine_->cancel(std::move(id)); }

void InferenceConnection::embed(Blob request, BlobReply reply) {
    // No error is made here for bad bytes: the engine gets an empty request and its answer is what
    // the caller sees.
    engine_->embed(decoded<EmbedRequest>({std::move(request)}).value_or(EmbedRequest{}),
                   encoding<EmbedReply>(std::move(reply)));
}

void InferenceConnection::rerank(Blob request, BlobReply reply) {
    engine_->rerank(decoded<RerankRequest>({std::move(request)}).value_or(RerankRequest{}),
                    encoding<RerankReply>(std::move(reply)));
}

void InferenceConnection::classify(Message request, BlobReply reply) {
    auto decodedRequest = decodedOrAnswered<ClassifyRequest, ClassifyReply>(std::move(request), reply);
    if (!decodedRequest) return;
    engine_->classify(std::move(*decodedRequest), encoding<ClassifyReply>(std::move(reply)));
}

void InferenceConnection::count(Blob request, BlobReply reply) {
    engine_->count(decoded<CountRequest>({std::move(request)}).value_or(CountRequest{}),
                   encoding<CountReply>(std::move(reply)));
}

void InferenceConnection::statusWithReply(BlobReply reply) { reply(engine_->statusMessage()); }

// Ends the process at once, without running destructors or exit handlers; replies still pending
// are not waited for.
void InferenceConnection::quit() { _exit(0); }

} // namespace qor
