#pragma once

// The library schema as an ordered list of migration steps; user_version counts the steps applied.

#include <string>
#include <vector>

namespace qor {

using MigrationStep = std::vector<std::string>;

namespace schema {

// The 66 steps in order; steps[0] is step 1.
std::vector<MigrationStep> migrationStepList();

// Puts the steps built from tables of names (14, 17, 26, 27, 49, 55, 58) into a list indexed
// by step number.
void assembleSteps(std::vector<MigrationStep>& steps);

struct DefaultCategory {
    const char* name;
    const char* icon;
    const char* color;
    const char* accountCode;
};

struct DefaultAccount {
    const char* code;
    const char* name;
    const char* type;
};

// The 18 categories and the 62 accounts every new library starts with.
const std::vector<DefaultCategory>& defaultCategories();
const std::vector<DefaultAccount>& defaultChart();

} // namespace schema
} // namespace qor
