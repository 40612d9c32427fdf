#pragma once

// Six fictional sample documents of one household: its bills, receipt, card statement, renewal and
// invoice of August to October 2026, each with the prose and card the importer would have read.

#include "cards/DocumentCard.h"

#include <string>
#include <vector>

namespace qor {

struct SampleDocument {
    std::string name;
    std::string prose;
    DocumentCard card;
};

namespace SampleDocuments {

const std::vector<SampleDocument>& documents();

} // namespace SampleDocuments
} // namespace qor
