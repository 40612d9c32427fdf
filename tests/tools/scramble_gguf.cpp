// qor-scramble-gguf <model.gguf> <out.gguf> [seed]: writes a copy of a model that cannot read: the
// quantisation blocks of every tensor of two or more dimensions are shuffled within it, while the
// metadata (vocabulary, chat template, shapes) and every one-dimensional tensor stay byte for byte.
// The copy loads and runs at the same speed, so a test that still passes on it asserts nothing
// that the model read.
#include <ggml.h>
#include <gguf.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::vector<char> readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Shuffles the blocks of [data, data + size) in place, each block `block` bytes long.
void shuffleBlocks(char* data, std::size_t size, std::size_t block, std::mt19937_64& random) {
    const std::size_t count = size / block;
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::shuffle(order.begin(), order.end(), random);
    std::vector<char> shuffled(count * block);
    for (std::size_t i = 0; i < count; ++i) std::memcpy(shuffled.data() + i * block, data + order[i] * block, block);
    std::memcpy(data, shuffled.data(), shuffled.size());
}

// The number of tensors shuffled.
int scramble(const fs::path& from, const fs::path& to, std::uint64_t seed) {
    lm_gguf_init_params params{};
    params.no_alloc = true;
    params.ctx = nullptr;
    lm_gguf_context* gguf = lm_gguf_init_from_file(from.c_str(), params);
    if (gguf == nullptr) throw std::runtime_error(from.string() + " is not a GGUF file");
    std::vector<char> bytes = readAll(from);
    const std::size_t data = lm_gguf_get_data_offset(gguf);
    std::mt19937_64 random(seed);
    int shuffled = 0;
    for (std::int64_t t = 0; t < lm_gguf_get_n_tensors(gguf); ++t) {
        const std::int64_t* ne = lm_gguf_get_tensor_ne(gguf, t);
        if (ne[1] <= 1) continue;
        const std::size_t offset = data + lm_gguf_get_tensor_offset(gguf, t);
        const std::size_t size = lm_gguf_get_tensor_size(gguf, t);
        if (offset + size > bytes.size()) {
            lm_gguf_free(gguf);
            throw std::runtime_error(from.string() + ": a tensor lies past the file's end");
        }
        shuffleBlocks(bytes.data() + offset, size, lm_ggml_type_size(lm_gguf_get_tensor_type(gguf, t)), random);
        ++shuffled;
    }
    lm_gguf_free(gguf);
    const fs::path temporary = fs::path(to.string() + ".tmp." + std::to_string(::getpid()));
    {
        std::ofstream out(temporary, std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + to.string());
    }
    fs::rename(temporary, to);
    return shuffled;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fputs("usage: qor-scramble-gguf <model.gguf> <out.gguf> [seed]\n", stderr);
        return 2;
    }
    try {
        const std::uint64_t seed = argc == 4 ? std::strtoull(argv[3], nullptr, 10) : 7;
        const int shuffled = scramble(argv[1], argv[2], seed);
        std::printf("%s: %d tensors shuffled\n", argv[2], shuffled);
        return shuffled > 0 ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "qor-scramble-gguf: %s\n", error.what());
        return 1;
    }
}
