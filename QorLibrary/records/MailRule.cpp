/*
 * Converts rule kinds and actions to their stored texts and back, and builds the text that
 * identifies a mailbox. Reading back is exact: a text in other case gives none.
 */
#include "records/MailRule.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace qor {

const char* rawValue(MailRule::Kind kind) {
    switch (kind) {
    case MailRule::Kind::sender:
        return "sender";
    case MailRule::Kind::domain:
        return "domain";
    case MailRule::Kind::subject:
        return "subject";
    }
    return "sender";
}

const char* rawValue(MailRule::Action action) { return action == MailRule::Action::accept ? "accept" : "reject"; }

std::optional<MailRule::Kind> mailRuleKind(const std::string& text) {
    for (MailRule::Kind kind : allMailRuleKinds)
        if (text == rawValue(kind)) return kind;
    return std::nullopt;
}

std::optional<MailRule::Action> mailRuleAction(const std::string& text) {
    if (text == "accept") return MailRule::Action::accept;
    if (text == "reject") return MailRule::Action::reject;
    return std::nullopt;
}

std::string MailSource::address() const {
    std::string lowered;
    // The root locale keeps the result the same on every system; Turkish rules would turn "I" into
    // a dotless letter. User name and mailbox keep their case.
    icu::UnicodeString::fromUTF8(host).toLower(icu::Locale::getRoot()).toUTF8String(lowered);
    return username + "@" + lowered + "/" + mailbox;
}

} // namespace qor
