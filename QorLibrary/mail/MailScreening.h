#pragma once

// What the mail intake does with one parsed e-mail: file its documents, print the e-mail itself,
// skip it with a reason for the log, or file nothing. The person's rules decide first; an e-mail
// no rule matches is looked at for marketing and spam signals.

#include "mail/IntakeEmail.h"

#include <records/MailRule.h>

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qor {

struct IntakeVerdict {
    struct Attachments {
        std::optional<std::string> spam; // the marketing reason, when the e-mail also showed its signals
        bool body = false;               // print the e-mail as well
        bool operator==(const Attachments&) const = default;
    };
    struct Skipped {
        std::string reason;
        bool operator==(const Skipped&) const = default;
    };
    struct Body {
        bool operator==(const Body&) const = default;
    };
    struct Nothing {
        bool operator==(const Nothing&) const = default;
    };
    std::variant<Attachments, Skipped, Body, Nothing> value;
    bool operator==(const IntakeVerdict&) const = default;
};

IntakeVerdict screenEmail(const IntakeEmail& email, const std::vector<MailRule>& rules, bool keepAll);
std::optional<MailRule> matchingMailRule(const IntakeEmail& email, const std::vector<MailRule>& rules);
// The address of a From header, lower case; empty without one.
std::string mailAddress(const std::optional<std::string>& header);
// The last non-empty piece of the text cut at every "@", or none.
std::optional<std::string_view> lastAtPiece(std::string_view text);
std::vector<std::string> marketingSignals(const IntakeEmail& email);
bool hasMoneyAmount(const IntakeEmail& email);
const std::string& documentWordsPattern();
// "Sender Address", "Sender Domain", "Subject".
const char* ruleKindWords(MailRule::Kind kind);

} // namespace qor
