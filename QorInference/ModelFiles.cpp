/*
 * Finds the folder of the model files from environment variables, read afresh on each call, and
 * hands out two values fixed at build time: the digest table and the team identifier. The first
 * variable that counts wins, and the data folder is the fallback.
 */
#include "QorInference/ModelFiles.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace qor {

namespace {

std::filesystem::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* user = getpwuid(getuid()); user && user->pw_dir) return user->pw_dir;
    return "/";
}

std::filesystem::path dataFolder() {
    // A relative value is passed over, so the folder doesn't shift with the working directory.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') return data;
    return homeFolder() / ".local" / "share";
}

} // namespace

namespace ModelFiles {

std::filesystem::path directory() {
    // With both variables set, the small set's folder wins over QOR_TEST_MODELS.
    if (const auto small = smallSetFolder()) return *small;
    if (const char* testModels = std::getenv("QOR_TEST_MODELS")) return testModels;
    return dataFolder() / "Quorrel" / "Models";
}

std::optional<std::filesystem::path> smallSetFolder() {
    const char* folder = std::getenv("QOR_SMALL_MODELS");
    if (folder == nullptr || *folder == '\0') return std::nullopt;
    return std::filesystem::path(folder);
}

// The table is built once, on the first call, so the reference stays good.
const std::map<std::string, std::string>& digests() {
    static const std::map<std::string, std::string> table{
#include "ModelDigests.inc"
    };
    return table;
}

} // namespace ModelFiles

namespace CodeSignature {

std::optional<std::string> teamIdentifier() {
    const std::string team = QOR_TEAM_IDENTIFIER;
    if (team.empty()) return std::nullopt;
    return team;
}

} // namespace CodeSignature

} // namespace qor
