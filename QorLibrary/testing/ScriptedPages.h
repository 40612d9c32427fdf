#pragma once

// Replies of the scripted inference service made from the text a request carries, for running the
// application without real models: each reply has the shape its request's schema asks for and is
// filled from the document's own lines (its first line as the issuer, labelled lines, printed dates
// and amounts), so a card's figures are on its page and a name printed on several documents is
// named alike on each. Vectors are word counts folded into a fixed width, so texts sharing words
// lie close; reranking scores the share of the question's words a text holds. It reads no image:
// a page without a text layer gets an empty transcript.

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace qor::ScriptedPages {

// The reply text to a generation request, as the service reads it (messages, jsonSchema).
std::string generate(const nlohmann::json& request);
std::vector<std::vector<float>> embed(const std::vector<std::string>& texts);
std::vector<double> rerank(const std::string& query, const std::vector<std::string>& documents);
std::vector<std::int64_t> count(const std::vector<std::string>& texts);

} // namespace qor::ScriptedPages
