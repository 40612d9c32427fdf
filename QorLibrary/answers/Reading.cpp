/*
 * Keeps count of a reading in parts behind one mutex, so that another thread can take a consistent
 * copy of its record. A reading sets its number of parts first, then reports each part as done or
 * failed, and the counts by document give the share read of each.
 */
#include "answers/Reading.h"

#include <algorithm>

namespace qor {

Reading::Record Reading::record() const {
    std::lock_guard guard(lock_);
    return record_;
}

void Reading::start(std::int64_t parts) {
    {
        std::lock_guard guard(lock_);
        record_.parts = parts;
    }
    // Called once the lock is released: the mutex is not recursive, so a callback that asks for
    // record() would otherwise deadlock.
    if (progress_) progress_(0, parts);
}

void Reading::partDone(std::int64_t documentID, std::int64_t of) {
    std::int64_t done = 0;
    std::int64_t parts = 0;
    {
        std::lock_guard guard(lock_);
        done = ++record_.done;
        parts = record_.parts;
        // The first report of a document fixes its number of parts; later ones only raise its
        // count.
        auto [entry, added] = read_.try_emplace(documentID, 0, of);
        ++entry->second.first;
    }
    if (progress_) progress_(done, parts);
}

void Reading::partFailed(const std::string& entry, std::int64_t documentID, std::int64_t of) {
    {
        std::lock_guard guard(lock_);
        record_.failed.push_back(entry);
    }
    // A failed part counts as done too, so done can reach parts while some went unread; failed
    // tells the difference.
    partDone(documentID, of);
}

double Reading::fractionRead(std::int64_t documentID) const {
    std::lock_guard guard(lock_);
    const auto found = read_.find(documentID);
    if (found != read_.end())
        return static_cast<double>(found->second.first) /
               static_cast<double>(std::max<std::int64_t>(1, found->second.second));
    // A document with no part reported counts as unread while parts are outstanding, and as whole
    // once none are.
    return record_.done < record_.parts ? 0 : 1;
}

std::string readingSummary(std::int64_t done, std::int64_t parts, const std::vector<std::string>& failed) {
    std::string sentences;
    if (done < parts)
        sentences = "Stopped after reading " + std::to_string(done) + " of " + std::to_string(parts) + " parts.";
    if (!failed.empty()) {
        std::string list;
        for (const std::string& entry : failed) list += (list.empty() ? "" : ", ") + entry;
        sentences += (sentences.empty() ? "" : " ") + ("Couldn't read " + list + ".");
    }
    return sentences.empty() ? "" : "\n\n" + sentences;
}

} // namespace qor
