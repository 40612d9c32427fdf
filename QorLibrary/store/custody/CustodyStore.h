#pragma once

// The custody family of the store: reads of the log, the checks of the history and its acceptance,
// a document's steps and the mail that brought it. The time-stamp anchors with their proofs and the
// custody exports have families of their own.

#include "custody/Custody.h"
#include "custody/CustodySteps.h"
#include "store/core/StoreCore.h"

#include <cstdint>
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
    // Accepts the library's history as it stands on this computer; the problem that prevents it, if any.
    std::optional<std::string> acceptCustody(const std::optional<CustodyHead>& expected);

    // The message id of the mail that brought the content, if any.
    std::optional<std::string> mailMessageID(const std::string& sha256);
    // The document's custody steps in sequence order, each with the models in force.
    std::vector<CustodyStep> custodySteps(std::int64_t documentID);

private:
    StoreCore& core_;
    NotificationStore& bell_;
};

} // namespace qor
