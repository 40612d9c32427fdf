#pragma once

// The model functions an open library hands to its readers, bound to one model session, one
// inference client and one page-service client and shared by everything that holds them. They
// decide how requests are cleaned before they reach the model, which requests a caller may cancel
// by stopping, how a dropped page service is retried and how failures are worded.
//
// Calls block the calling thread; the clients must outlive this value.

#include "reading/ModelPageReader.h"
#include "reading/ModelSession.h"

#include <QorPages/Gate.h>
#include <services/GenerationMessages.h>
#include <services/PageMessages.h>
#include <services/SharedBytes.h>
#include <QorInference/TokenRouter.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace qor {

class PagesClient;

// The request with every message's content cleaned of chat-template control tokens ("<|…|>",
// also with single angle quotation marks), each replaced by one space, and every "<|" left over
// written "‹|", so that text in a document never reaches the model as a control token.
GenerateRequest sanitizeGenerateRequest(GenerateRequest request);

class LibraryModels {
public:
    LibraryModels(std::shared_ptr<ModelSession> session, InferenceClient& inference, PagesClient& pages);

    const std::shared_ptr<ModelSession>& session() const { return session_; }

    // The request cleaned, once the language model is loaded. Stopping an interactive request
    // cancels it at the service and its reply comes back as cancelled; any other request leaves
    // with ModelCancelled and is cancelled by the caller that set its deadline. An error reply is
    // returned; a failed load is thrown, and makes the service start afresh on the next call. A
    // streamed request is run again after a loss of the service only when onRestart is given, and
    // onRestart is told before its pieces start again.
    GenerateReply generate(GenerateRequest request, bool interactive, TokenRouter::Handler onToken = {},
                           std::stop_token stop = {}, const std::function<void()>& onRestart = {}) const;
    // An interactive generation's text; an error reply throws PageReadError with its text.
    std::string think(GenerateRequest request, std::stop_token stop = {}) const;
    // Errors of the service's reply throw PageReadError "embed: …" and "rerank: …".
    std::vector<std::vector<float>> embed(const std::vector<std::string>& texts, std::stop_token stop = {}) const;
    std::vector<double> rerank(const std::string& query, const std::vector<std::string>& documents,
                               std::stop_token stop = {}) const;
    // Whether the set has a reranker the model catalog knows.
    bool reranks() const;
    // The service's counts, or the estimate when it cannot count them; never fails, but stopping
    // leaves with ModelCancelled.
    std::vector<std::int64_t> count(const std::vector<std::string>& texts, std::stop_token stop = {}) const;
    // The page's classes from the set's classifier model; without one the reading model answers
    // the page question, one page at a time. An answer it cannot use is an error reply; stopping
    // leaves with ModelCancelled.
    ClassifyReply classify(const Bytes& png, std::stop_token stop = {}) const;
    // A page read under 120 seconds, read once more after the page service dropped under it;
    // stopping leaves with ModelCancelled at once, without waiting for the service.
    PageReply render(const PageRequest& request, const SharedBytes& pdf, std::stop_token stop = {}) const;
    void cancel(const std::string& id) const;

    // The page reader over these functions; it keeps them alive.
    static ModelPageReader pageReader(std::shared_ptr<const LibraryModels> models);

private:
    void loadLanguageModel(std::stop_token stop) const;

    std::shared_ptr<ModelSession> session_;
    std::shared_ptr<Gate> pageQuestions_ = std::make_shared<Gate>(1);
    InferenceClient& inference_;
    PagesClient& pages_;
};

} // namespace qor
