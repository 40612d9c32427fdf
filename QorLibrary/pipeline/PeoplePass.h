#pragma once

// The importer's people pass: saved documents whose people are unread, eight at a time, while
// nothing is queued. Made by the importer's run over the importer itself, whose store, stages and
// waits it uses.

#include "pipeline/Importer.h"

#include <cstdint>

namespace qor {

class PeoplePass {
public:
    explicit PeoplePass(Importer& importer) : importer_(importer) {}

    void run(const Importer::Steps& steps);

private:
    void readPeople(std::int64_t documentID, const Importer::Steps& steps);

    Importer& importer_;
};

} // namespace qor
