// The check of the custody log when a library opens, on demand and before a restore.

#include "custody/CustodyCheck.h"
#include "store/custody/CustodyStore.h"
#include "store/records/NotificationStore.h"

namespace qor {

std::optional<std::string> CustodyStore::verifyCustody(const std::optional<CustodyHead>& expected, bool requireHead) {
    LibraryDatabase& database = core_.database();
    // While this operation holds the writing connection nothing commits, so the read connection
    // sees the same log and can check half of it.
    const CustodyReadBeside beside = [&](const std::function<void(const SQLConnection&)>& read) {
        return database.tryReading(read);
    };
    return database.withConnection([&](const SQLConnection& c) -> std::optional<std::string> {
        const std::shared_ptr<AnchorChecks> anchors = startAnchorChecks(c);
        CustodyScan scan;
        const auto headSequence = expected ? std::optional<std::int64_t>(expected->sequence) : std::nullopt;
        if (auto problem = scanCustody(c, headSequence, scan, beside)) return problem;
        if (auto problem = checkCustodyHead(expected, scan.count, scan.hashAtHead, requireHead)) return problem;
        if (auto problem = verifyAnchors(*anchors, scan.stampEvents)) return problem;
        return verifyProofs(c, scan.stampEvents);
    });
}

std::optional<std::string> CustodyStore::verifyCustodyAndNotify(const std::optional<CustodyHead>& expected,
                                                                bool requireHead) {
    auto problem = verifyCustody(expected, requireHead);
    if (!problem) return problem;
    try {
        bell_.notify(BellNotification::Kind::custody, "Chain of custody problem", *problem, std::nullopt,
                     "custody:" + problem->substr(0, 80));
    } catch (...) {
        // The problem is what the caller needs; a notification that can't be posted changes nothing.
    }
    return problem;
}

} // namespace qor
