#pragma once

// The copies family of the store: the copy keys of a saved document, the four copy checks, flagging
// a copy and the pass at opening that clears retired flags; and where mailed files came from.

#include "custody/Custody.h"
#include "database/SQLConnection.h"
#include "store/core/StoreCore.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qor {

// Where a mailed file came from, and the custody record it gets when that is news: a file whose
// message has an id is new when its digest had no mail origin yet, one without when no document
// has its digest.
struct MailOrigin {
    std::string sha256;
    std::string messageID; // as the message gives it; trimmed where it is kept
    std::string attachment;
    bool message = false; // the e-mail's own printed PDF
    std::optional<CustodyEvent> event;
    bool operator==(const MailOrigin&) const = default;
};

class CopyStore {
public:
    explicit CopyStore(StoreCore& core);
    CopyStore(const CopyStore&) = delete;
    CopyStore& operator=(const CopyStore&) = delete;

    bool recordMailOrigin(const std::string& sha256, const std::string& messageID, const std::string& attachment,
                          bool message);
    // The documents of the library that hold the files of these SHA-256 digests, by digest, read in
    // one query; a digest no document holds has none.
    std::map<std::string, std::int64_t> documentsWithDigests(const std::vector<std::string>& digests);
    // The mail origins of a batch of mailed files in one custody transaction, in order: each
    // origin's row, and its event when it is new. A failure adds nothing and is thrown.
    void recordMailOrigins(const std::vector<MailOrigin>& origins);
    static std::optional<CustodyEvent> flagCopy(const SQLConnection& connection, std::int64_t documentID);
    // The text hash and the statement fingerprint, stored.
    static std::pair<std::optional<std::string>, std::optional<std::string>>
    storeCopyKeys(const SQLConnection& connection, std::int64_t documentID);
    // The other document and the reason.
    static std::optional<std::pair<std::int64_t, std::string>> findCopy(const SQLConnection& connection,
                                                                        std::int64_t documentID,
                                                                        const std::optional<std::string>& textHash,
                                                                        const std::optional<std::string>& fingerprint);
    static std::optional<std::int64_t> scanCopy(const SQLConnection& connection, std::int64_t documentID);
    static std::optional<std::int64_t> copyRoot(const SQLConnection& connection, std::int64_t found,
                                                std::int64_t checked);
    // Flags cleared and documents flagged again.
    std::pair<std::int64_t, std::int64_t> refreshDuplicates();
    static std::vector<std::pair<std::int64_t, std::int64_t>> clearRetiredFlags(const SQLConnection& connection);
    static std::optional<std::string> statementFingerprint(const SQLConnection& connection, std::int64_t documentID);
    static std::string copyText(const SQLConnection& connection, std::int64_t documentID);
    static std::vector<std::string> copyWords(const SQLConnection& connection, std::int64_t documentID);
    static std::string merchantKey(std::string_view text);

private:
    StoreCore& core_;
};

} // namespace qor
