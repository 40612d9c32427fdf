// qor-make-test-models <out-dir> [--bench]: writes the tiny test models (and the benchmark model).
#include "tests/tools/TestModels.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>

int main(int argc, char** argv) {
    // On an abort ggml would otherwise attach gdb to print a backtrace.
    ::setenv("LM_GGML_NO_BACKTRACE", "1", 0);
    const bool bench = argc == 3 && std::string_view(argv[2]) == "--bench";
    if (argc != 2 && !bench) {
        std::fputs("usage: qor-make-test-models <out-dir> [--bench]\n", stderr);
        return 2;
    }
    try {
        const qor::TestModelFiles files = qor::writeTestModels(argv[1]);
        for (const auto& path : {files.text, files.embedding, files.reranker, files.projector}) {
            std::printf("%s\n", path.c_str());
        }
        if (bench) {
            std::printf("%s\n", qor::writeBenchModel(argv[1]).c_str());
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "qor-make-test-models: %s\n", error.what());
        return 1;
    }
    return 0;
}
