#pragma once

// The passwords of the mailboxes the mail intake checks, in the Secret Service under the service
// "mail-source" and the account "<source id> <user>@<host in lower case>". Older versions used the
// decimal source id alone as the account; removing a password removes that form too.

#include "vault/VaultKey.h"

#include <cstdint>
#include <stop_token>
#include <string>

namespace qor {

struct MailPassword {
    static constexpr const char* service = "mail-source";

    static std::string account(std::int64_t sourceID, const std::string& user, const std::string& host);

    // Fails with VaultKeyError, also when stop is requested before the keyring answers.
    static void store(const std::string& password, std::int64_t sourceID, const std::string& user,
                      const std::string& host, std::stop_token stop = {});
    // Fails with VaultKeyError, also when no password is kept for the mailbox.
    static std::string read(std::int64_t sourceID, const std::string& user, const std::string& host);
    // Never fail.
    static void remove(std::int64_t sourceID, const std::string& user, const std::string& host) noexcept;
    static void removeAll() noexcept;
};

} // namespace qor
