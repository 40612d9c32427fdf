/*
 * Encodes each request for the service proxy and returns a future that the reply's callback
 * settles. The calls that return futures share one template, which answers with an error at once
 * when no launch entry was found for the name at construction; cancel, quit and the direct status
 * call go to the proxy themselves. A generation's tokens take a second path, through a router
 * shared with the connection's exported handler and keyed by request id.
 */
#include "QorInference/InferenceClient.h"

#include "QorInference/FileSystemError.h"

#include <chrono>
#include <fcntl.h>

namespace qor {

InferenceClientError::InferenceClientError(Case caseValue)
    : std::runtime_error("no inference service answers under this name"), kind(caseValue) {}

// The base is initialised before the member, so the message is copied out before connectionError
// is moved from.
InferenceConnectionError::InferenceConnectionError(ConnectionError connectionError)
    : std::runtime_error(connectionError.message), error(std::move(connectionError)) {}

InferenceClient::InferenceClient() : InferenceClient(ServiceName::inference("")) {}

// Members are initialised in declared order, so serviceName_ already holds the name when
// installed_ and service_ read it. installed_ is decided here once and holds for the client's
// life.
InferenceClient::InferenceClient(std::string serviceName)
    : serviceName_(std::move(serviceName)), installed_(launchForService(serviceName_).has_value()),
      service_(std::make_shared<ServiceConnection>(serviceName_)), router_(std::make_shared<TokenRouter>()),
      proxy_(service_) {
    service_->setExportedHandler(ServiceInterfaces::inferenceClient(router_));
}

// Exactly one of the reply and the connection's failure settles a call; `settled` runs first.
template <class Reply>
std::future<Reply> InferenceClient::call(const std::function<void(BlobReply)>& send, std::function<void()> settled) {
    // A promise can only be moved; the shared pointer lets the reply lambda that holds it be
    // copied.
    auto promise = std::make_shared<std::promise<Reply>>();
    auto future = promise->get_future();
    if (!installed_) {
        // Runs here too, so that generate's handler leaves the router even though nothing was
        // sent.
        if (settled) settled();
        promise->set_exception(std::make_exception_ptr(InferenceClientError(InferenceClientError::Case::noProxy)));
        return future;
    }
    // send runs before this method returns, which is why the callers' lambdas may capture their
    // arguments by reference. The reply lambda can run later, so it owns what it uses.
    send([promise, settled = std::move(settled)](Result<Blob> reply) {
        if (settled) settled();
        if (!reply) {
            promise->set_exception(std::make_exception_ptr(InferenceConnectionError(reply.error())));
            return;
        }
        // A reply that does not decode goes into the future instead of throwing into the thread
        // that delivered it.
        try {
            promise->set_value(MessageCoding::decode<Reply>(reply.value()));
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    });
    return future;
}

std::future<LoadReply> InferenceClient::load(const LoadRequest& request, const std::vector<UniqueFd>& files) {
    std::vector<UniqueFd> copies;
    for (const auto& file : files) {
        // The copy is close-on-exec, so programs started meanwhile do not inherit it. One failed
        // copy fails the whole load before anything is sent.
        copies.emplace_back(::fcntl(file.get(), F_DUPFD_CLOEXEC, 0));
        if (copies.back()) continue;
        std::promise<LoadReply> failed;
        failed.set_exception(
            std::make_exception_ptr(FileSystemError(errno, "Couldn't hand a model file to the service")));
        return failed.get_future();
    }
    auto shared = std::make_shared<std::vector<UniqueFd>>(std::move(copies));
    return call<LoadReply>(
        [&](BlobReply reply) { proxy_.load(MessageCoding::encode(request), std::move(*shared), std::move(reply)); });
}

std::future<ServiceStatus> InferenceClient::unload(std::optional<ModelRole> role) {
    const std::string name = role ? rawValue(*role) : "all";
    return call<ServiceStatus>([&](BlobReply reply) { proxy_.unload(name, std::move(reply)); });
}

// The handler is registered before the request goes out, so that the first token cannot arrive
// ahead of it. The cleanup lambda holds the router and the id by value because the reply may come
// after the request object is gone.
std::future<GenerateReply> InferenceClient::generate(const GenerateRequest& request, TokenRouter::Handler onToken) {
    router_->add(request.id, std::move(onToken));
    return call<GenerateReply>(
        [&](BlobReply reply) { proxy_.generate(MessageCoding::encodeMessage(request), std::move(reply)); },
        [router = router_, id = request.id] { router->remove(id); });
}

void InferenceClient::cancel(const std::string& id) { proxy_.cancel(id); }

std::future<EmbedReply> InferenceClient::embed(const EmbedRequest& request) {
    return call<EmbedReply>([&](BlobReply reply) { proxy_.embed(MessageCoding::encode(request), std::move(reply)); });
}

std::future<RerankReply> InferenceClient::rerank(const RerankRequest& request) {
    return call<RerankReply>([&](BlobReply reply) { proxy_.rerank(MessageCoding::encode(request), std::move(reply)); });
}

std::future<ClassifyReply> InferenceClient::classify(const ClassifyRequest& request) {
    return call<ClassifyReply>(
        [&](BlobReply reply) { proxy_.classify(MessageCoding::encodeMessage(request), std::move(reply)); });
}

std::future<CountReply> InferenceClient::count(const CountRequest& request) {
    return call<CountReply>([&](BlobReply reply) { proxy_.count(MessageCoding::encode(request), std::move(reply)); });
}

std::future<ServiceStatus> InferenceClient::status() {
    return call<ServiceStatus>([&](BlobReply reply) { proxy_.statusWithReply(std::move(reply)); });
}

// With no running connection this returns at once, and waitFor then spends the time left on the
// future alone, under the same deadline.
void InferenceClient::receiveUntil(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline) {
    // A call that failed before it was sent is answered from a task thread, which wakes no one
    // here: at most this wait's deadline passes first.
    if (std::shared_ptr<Connection> connection = service_->runningConnection())
        connection->receiveUntil(done, deadline);
}

// Checks in the same order as the futures' path: not installed, then a failed connection, then a
// reply that does not decode, each thrown directly.
ServiceStatus InferenceClient::statusNow() {
    if (!installed_) throw InferenceClientError(InferenceClientError::Case::noProxy);
    Result<Blob> reply = proxy_.status();
    if (!reply) throw InferenceConnectionError(reply.error());
    return MessageCoding::decode<ServiceStatus>(reply.value());
}

void InferenceClient::quit() {
    proxy_.quit();
    // The service is given the time to read its quit and end itself.
    service_->endGracefully(std::chrono::seconds(2));
}

} // namespace qor
