#pragma once

#include "services/ServiceInterfaces.h"

#include <memory>
#include <mutex>

namespace qor {

class LlamaEngine;

// What one connection of the inference service exports: decodes each call, hands it to
// the process's one engine and answers it exactly once; generated pieces stream back
// through the application's client object on the same connection.
class InferenceConnection final : public QorInferenceInterface {
public:
    InferenceConnection(std::shared_ptr<LlamaEngine> engine, std::shared_ptr<QorInferenceClientInterface> client);

    void load(Blob request, std::vector<UniqueFd> files, BlobReply reply) override;
    void unload(std::string role, BlobReply reply) override;
    void generate(Message request, BlobReply reply) override;
    void cancel(std::string id) override;
    void embed(Blob request, BlobReply reply) override;
    void rerank(Blob request, BlobReply reply) override;
    void classify(Message request, BlobReply reply) override;
    void count(Blob request, BlobReply reply) override;
    void statusWithReply(BlobReply reply) override;
    [[noreturn]] void quit() override;

private:
    std::shared_ptr<LlamaEngine> engine_;
    // Shared with running generations, which may outlive this object.
    struct Client {
        std::mutex lock;
        std::shared_ptr<QorInferenceClientInterface> proxy;
    };
    std::shared_ptr<Client> client_;
};

} // namespace qor
