#pragma once

// Reading long documents part by part for a question: the progress the chat page follows, the
// stop the person controls, and the parts that failed, so the answer can say what went unread.

#include "records/AnswerRecords.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace qor {

class Reading {
public:
    struct Record {
        std::int64_t done = 0; // parts read, failed ones included
        std::int64_t parts = 0;
        std::vector<std::string> failed; // "part 2 of Lease"
        bool operator==(const Record&) const = default;
    };
    // Parts read and parts in all; called from the reading's thread, outside the lock.
    using Progress = std::function<void(std::int64_t done, std::int64_t parts)>;

    Reading(std::shared_ptr<const AnswerNow> stop, Progress progress)
        : stop_(std::move(stop)), progress_(std::move(progress)) {}

    Record record() const;
    bool stopped() const { return stop_ && stop_->asked(); }
    void start(std::int64_t parts);
    void partDone(std::int64_t documentID, std::int64_t of);
    void partFailed(const std::string& entry, std::int64_t documentID, std::int64_t of);
    // The share of a document's parts read: done of its parts, else nothing or everything.
    double fractionRead(std::int64_t documentID) const;

private:
    std::shared_ptr<const AnswerNow> stop_;
    Progress progress_;
    mutable std::mutex lock_;
    Record record_;
    std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> read_; // document: done, of
};

// "Stopped after reading 4 of 10 parts." and "Couldn't read …", after a blank line; empty when all went well.
std::string readingSummary(std::int64_t done, std::int64_t parts, const std::vector<std::string>& failed);

} // namespace qor
