#pragma once

// The paper-trail family of the store: scans sent by a phone, upload notes and page notes.

#include "custody/Custody.h"
#include "store/core/StoreCore.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qor {

// A document a paired phone sent in.
struct PhoneScan {
    std::int64_t documentID = 0;
    std::string scanID; // the phone's UUID of the scan
    CustodyClock::time_point at;
    bool operator==(const PhoneScan&) const = default;
};

class PaperTrailStore {
public:
    explicit PaperTrailStore(StoreCore& core);
    PaperTrailStore(const PaperTrailStore&) = delete;
    PaperTrailStore& operator=(const PaperTrailStore&) = delete;

    std::vector<PhoneScan> phoneScans(const std::string& pin, CustodyClock::time_point since);
    std::optional<std::string> uploadNote(std::int64_t documentID);
    std::vector<std::string> pageNoteLines(std::int64_t documentID);

private:
    StoreCore& core_;
};

} // namespace qor
