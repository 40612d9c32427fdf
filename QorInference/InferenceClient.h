#pragma once

#include "QorInference/TokenRouter.h"

#include <services/ServiceMessages.h>
#include <services/ServiceProcess.h>
#include <services/UniqueFd.h>
#include <services/ServiceInterfaces.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qor {

// No service answers to the inference interface under the client's name; nothing was sent.
class InferenceClientError : public std::runtime_error {
public:
    enum class Case { noProxy };

    explicit InferenceClientError(Case kind);
    Case kind;

    bool operator==(const InferenceClientError& other) const { return kind == other.kind; }
};

// The connection failed under a call: the service ended, or could not be started or reached.
class InferenceConnectionError : public std::runtime_error {
public:
    explicit InferenceConnectionError(ConnectionError error);
    ConnectionError error;
};

// The application's one road to the inference service. Each request crosses as one JSON blob
// and its reply comes back as one; the pieces of a generation stream back on the same
// connection to the handler of the request they belong to.
//
// Calls may come from any thread, and any number may be in flight at once: each returns at once
// with the future of its reply, which holds the decoded reply record or throws
// InferenceClientError, InferenceConnectionError or the DecodingError of a reply that does not
// decode. The client adds no policy: it does not look at a reply's error, retries nothing and
// has no time limit of its own. The connection, and so the service, starts with the first call
// and again with the first call after it dropped.
class InferenceClient {
public:
    // The application's own service, ".inference" after its (empty) bundle identifier.
    InferenceClient();
    explicit InferenceClient(std::string serviceName);
    InferenceClient(const InferenceClient&) = delete;
    InferenceClient& operator=(const InferenceClient&) = delete;

    const std::string& serviceName() const { return serviceName_; }

    // The caller keeps its files: the service gets copies of the descriptors.
    std::future<LoadReply> load(const LoadRequest& request, const std::vector<UniqueFd>& files);
    // One role, or every model when none is given.
    std::future<ServiceStatus> unload(std::optional<ModelRole> role);
    // onToken runs on the thread that receives the piece (the connection's, or one in `waitFor`),
    // once per piece, before the reply is ready.
    std::future<GenerateReply> generate(const GenerateRequest& request, TokenRouter::Handler onToken);
    // The generation ends and answers through its own call. Sent only to a running service.
    void cancel(const std::string& id);
    std::future<EmbedReply> embed(const EmbedRequest& request);
    std::future<RerankReply> rerank(const RerankRequest& request);
    std::future<ClassifyReply> classify(const ClassifyRequest& request);
    std::future<CountReply> count(const CountRequest& request);
    std::future<ServiceStatus> status();
    // Waits at most `span` for the future of one of this client's calls, as its `wait_for` does.
    // While no other thread reads the service's connection, this thread takes frames off it itself,
    // so that the reply reaches it without a hand-off from the connection's reader: on a busy
    // machine that hand-off can cost one of the scheduler's time slices, a round trip many times
    // over. What else this thread receives meanwhile (tokens, other calls' replies) is handled on it.
    template <class Reply>
    std::future_status waitFor(const std::future<Reply>& reply, std::chrono::nanoseconds span);
    // The status waited for on this thread, which takes the reply off the connection itself while no
    // other thread reads it: one hand-off fewer than a future's, for a caller that waits at once.
    // Throws what the future's `get` would. The service answers a status at once, also while it works.
    ServiceStatus statusNow();
    // Asks the service to end and drops the connection; the next call starts it again.
    void quit();

    const TokenRouter& router() const { return *router_; }

private:
    void receiveUntil(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline);
    template <class Reply>
    std::future<Reply> call(const std::function<void(BlobReply)>& send, std::function<void()> settled = {});

    std::string serviceName_;
    bool installed_;
    std::shared_ptr<ServiceConnection> service_;
    std::shared_ptr<TokenRouter> router_;
    InferenceProxy proxy_;
};

template <class Reply>
std::future_status InferenceClient::waitFor(const std::future<Reply>& reply, std::chrono::nanoseconds span) {
    const auto deadline = std::chrono::steady_clock::now() + span;
    receiveUntil([&] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, deadline);
    return reply.wait_until(deadline);
}

} // namespace qor
