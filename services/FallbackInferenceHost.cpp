/*
 * Answers the inference calls without running a model. Each handler that has a reply callback
 * calls it once before it returns, with a record whose error names the missing role or the
 * unreadable request, or with the process's status. No state is kept between calls.
 */
#include "FallbackInferenceHost.h"

#include <unistd.h>

#include <chrono>
#include <optional>

#include "ServiceMessages.h"

namespace qor {
namespace {

constexpr char kUndecodable[] = "undecodable request";

// Turns a decoding exception into an empty result, so a bad request becomes an error reply instead
// of leaving the handler.
template <class T>
std::optional<T> decoded(const Blob& blob) {
  try {
    return XPCCoding::decode<T>(blob);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

ServiceStatus currentStatus() {
  ServiceStatus status;
  status.pid = static_cast<std::int32_t>(::getpid());
  return status;
}

std::string notLoaded(ModelRole role) { return std::string(rawValue(role)) + " not loaded"; }

}  // namespace

// The request is decoded only to tell a bad one, answered with the decoder's own message, from a
// good one, answered with the missing engine. The files are not used.
void FallbackInferenceHost::load(Blob request, std::vector<UniqueFd>, BlobReply reply) {
  const auto start = std::chrono::steady_clock::now();
  LoadReply answer;
  try {
    XPCCoding::decode<LoadRequest>(request);
    answer.error = "model load failed: the inference engine is not available";
  } catch (const std::exception& error) {
    answer.error = error.what();
  }
  answer.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  reply(XPCCoding::encode(answer));
}

void FallbackInferenceHost::unload(std::string, BlobReply reply) { reply(XPCCoding::encode(currentStatus())); }

// The reply carries the request's id, or an empty one when the request could not be decoded.
void FallbackInferenceHost::generate(Blob request, BlobReply reply) {
  const std::optional<GenerateRequest> decodedRequest = decoded<GenerateRequest>(request);
  GenerateReply answer;
  answer.id = decodedRequest ? decodedRequest->id : std::string();
  answer.error = decodedRequest ? notLoaded(ModelRole::llm) : kUndecodable;
  reply(XPCCoding::encode(answer));
}

void FallbackInferenceHost::cancel(std::string) {}

// The request is not looked at, here as in `rerank` and `count`, so an undecodable one gets the
// same answer.
void FallbackInferenceHost::embed(Blob, BlobReply reply) {
  EmbedReply answer;
  answer.error = notLoaded(ModelRole::embedder);
  reply(XPCCoding::encode(answer));
}

void FallbackInferenceHost::rerank(Blob, BlobReply reply) {
  RerankReply answer;
  answer.error = notLoaded(ModelRole::reranker);
  reply(XPCCoding::encode(answer));
}

void FallbackInferenceHost::classify(Blob request, BlobReply reply) {
  ClassifyReply answer;
  answer.error = decoded<ClassifyRequest>(request) ? notLoaded(ModelRole::classifier) : kUndecodable;
  reply(XPCCoding::encode(answer));
}

void FallbackInferenceHost::count(Blob, BlobReply reply) {
  CountReply answer;
  answer.error = notLoaded(ModelRole::llm);
  reply(XPCCoding::encode(answer));
}

void FallbackInferenceHost::statusWithReply(BlobReply reply) { reply(XPCCoding::encode(currentStatus())); }

// `_exit` ends the process at once, without running exit handlers or static destructors.
void FallbackInferenceHost::quit() { ::_exit(0); }

}  // namespace qor
