#pragma once

// The model catalog as the model views read it, kept apart from Qt's keywords.

#include <stop_token>
#include <string>
#include <vector>

namespace qor {

enum class AIMode;
class LibraryModels;

namespace ModelSets {

// The packs of the mode's model set: language model, embedder, then reranker, classifier, draft.
std::vector<std::string> packsOf(AIMode mode);
// The label of a pack's job ("Page reader", "Search"), or its name when it has none.
std::string label(const std::string& pack);
// Whether the set a mode runs has a draft head to load.
bool hasDraftHead(AIMode mode);
// Loads every model of an open library now, in parallel; failures are left for their first use.
void loadAll(const LibraryModels& models, std::stop_token stop);

} // namespace ModelSets

} // namespace qor
