/*
 * Starts an inference service program behind a connection and turns its callback-style calls into
 * futures, which the loading and status helpers wait on and generation hands back. Streamed tokens
 * take a separate path: they come in through the exported client handler and gather per request
 * id, where a test can read them while the reply is still pending.
 */
#pragma once

// The application's side of a real inference service process, with blocking calls,
// for tests and benchmarks.
#include "services/ServiceMessages.h"
#include "services/ServiceProcess.h"
#include "services/ServiceInterfaces.h"

#include <fcntl.h>

#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace qor::testing {

// The application's side of the token callback: pieces per request id, in arrival order.
class Pieces final : public QorInferenceClientInterface {
public:
    void token(std::string id, std::string piece) override {
        std::lock_guard guard(lock);
        received[id].push_back(std::move(piece));
    }
    // Returns a copy, so the caller can go through it while more pieces arrive. Asking for an
    // unknown id adds an empty entry to `received`.
    std::vector<std::string> of(const std::string& id) {
        std::lock_guard guard(lock);
        return received[id];
    }

    std::mutex lock;
    std::map<std::string, std::vector<std::string>> received;
};

class Service {
public:
    // `environment`: "NAME=value" entries for the service program besides the test's own.
    explicit Service(const std::filesystem::path& program, std::vector<std::string> environment = {})
        : connection(std::make_shared<ServiceConnection>(
              "test.inference", ServiceLaunch{program, {}, withoutBacktrace(std::move(environment))})),
          pieces(std::make_shared<Pieces>()), proxy(connection) {
        connection->setExportedHandler(ServiceInterfaces::inferenceClient(pieces));
    }

    template <typename T>
    static std::future<T> expect(std::function<void(BlobReply)> call) {
        // Shared because std::function needs a copyable callable and a promise can only be moved;
        // the callback's copy also keeps it alive after this function returns.
        auto promise = std::make_shared<std::promise<T>>();
        auto future = promise->get_future();
        call([promise](Result<Blob> result) {
            // A failed call or an undecodable reply throws from the future's get(). An error the
            // service reports inside its reply does not: it stays in the decoded value.
            if (!result) {
                promise->set_exception(std::make_exception_ptr(std::runtime_error(result.error().message)));
                return;
            }
            try {
                promise->set_value(MessageCoding::decode<T>(result.value()));
            } catch (...) {
                promise->set_exception(std::current_exception());
            }
        });
        return future;
    }

    LoadReply load(ModelRole role, const std::filesystem::path& file, LoadRequest request) {
        // The role argument wins over the one in the request, so a caller may pass `{}`.
        request.role = role;
        std::vector<UniqueFd> files;
        files.emplace_back(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
        return expect<LoadReply>([&](BlobReply reply) {
                   proxy.load(MessageCoding::encode(request), std::move(files), std::move(reply));
               })
            .get();
    }
    ServiceStatus status() {
        return expect<ServiceStatus>([&](BlobReply reply) { proxy.statusWithReply(std::move(reply)); }).get();
    }
    std::future<GenerateReply> generate(const Blob& request) {
        return expect<GenerateReply>([&](BlobReply reply) { proxy.generate(request, std::move(reply)); });
    }

    // Declared before `proxy`, which is initialised from it: members are built in declaration
    // order.
    std::shared_ptr<ServiceConnection> connection;
    std::shared_ptr<Pieces> pieces;
    InferenceProxy proxy;

private:
    static std::vector<std::string> withoutBacktrace(std::vector<std::string> environment) {
        environment.push_back("LM_GGML_NO_BACKTRACE=1");
        return environment;
    }
};

} // namespace qor::testing
