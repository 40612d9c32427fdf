#pragma once

// The importer's picture stage: the pictures of a document's text-layer pages described by the
// model, at most 20 a document, largest first.

#include "pipeline/Importer.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace qor {

class PictureStage {
public:
    using Steps = Importer::Steps;

    // The pictures to describe: the undescribed ones with a box, largest first, within the budget.
    static std::vector<std::pair<std::int64_t, Box>>
    pictureWork(const std::vector<std::pair<std::int64_t, std::vector<PageElement>>>& pictures);
    static void describePictures(const LanedStore& store, const ImportJob& job, const SharedBytes& pdf,
                                 const Steps& steps);
};

} // namespace qor
