#pragma once

#include <services/UserFacingError.h>

#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

namespace qor {

// A failure the model store detects itself; its text is the whole message the person reads.
class ModelStoreError : public std::runtime_error, public UserFacingError {
public:
    explicit ModelStoreError(const std::string& errorDescription) : std::runtime_error(errorDescription) {}
    std::optional<std::string> userDescription() const override { return what(); }
};

namespace ModelFiles {

// The folder of the model files: "Models" in the application's data folder ($XDG_DATA_HOME/Quorrel,
// by default ~/.local/share/Quorrel). QOR_TEST_MODELS, a development and test seam, names
// another folder, and so does QOR_SMALL_MODELS (see smallSetFolder). The first download creates it.
std::filesystem::path directory();

// The folder of the small real model set that scripts/models makes, when QOR_SMALL_MODELS names
// one: a development route that runs the application on small real models on any computer, in
// place of the set of this computer's tier.
std::optional<std::filesystem::path> smallSetFolder();

// Model file name to the SHA-256 of the published file, 64 lower-case hexadecimal digits. The
// table is a build input (QOR_MODEL_DIGESTS, a file in the form sha256sum writes); a file without
// an entry is not checked.
const std::map<std::string, std::string>& digests();

} // namespace ModelFiles

namespace CodeSignature {

// The team identifier this build was signed with (the build setting QOR_TEAM_IDENTIFIER); none
// for an unsigned build. Only its presence matters.
std::optional<std::string> teamIdentifier();

} // namespace CodeSignature

} // namespace qor
