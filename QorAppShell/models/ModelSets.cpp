/*
 * Answers the views' questions about a mode's packs from ModelCatalog, and hands the loading of an
 * open library's models to its session.
 */
#include "models/ModelSets.h"

#include <QorInference/AIMode.h>
#include <QorInference/ModelCatalog.h>
#include <reading/LibraryModels.h>
#include <reading/ModelSession.h>

namespace qor {

namespace ModelSets {

std::vector<std::string> packsOf(AIMode mode) { return ModelCatalog::forMode(mode).allPacks(); }

// Asks only whether the catalog names a draft pack, not whether its files are present.
bool hasDraftHead(AIMode mode) { return ModelCatalog::forMode(mode).draftPack.has_value(); }

std::string label(const std::string& pack) {
    const auto& table = ModelCatalog::packTable();
    const auto found = table.find(pack);
    return found == table.end() ? pack : found->second;
}

void loadAll(const LibraryModels& models, std::stop_token stop) {
    models.session()->loadAll(true, true, std::move(stop));
}

} // namespace ModelSets

} // namespace qor
