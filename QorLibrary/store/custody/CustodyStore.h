#pragma once

// The custody family of the store: reads of the log, time-stamp anchors and OpenTimestamps proofs,
// the checks of the history, custody exports and a document's steps.

#include "storage/Custody.h"
#include "custody/CustodyAnchor.h"
#include "custody/CustodyExport.h"
#include "custody/CustodySteps.h"
#include "custody/CustodyTimestamp.h"
#include "custody/OpenTimestamps.h"
#include "storage/SQLConnection.h"
#include "store/core/StoreCore.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qor {

class NotificationStore;

class CustodyStore {
public:
    CustodyStore(StoreCore& core, NotificationStore& bell);
    CustodyStore(const CustodyStore&) = delete;
    CustodyStore& operator=(const CustodyStore&) = delete;

    std::optional<CustodyHead> custodyHead();
    std::vector<std::pair<std::string, std::optional<std::int64_t>>> custodyTypes();
    // The log's links, the log against this computer's record of its head (see CustodyCheck.h),
    // then its anchors and proofs; none when it holds, else the first problem. Reads under one hold of the lock; writes nothing.
    std::optional<std::string> verifyCustody(const std::optional<CustodyHead>& expected, bool requireHead);
    // The same; a problem is also posted once as a "custody" bell notification.
    std::optional<std::string> verifyCustodyAndNotify(const std::optional<CustodyHead>& expected, bool requireHead);

    // Time-stamp anchors and OpenTimestamps proofs of the head. The network operations hold the
    // lock only to read the head or proofs and to store, never while a request is out.
    std::vector<CustodyAnchor> anchors(std::int64_t limit);
    std::optional<CustodyAnchor> anchor(std::int64_t covering);
    std::optional<CustodyAnchor> timestampNow(const std::string& authority,
                                              const TimestampTransport& send = CustodyTimestamp::post);
    std::vector<CustodyProof> proofs(std::int64_t limit);
    int stampBitcoin(const OpenTimestamps::Network& network = OpenTimestamps::defaultNetwork());
    int upgradeBitcoin(const OpenTimestamps::Network& network = OpenTimestamps::defaultNetwork());
    void recordProof(std::int64_t sequence, const std::vector<std::uint8_t>& headHash, const std::string& calendar,
                     const OpenTimestamps::Proof& proof, std::optional<std::int64_t> blockHeight, bool pending,
                     const std::optional<std::vector<std::uint8_t>>& blockHeader);
    bool anchoringDue(double now, double minimumInterval);
    // The first anchor or proof that no longer holds, on a connection the caller holds.
    // stampEvents: the log's time-stamp events (type, payload) in order, as the check read them.
    using StampEvents = std::vector<std::pair<std::string, std::string>>;
    // The stored time-stamp replies, read on the caller's connection and checked on a few threads
    // from then on, so that the checks run while the caller goes through the log's links.
    struct AnchorChecks;
    static std::shared_ptr<AnchorChecks> startAnchorChecks(const SQLConnection& connection);
    // Waits for the checks started; a problem among the anchors is the first in their order.
    static std::optional<std::string> verifyAnchors(AnchorChecks& checks, const StampEvents& stampEvents);
    static std::optional<std::string> verifyProofs(const SQLConnection& connection, const StampEvents& stampEvents);
    // Accepts the library's history as it stands on this computer; the problem that prevents it, if any.
    std::optional<std::string> acceptCustody(const std::optional<CustodyHead>& expected);

    // Custody exports. Each one that succeeds leaves one "exported" event with the SHA-256 of the
    // bytes written; one that fails leaves no event and no new file.
    using CustodyRender = std::function<std::string(const CustodyExport&)>;
    // The rows of one document (none: the whole log), rendered into the destination file.
    void exportCustody(std::optional<std::int64_t> documentID, const std::filesystem::path& destination,
                       const std::string& kind, const CustodyRender& render);
    // The whole history as a folder made inside `parent` that verifies without the app.
    CustodyHistoryExport exportCustodyHistory(const std::filesystem::path& parent);
    // The message id of the mail that brought the content, if any.
    std::optional<std::string> mailMessageID(const std::string& sha256);
    // The document's custody steps in sequence order, each with the models in force.
    std::vector<CustodyStep> custodySteps(std::int64_t documentID);

private:
    // The files of a history export; how many rows each wrote.
    std::int64_t writeAnchorFiles(const std::filesystem::path& folder);
    std::int64_t writeProofFiles(const std::filesystem::path& folder);

    StoreCore& core_;
    NotificationStore& bell_;
};

} // namespace qor
