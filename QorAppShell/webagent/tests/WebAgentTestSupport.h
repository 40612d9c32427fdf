#pragma once

#include <filesystem>
#include <string>

namespace qor::test {

// How long a test waits for the library and the task layer on a loaded machine.
inline constexpr int patience = 30000;

// A data home of the test program's own, set before the staging folders are first asked for.
const std::filesystem::path& webAgentDataHome();
// The picture samples' own (one definition for every test program that links both).
void writeFile(const std::filesystem::path& file, const std::string& bytes);
std::string readFile(const std::filesystem::path& file);

} // namespace qor::test
