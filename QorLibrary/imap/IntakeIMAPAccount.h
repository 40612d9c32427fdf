#pragma once

// The records a mailbox check passes through the IMAP client: the account a session signs in
// with and one fetched batch. (The message that keeps stopping a mailbox's checks is the intake
// log's: IntakeRepeatFailure.)

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qor {

struct IntakeIMAPAccount {
    std::string host;
    std::int64_t port = 993;
    std::string username;
    // The password, or for the Microsoft 365 server the access token signed in with XOAUTH2.
    std::string password;
    std::string mailbox = "INBOX";

    bool operator==(const IntakeIMAPAccount&) const = default;
};

struct IntakeIMAPFetched {
    static constexpr std::size_t batchLimit = 50;
    // A message may be as large as a literal may be (256 MiB): a batch ends once its messages come
    // to that much, so that fifty of them are never held at once.
    static constexpr std::size_t batchBytes = 268'435'456;

    struct Message {
        std::int64_t uid = 0;
        std::string data;
        bool operator==(const Message&) const = default;
    };
    struct Refused {
        std::int64_t uid = 0;
        std::string reason;
        bool operator==(const Refused&) const = default;
    };

    std::int64_t uidValidity = 0;
    std::int64_t after = 0;
    std::vector<Message> messages;
    bool more = false;
    std::optional<Refused> refused;

    // The UID through which the mailbox counts as read when `saved` of the messages were saved.
    std::int64_t lastUID(std::int64_t saved, bool all) const;
};

} // namespace qor
