#pragma once

// The importer's second look: the pages of a document whose figures disagree with its card read
// again with the card's problems as a note, and the prose, card and index rebuilt from them; kept
// only when the problems became fewer.

#include "pipeline/Importer.h"

namespace qor {

class SecondLookStage {
public:
    using Steps = Importer::Steps;

    static void secondLook(const LanedStore& store, const ImportJob& job, const SharedBytes& pdf,
                           const SettingsPipeline& settings, const Steps& steps);
};

} // namespace qor
