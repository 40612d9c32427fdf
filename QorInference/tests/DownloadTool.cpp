// Downloads one model file as the application does, for the tests that kill a download midway:
//   qor-model-download <models address> <folder> <file name> [<sha256>]
#include "QorInference/ModelStore.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <models address> <folder> <file name> [<sha256>]\n", argv[0]);
        return 2;
    }
    qor::ModelStore store;
    store.modelsURL = argv[1];
    store.directory = argv[2];
    store.digests.clear();
    if (argc > 4) store.digests[argv[3]] = argv[4];
    try {
        qor::DirectDownload(store).download(argv[3], {}, 0, 1);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
