#pragma once

// Folders, files, contents and stores for the tests of the model code.
#include "QorInference/ModelCatalog.h"
#include "QorInference/ModelStore.h"
#include "QorInference/ModelVerifier.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>

namespace qor::testing {

// A private folder that is removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qor-models-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Sets an environment variable, or unsets it for none, while it lives.
class EnvironmentVariable {
public:
    EnvironmentVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvironmentVariable() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// In one read: the test programs build without optimisation, where reading hundreds of megabytes a
// character at a time takes most of a test's time.
inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// Bytes that look like model weights: no pattern a range mix-up could hide in.
inline std::string randomBytes(std::size_t size, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::string bytes(size, '\0');
    std::size_t at = 0;
    for (; at + 8 <= size; at += 8) {
        const std::uint64_t word = random();
        std::memcpy(bytes.data() + at, &word, 8);
    }
    for (; at < size; ++at) bytes[at] = static_cast<char>(random());
    return bytes;
}

// In one pass over the whole text, apart from the verifier's own reading.
inline std::string sha256Of(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
    return ModelVerifier::hex({digest, size});
}

inline std::string sha256Of(const std::filesystem::path& path) { return sha256Of(readFile(path)); }

// Runs `call` and gives the text of the Error it throws.
template <class Error, class Call>
std::string errorText(Call&& call) {
    try {
        call();
    } catch (const Error& error) {
        return error.what();
    }
    return "(no error of the expected kind)";
}

template <class Call>
std::string storeError(Call&& call) {
    return errorText<ModelStoreError>(std::forward<Call>(call));
}

// A store on the asset-pack route of an unsigned build, keeping its files in `folder`, nothing pinned.
inline ModelStore storeIn(const std::filesystem::path& folder) {
    ModelStore store;
    store.directory = folder;
    store.modelsURL.reset();
    store.teamIdentifier.reset();
    store.packsURL.reset();
    store.digests.clear();
    return store;
}

// Writes every file of the pack, each with its own bytes.
inline void putPack(const std::filesystem::path& folder, const std::string& pack,
                    const std::string& contents = "weights") {
    for (const auto& name : ModelCatalog::files(pack)) writeFile(folder / name, contents + " of " + name);
}

// A store on the direct route to `url`, keeping its files in `folder`, with short waits between tries.
inline ModelStore directStore(const std::filesystem::path& folder, const std::string& url,
                              std::map<std::string, std::string> digests = {}) {
    ModelStore store = storeIn(folder);
    store.modelsURL = url;
    store.digests = std::move(digests);
    store.retryStep = std::chrono::milliseconds(20);
    return store;
}

} // namespace qor::testing
