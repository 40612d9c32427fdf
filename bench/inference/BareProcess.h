#pragma once

// The bare llama_decode loop in a process of its own, started again from the benchmark's program
// with a wait's environment (the OpenMP runtime reads its wait as it loads), asked over a pipe
// for one decode or one prompt read at a time.
#include "bench/BenchChild.h"
#include "bench/inference/GenerationBench.h"

#include "QorLlama/LlamaModel.h"
#include "QorLlama/TextModel.h"

#include <QorInference/ModelCatalog.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qor::bench {

// The first argument that makes the program the bare loop's side.
inline constexpr const char* kBareArgument = "--bare";
// A bare decode on a count that collapses under the load stops here: its rate is known by then.
inline constexpr double kMostBareSeconds = 4;

inline const std::vector<ChatMessage>& storyAsked() {
    static const std::vector<ChatMessage> asked{{"user", "Write a long story about a lighthouse keeper and a storm."}};
    return asked;
}

// A background of about 2,000 characters, new for each `mark`, so that a first request never finds it cached.
inline std::string background(int mark) {
    std::string text = std::to_string(mark);
    while (text.size() < 1950) text += " Ledger line " + std::to_string(text.size()) + " paid.";
    return text;
}

// A prompt to read: a background and a short question, as the service gets it.
inline std::vector<ChatMessage> readAsked(int mark) {
    return {ChatMessage{"system", background(mark)}, ChatMessage{"user", "First?"}};
}

// The small set's reader, in the folder QOR_SMALL_MODEL_FILES names, and how the service loads it;
// none, said on stderr, without the folder. Neither OpenMP wait is left in this program's
// environment: the processes it starts are given theirs.
struct SmallReader {
    std::filesystem::path file;
    LoadRequest load;
};
inline std::optional<SmallReader> smallReader() {
    const char* folder = std::getenv("QOR_SMALL_MODEL_FILES");
    if (folder == nullptr || *folder == '\0') {
        std::fprintf(stderr, "QOR_SMALL_MODEL_FILES names no folder: run scripts/models and name its folder\n");
        return std::nullopt;
    }
    ::unsetenv("OMP_WAIT_POLICY");
    ::unsetenv("GOMP_SPINCOUNT");
    const TierModels set = ModelCatalog::smallSet();
    return SmallReader{std::filesystem::path(folder) / set.llmFiles().front(), set.loadRequest(ModelRole::llm)};
}

class BareProcess {
public:
    BareProcess(const std::string& program, const std::filesystem::path& model, const LoadRequest& load,
                const std::vector<std::string>& environment)
        : child_({program, kBareArgument, model.string(), std::to_string(load.contextLength),
                  std::to_string(load.slots), std::to_string(load.batchSize)},
                 environment) {}

    // Tokens per second over `tokens` decoded on `threads`; 0 when the process gave no answer.
    double decode(int threads, int tokens) {
        return child_.ask(std::to_string(threads) + " " + std::to_string(tokens), 0);
    }
    // Prompt tokens per second reading `readAsked`'s prompt on `threads`; 0 without an answer.
    double read(int threads) { return child_.ask(std::to_string(threads) + " 0", 0); }

private:
    ChildProcess child_;
};

// The child's side: "threads tokens" lines in (no tokens: a prompt read), a rate a line out, until
// its input closes. `argv` is the program's, its first argument `kBareArgument`.
inline int runBare(char** argv) {
    const char* model = argv[2];
    llama_backend_init();
    llama_log_set([](enum lm_ggml_log_level, const char*, void*) {}, nullptr);
    BareDecodeLoop loop(model, std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    if (!loop.ready()) return 1;
    const int fd = ::open(model, O_RDONLY | O_CLOEXEC);
    const auto templateModel = LlamaModel::load({fd}, 0);
    ::close(fd);
    const ChatTemplates templates(*templateModel);
    const std::string prompt = templates.apply(storyAsked(), true);
    const std::vector<llama_token> reading = loop.tokenize(templates.apply(readAsked(-1), true));
    int threads = 0, tokens = 0;
    while (std::scanf("%d %d", &threads, &tokens) == 2) {
        const double rate = tokens > 0 ? loop.decode(threads, tokens, prompt, kMostBareSeconds).tokensPerSecond
                                       : loop.readRate(threads, reading).tokensPerSecond;
        std::printf("%f\n", rate);
        std::fflush(stdout);
    }
    return 0;
}

} // namespace qor::bench
