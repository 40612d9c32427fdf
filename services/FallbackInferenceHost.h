#pragma once

#include <memory>

#include "XPCInterfaces.h"

namespace qor {

// The inference service's answers while it has no engine: every call gets the reply its records
// give for a missing model, status and unload report the process, quit ends it.
class FallbackInferenceHost final : public QorInferenceXPC {
 public:
  void load(Blob request, std::vector<UniqueFd> files, BlobReply reply) override;
  void unload(std::string role, BlobReply reply) override;
  void generate(Blob request, BlobReply reply) override;
  void cancel(std::string id) override;
  void embed(Blob request, BlobReply reply) override;
  void rerank(Blob request, BlobReply reply) override;
  void classify(Blob request, BlobReply reply) override;
  void count(Blob request, BlobReply reply) override;
  void statusWithReply(BlobReply reply) override;
  [[noreturn]] void quit() override;
};

}  // namespace qor
