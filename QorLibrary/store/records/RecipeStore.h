#pragma once

// The recipes family of the store: web-agent recipes, one per host, and the hosts the agent may visit.

#include "records/AgentRecipe.h"
#include "store/core/StoreCore.h"

#include <optional>
#include <string>
#include <vector>

namespace qor {

class RecipeStore {
public:
    explicit RecipeStore(StoreCore& core);
    RecipeStore(const RecipeStore&) = delete;
    RecipeStore& operator=(const RecipeStore&) = delete;

    void saveRecipe(const AgentRecipe& recipe);
    void deleteRecipe(const std::string& host);
    std::optional<AgentRecipe> recipe(const std::string& host);
    std::vector<AgentRecipe> fetchRecipes();
    std::vector<std::string> fetchHosts();
    void removeHost(const std::string& host);
    void approveHosts(const std::vector<std::string>& hosts);

private:
    StoreCore& core_;
};

} // namespace qor
