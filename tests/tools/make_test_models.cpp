// qor-make-test-models <out-dir> [--bench]: writes the tiny test models (and the benchmark model),
// and beside them every file name of the catalog's model sets as a link to the tiny model that
// does its job, so that the application pointed at the folder finds its model files there.
#include "tests/tools/TestModels.h"

#include <QorInference/ModelCatalog.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string_view>

namespace {

namespace fs = std::filesystem;

// Links by the tiny model's own name, so the folder can move; a link of an earlier run is replaced.
void link(const fs::path& folder, const std::string& name, const fs::path& target) {
    if (name.empty()) return;
    fs::remove(folder / name);
    fs::create_symlink(target.filename(), folder / name);
}

void layOutCatalogNames(const fs::path& folder, const qor::TestModelFiles& tiny) {
    for (const qor::MemoryTier tier : {qor::MemoryTier::lite, qor::MemoryTier::standard, qor::MemoryTier::plus,
                                       qor::MemoryTier::pro, qor::MemoryTier::max}) {
        const qor::TierModels set = qor::ModelCatalog::row(tier);
        for (const std::string& part : set.llmFiles()) link(folder, part, tiny.text);
        link(folder, set.projectorFile(), tiny.projector);
        link(folder, set.embedderFile(), tiny.embedding);
        if (const auto reranker = set.rerankerFile()) link(folder, *reranker, tiny.reranker);
        // The draft model must share the language model's vocabulary: the tiny text model does.
        if (const auto draft = set.draftFile()) link(folder, *draft, tiny.text);
    }
}

} // namespace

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
        layOutCatalogNames(argv[1], files);
        if (bench) {
            std::printf("%s\n", qor::writeBenchModel(argv[1]).c_str());
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "qor-make-test-models: %s\n", error.what());
        return 1;
    }
    return 0;
}
