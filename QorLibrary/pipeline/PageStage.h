#pragma once

// The importer's page stages: the first page kept with the pages read ahead beside its
// transcription, and the missing pages read four at a time.

#include "pipeline/Importer.h"

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace qor {

class PageStage {
public:
    using Held = Importer::Held;
    using Prepared = Importer::Prepared;
    using Steps = Importer::Steps;

    // keepPage stores one page and returns the file's page count; readMorePages stores every listed
    // page, leaving out, from the third try on, pages that fail with a PageReadError while some
    // page of the document is stored.
    static std::int64_t keepPage(const LanedStore& store, Prepared prepared, std::int64_t page, std::int64_t documentID,
                                 const Steps& steps);
    static std::map<std::int64_t, Prepared> prepareAhead(const std::vector<std::int64_t>& pages, const SharedBytes& pdf,
                                                         const Steps& steps, const Held& stopAhead);
    static void readMorePages(const LanedStore& store,
                              const std::vector<std::pair<std::int64_t, std::optional<Prepared>>>& work,
                              const SharedBytes& pdf, const ImportJob& job, const Steps& steps);
};

} // namespace qor
