#pragma once

// The store's custody anchor family: RFC 3161 time-stamps and OpenTimestamps proofs of the custody
// log's head, made, listed and upgraded, and their check on every open.

#include "custody/CustodyAnchor.h"
#include "custody/CustodyTimestamp.h"
#include "custody/OpenTimestamps.h"
#include "database/SQLConnection.h"
#include "store/core/StoreCore.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qor {

class CustodyStore;

class CustodyAnchorStore {
public:
    CustodyAnchorStore(StoreCore& core, CustodyStore& custody);
    CustodyAnchorStore(const CustodyAnchorStore&) = delete;
    CustodyAnchorStore& operator=(const CustodyAnchorStore&) = delete;

    // The network operations hold the lock only to read the head or proofs and to store, never
    // while a request is out.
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

private:
    StoreCore& core_;
    CustodyStore& custody_;
};

} // namespace qor
