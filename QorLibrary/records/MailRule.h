#pragma once

// What the mail intake remembers between checks: its rules and its mailboxes.

#include <cstdint>
#include <optional>
#include <string>

namespace qor {

struct MailRule {
    enum class Kind { sender, domain, subject };
    enum class Action { accept, reject };

    std::int64_t id = 0; // also the rule's place in the order of evaluation
    Kind kind = Kind::sender;
    std::string pattern;
    Action action = Action::accept;
    bool enabled = true;
    bool operator==(const MailRule&) const = default;
};

inline constexpr MailRule::Kind allMailRuleKinds[] = {MailRule::Kind::sender, MailRule::Kind::domain,
                                                      MailRule::Kind::subject};

const char* rawValue(MailRule::Kind kind);
const char* rawValue(MailRule::Action action);
std::optional<MailRule::Kind> mailRuleKind(const std::string& text);
std::optional<MailRule::Action> mailRuleAction(const std::string& text);

// A mailbox to check, with the position its last check reached. Its password is in the keyring.
struct MailSource {
    std::int64_t id = 0;
    std::string host;
    std::int64_t port = 993;
    std::string username;
    std::string mailbox = "INBOX";
    std::optional<std::string> since;
    std::optional<std::int64_t> uidValidity;
    std::int64_t lastUID = 0;
    std::optional<double> lastChecked; // seconds since 1970
    std::optional<std::string> lastError;

    // user@host/mailbox, the host lower-cased.
    std::string address() const;
    bool operator==(const MailSource&) const = default;
};

} // namespace qor
