#pragma once

// A web-agent recording: the clicks that lead from a site's start page to a statement download.
// Its JSON text is the one stored form of a recipe.

#include "bank/BankCSVMapping.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qor {

struct AgentRecipe {
    struct Target {
        std::string css;
        std::string tag;
        std::string label;
        bool operator==(const Target&) const = default;
    };

    // How a bank file this recipe downloads goes into the bank import.
    struct CSVImport {
        std::int64_t account = 0;
        BankCSVMapping mapping;
        std::optional<std::vector<std::string>> header;

        // Whether the file has the header row the import was set up with.
        bool matches(const std::string& csv) const;
        bool operator==(const CSVImport&) const = default;
    };

    std::string host;
    std::string start;
    std::vector<Target> steps;
    std::vector<std::string> hosts;
    std::optional<CSVImport> csvImport;

    bool operator==(const AgentRecipe&) const = default;
};

std::string recipeJSON(const AgentRecipe& recipe);
// None when the text is not a readable recipe.
std::optional<AgentRecipe> recipeFromJSON(const std::string& text);

} // namespace qor
