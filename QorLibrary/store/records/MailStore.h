#pragma once

// The mail family of the store: the intake's rules, in the order they are tried, and the mailboxes
// with their read positions.

#include "records/MailRule.h"
#include "store/core/StoreCore.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qor {

class MailStore {
public:
    explicit MailStore(StoreCore& core);
    MailStore(const MailStore&) = delete;
    MailStore& operator=(const MailStore&) = delete;

    std::vector<MailRule> mailRules();
    std::int64_t addMailRule(MailRule::Kind kind, const std::string& pattern, MailRule::Action action);
    void updateMailRule(std::int64_t ruleID, MailRule::Kind kind, const std::string& pattern, MailRule::Action action);
    void setMailRuleEnabled(std::int64_t ruleID, bool enabled);
    void deleteMailRule(std::int64_t ruleID);
    // Moves the rule at one list position to another; positions outside the list change nothing.
    void moveMailRule(std::int64_t from, std::int64_t to);
    std::vector<MailSource> mailSources();
    std::int64_t addMailSource(const std::string& host, std::int64_t port, const std::string& username,
                               const std::string& mailbox, const std::optional<std::string>& since);
    // Another folder, or a rescan, reads the mailbox again from its date.
    void updateMailSource(std::int64_t sourceID, const std::string& mailbox, const std::optional<std::string>& since,
                          bool rescan);
    void recordMailSync(std::int64_t sourceID, std::int64_t uidValidity, std::int64_t lastUID);
    void recordMailError(std::int64_t sourceID, const std::string& message);
    void deleteMailSource(std::int64_t sourceID);
    // A file of that message under that name (letter case aside) whose document is in the library.
    bool hasMailAttachment(const std::string& messageID, const std::string& attachment);

private:
    StoreCore& core_;
};

} // namespace qor
