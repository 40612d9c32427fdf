#pragma once

#include <services/UniqueFd.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct evp_md_ctx_st;

namespace qor {

struct ModelStore;

// Proves that model files are the expected ones by their SHA-256. A file that passed is
// remembered with a stamp of its size, status-change time and inode, so that checking it again
// while it is unchanged costs one fstat instead of a full read.
namespace ModelVerifier {

// File name to "<expected digest> <file stamp>".
using Cache = std::map<std::string, std::string>;
// Opens a model file by name for reading; may throw.
using Opener = std::function<UniqueFd(const std::string& name)>;

// The user default that keeps the cache between runs.
inline constexpr char cacheKey[] = "verifiedModels";
inline constexpr std::size_t readSize = 16 * 1024 * 1024;

// The packs, in the given order, that hold at least one bad file. The cache lives in the
// standard user defaults and is written back even when a check fails, so finished work is kept.
std::vector<std::string> verify(const ModelStore& store, const std::vector<std::string>& packs);
// The bad files among the names, in order; a name without an expected digest is not opened.
std::vector<std::string> badFiles(const std::vector<std::string>& names,
                                  const std::map<std::string, std::string>& digests, Cache& cache, const Opener& open);
UniqueFd openFile(const ModelStore& store, const std::string& name, const std::string& pack);
// "<size> <ctime seconds>.<ctime nanoseconds> <inode>".
std::string fileStamp(int file);
// Keeps in the standard user defaults that the file, as it is now, has the digest: the bytes were
// hashed on their way in, so the check that follows needs no read.
void remember(const std::string& name, const std::string& digest, int file);

// The SHA-256 of bytes given in order, as they arrive.
class Sha256 {
public:
    Sha256();
    void add(std::string_view bytes);
    // Adds the file's bytes from its start up to `length` or its end, whichever comes first.
    void addFile(int file, std::int64_t length);
    // 64 lower-case hexadecimal digits; ends the hashing.
    std::string finish();

private:
    std::unique_ptr<evp_md_ctx_st, void (*)(evp_md_ctx_st*)> context_;
};

// The digest of the whole file from its start, as 64 lower-case hexadecimal digits.
std::string sha256(int file);
std::string hex(std::span<const unsigned char> digest);

} // namespace ModelVerifier

} // namespace qor
