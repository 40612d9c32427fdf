/*
 * Turns the engine's callback interface into plain calls for tests and benchmarks, and builds
 * small requests and pictures for them. Each blocking method of EngineCalls hands the engine a
 * callback that fills a promise and then waits on its future; start returns the future instead,
 * for tests that need several requests in flight. The load helpers fix small context and batch
 * sizes that tests elsewhere count on in their numbers.
 */
#pragma once

#include "QorLlama/LlamaEngine.h"

#include "tests/tools/TestModels.h"

#include <fcntl.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <vector>

namespace qor::testing {

// A path that can't be opened puts -1 in the list instead of failing here, so the error shows up
// in whatever reads the descriptor. Tests that build a model directly close the descriptors
// themselves once it is built.
inline std::vector<int> openFiles(const std::vector<std::filesystem::path>& paths) {
    std::vector<int> fds;
    for (const auto& path : paths) {
        fds.push_back(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    }
    return fds;
}

// Blocking calls on an engine, for tests and benchmarks.
class EngineCalls {
public:
    explicit EngineCalls(std::shared_ptr<LlamaEngine> e) : engine(std::move(e)) {}

    LoadReply load(ModelRole role, const std::vector<std::filesystem::path>& files, LoadRequest request) {
        // The role argument wins over the one in the request, so textLoad() can also serve for a
        // projector or a draft.
        request.role = role;
        return wait<LoadReply>([&](auto done) { engine->load(request, openFiles(files), done); });
    }
    ServiceStatus unload(const std::string& role) {
        return wait<ServiceStatus>([&](auto done) { engine->unload(role, done); });
    }
    ServiceStatus status() {
        return wait<ServiceStatus>([&](auto done) { engine->status(done); });
    }
    EmbedReply embed(std::vector<std::string> texts) {
        return wait<EmbedReply>([&](auto done) { engine->embed(EmbedRequest{std::move(texts)}, done); });
    }
    RerankReply rerank(std::string query, std::vector<std::string> documents) {
        return wait<RerankReply>([&](auto done) {
            engine->rerank(RerankRequest{std::move(query), std::move(documents)}, done);
        });
    }
    CountReply count(std::vector<std::string> texts) {
        return wait<CountReply>([&](auto done) { engine->count(CountRequest{std::move(texts)}, done); });
    }
    GenerateReply generate(GenerateRequest request, Slot::TokenHandler onToken = {}) {
        return wait<GenerateReply>([&](auto done) { engine->generate(std::move(request), std::move(onToken), done); });
    }
    ImageEncodeCounts imageEncodes() {
        return wait<ImageEncodeCounts>([&](auto done) { engine->imageEncodes(done); });
    }
    std::future<GenerateReply> start(GenerateRequest request, Slot::TokenHandler onToken = {}) {
        // start returns before the reply comes, so the callback has to share ownership of the
        // promise.
        auto promise = std::make_shared<std::promise<GenerateReply>>();
        auto future = promise->get_future();
        engine->generate(std::move(request), std::move(onToken),
                         [promise](const GenerateReply& reply) { promise->set_value(reply); });
        return future;
    }

    std::shared_ptr<LlamaEngine> engine;

private:
    // Blocks until the engine calls back, for ever if it doesn't. The callback holds its own share
    // of the promise, which may be needed for a moment after get() has already returned here.
    template <typename T, typename Call>
    T wait(Call call) {
        auto promise = std::make_shared<std::promise<T>>();
        auto future = promise->get_future();
        call([promise](const T& value) { promise->set_value(value); });
        return future.get();
    }
};

inline LoadRequest textLoad(int64_t slots = 4, int64_t draftTokens = 0, int64_t batchSize = 256) {
    // The batch size is given twice, for two fields of the request, and the context is 2048
    // tokens.
    return LoadRequest{ModelRole::llm, 2048, slots, batchSize, batchSize, draftTokens};
}

inline LoadRequest poolingLoad(ModelRole role) { return LoadRequest{role, 512, 4, 128, 128, 0}; }

inline GenerateRequest chat(std::string id, std::string userText, int64_t maxTokens) {
    GenerateRequest request;
    request.id = std::move(id);
    request.messages = {ChatMessage{"system", "You are terse."}, ChatMessage{"user", std::move(userText)}};
    request.maxTokens = maxTokens;
    return request;
}

// A small uncompressed BMP: the projector's image reader takes it like any picture.
inline Bytes bitmap(int width, int height) {
    // BMP rows are padded to a multiple of 4 bytes: a width of 40 gives 120 bytes, a width of 41
    // gives 123 and so 124.
    const int rowBytes = (width * 3 + 3) / 4 * 4;
    const int size = 54 + rowBytes * height;
    Bytes bytes(static_cast<size_t>(size), 0);
    const auto put32 = [&](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
        }
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, static_cast<uint32_t>(size));
    // The pixels start at byte 54, after the 14 bytes of the file header and the 40 of the info
    // header, whose size comes next. Numbers are written low byte first, as the format asks.
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    bytes[26] = 1;
    bytes[28] = 24;
    // Blue grows with x and green with y, so pixels differ across the picture; the cast wraps past
    // 255, as at x = 29, where 261 becomes 5. The padding bytes stay 0.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t at = 54 + static_cast<size_t>(y * rowBytes + x * 3);
            bytes[at] = static_cast<uint8_t>(x * 9);
            bytes[at + 1] = static_cast<uint8_t>(y * 9);
            bytes[at + 2] = 128;
        }
    }
    return bytes;
}

} // namespace qor::testing
