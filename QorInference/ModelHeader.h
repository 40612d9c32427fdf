#pragma once

#include <cstdint>
#include <string>

namespace qor {

// What a model file's GGUF header may declare before the file goes to the engine. The engine
// compares every tensor's and every entry's name with all those before it and makes the declared
// values first, so a header of a few MB that declares 80,000 tensors took it 45 s, and an array of
// 25 million empty names 1.5 GB. A model's file declares a few hundred to two thousand tensors,
// fifty entries and a tokenizer of a quarter of a million words in about 10 MB.
namespace ModelHeader {

inline constexpr std::int64_t mostTensors = 16'384;
inline constexpr std::int64_t mostEntries = 4'096;
// The values of all of the header's lists together.
inline constexpr std::uint64_t mostListed = 4 * 1024 * 1024;
inline constexpr std::uint64_t mostBytes = 64 * 1024 * 1024;

// Throws a ModelStoreError that names the file by its job when its header declares more than a
// model's file has. What is no regular GGUF file, of a version this walk doesn't know, or is cut
// short is passed over: the engine refuses it in its own words. Reads the header only.
void check(int file, const std::string& name);

} // namespace ModelHeader

} // namespace qor
