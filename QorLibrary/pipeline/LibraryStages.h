#pragma once

// The stages an opened library hands its importer: its page reader, prose writer, indexer and
// model session behind the importer's closures.

#include "pipeline/Importer.h"

#include <memory>

namespace qor {

class LibraryModels;

class LibraryStages {
public:
    static Importer::Stages make(std::shared_ptr<const LibraryModels> models);
};

} // namespace qor
