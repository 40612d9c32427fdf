// The store's custody reads: the log's head and types, the check of the log when a library opens,
// on demand and before a restore, the acceptance of a history this computer did not expect, a
// document's custody steps, each joined with the "models" event of its model set, and the mail
// that brought a document.

#include "store/custody/CustodyStore.h"

#include "custody/CustodyCheck.h"
#include "store/custody/CustodyAnchorStore.h"
#include "store/records/NotificationStore.h"
#include "base/LowerHex.h"

#include <functional>
#include <map>
#include <memory>

namespace qor {

// Both references are kept and not owned, so the core and the bell must outlive this store.
CustodyStore::CustodyStore(StoreCore& core, NotificationStore& bell) : core_(core), bell_(bell) {}

std::optional<CustodyHead> CustodyStore::custodyHead() {
    // The qor:: prefix picks the free function that reads from a connection; without it the name
    // would find this member.
    return core_.database().withConnection([](const SQLConnection& c) { return qor::custodyHead(c); });
}

std::vector<std::pair<std::string, std::optional<std::int64_t>>> CustodyStore::custodyTypes() {
    const SQLRows rows = core_.database().withConnection([](const SQLConnection& c) {
        return c.query("SELECT type, document_id FROM custody_events ORDER BY sequence");
    });
    std::vector<std::pair<std::string, std::optional<std::int64_t>>> types;
    // An event that belongs to no document keeps a null id, and a null type becomes an empty
    // string, so the list has one entry for each row of the log, in sequence order.
    for (const SQLRow& row : rows) types.emplace_back(row[0].textValue().value_or(""), row[1].intValue());
    return types;
}

// The scan comes before the other checks because it fills what they compare: the count and the
// hash at the head for checkCustodyHead, the stamp events for the anchors and proofs. The first
// problem ends the check, so later ones are not reported.
std::optional<std::string> CustodyStore::verifyCustody(const std::optional<CustodyHead>& expected, bool requireHead) {
    LibraryDatabase& database = core_.database();
    // While this operation holds the writing connection nothing commits, so the read connection
    // sees the same log and can check half of it.
    const CustodyReadBeside beside = [&](const std::function<void(const SQLConnection&)>& read) {
        return database.tryReading(read);
    };
    return database.withConnection([&](const SQLConnection& c) -> std::optional<std::string> {
        // Started before the scan and handed to verifyAnchors only once the scan and the head
        // check have passed; an early return simply drops this reference.
        const std::shared_ptr<CustodyAnchorStore::AnchorChecks> anchors = CustodyAnchorStore::startAnchorChecks(c);
        CustodyScan scan;
        // Without an expected head the scan gets no sequence to take a hash at.
        const auto headSequence = expected ? std::optional<std::int64_t>(expected->sequence) : std::nullopt;
        if (auto problem = scanCustody(c, headSequence, scan, beside)) return problem;
        if (auto problem = checkCustodyHead(expected, scan.count, scan.hashAtHead, requireHead)) return problem;
        if (auto problem = CustodyAnchorStore::verifyAnchors(*anchors, scan.stampEvents)) return problem;
        return CustodyAnchorStore::verifyProofs(c, scan.stampEvents);
    });
}

std::optional<std::string> CustodyStore::verifyCustodyAndNotify(const std::optional<CustodyHead>& expected,
                                                                bool requireHead) {
    auto problem = verifyCustody(expected, requireHead);
    if (!problem) return problem;
    try {
        // The last argument is built from at most the first 80 bytes of the problem, so two
        // problems that differ only after that give the same text.
        bell_.notify(BellNotification::Kind::custody, "Chain of custody problem", *problem, std::nullopt,
                     "custody:" + problem->substr(0, 80));
    } catch (...) {
        // The problem is what the caller needs; a notification that can't be posted changes nothing.
    }
    return problem;
}

// The check runs without an expected head, so a history that differs from the expected one can be
// accepted, but one with any other problem is returned unaccepted. The expected head is used only
// to record in the log what was given up.
std::optional<std::string> CustodyStore::acceptCustody(const std::optional<CustodyHead>& expected) {
    if (auto problem = verifyCustody(std::nullopt, false)) return problem;
    try {
        core_.custodyTransaction([&](const SQLConnection& c) {
            core_.releaseCustodyHead();
            // Read before the new event is appended, so accepted_sequence names the last event of
            // the accepted history and not the acceptance itself: with 41 as the head, the event
            // says 41. An empty log gives 0.
            const auto head = qor::custodyHead(c);
            return std::vector<CustodyEvent>{
                {"custody_accepted",
                 std::nullopt,
                 {{"expected_sequence", expected ? std::to_string(expected->sequence) : "none"},
                  {"expected_hash", expected ? lowerHex(expected->hash.data(), expected->hash.size()) : "none"},
                  {"accepted_sequence", std::to_string(head ? head->sequence : 0)}},
                 {}}};
        });
    } catch (...) {
        // The head was released inside the transaction, and rolling back the database does not
        // undo that, so it is held again before the error goes on to the caller.
        core_.holdCustodyHead();
        throw;
    }
    return std::nullopt;
}

std::optional<std::string> CustodyStore::mailMessageID(const std::string& sha256) {
    const SQLRows rows = core_.database().withConnection([&](const SQLConnection& c) {
        return c.query("SELECT message_id FROM mail_origins WHERE sha256 = ?1", {sha256});
    });
    if (rows.empty()) return std::nullopt;
    // A digest without a row and a row with a null message id both come back as none.
    return rows[0][0].textValue();
}

std::vector<CustodyStep> CustodyStore::custodySteps(std::int64_t documentID) {
    std::vector<CustodyRow> rows;
    SQLRows models;
    // Rows and models are read in the same call and joined after it, so the connection is not held
    // while payloads are parsed.
    core_.database().withConnection([&](const SQLConnection& c) {
        rows = custodyRows(c, documentID);
        models = c.query("SELECT payload FROM custody_events WHERE type = 'models'");
    });
    std::map<std::string, std::map<std::string, std::string>> byManifest;
    for (const SQLRow& row : models) {
        auto data = custodyPayloadData(row[0].textValue().value_or(""));
        const auto manifest = data.find("manifest");
        if (manifest == data.end()) continue;
        const std::string key = manifest->second;
        // When several events name the same manifest, the one read last replaces the others.
        byManifest[key] = std::move(data);
    }
    std::vector<CustodyStep> steps;
    steps.reserve(rows.size());
    for (const CustodyRow& row : rows) {
        CustodyStep step{row.sequence, row.type, row.createdAt, row.data(), std::nullopt};
        const auto manifest = step.data.find("manifest");
        if (manifest != step.data.end()) {
            const auto found = byManifest.find(manifest->second);
            // The models are copied, not moved, because several steps can share one manifest.
            if (found != byManifest.end()) step.models = found->second;
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

} // namespace qor
