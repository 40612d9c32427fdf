#pragma once

// How a mail rule's match mode and text are written into its one stored pattern, and read back.
// The stored pattern is a regular expression for the screening's engine: "is" anchors the escaped
// text at both ends, "contains" puts ".*" around it, and "matches the pattern" keeps it as typed.
// The presets, the editor, the table and the tester all read and write rules through these.

#include <records/MailRule.h>

#include <QString>
#include <optional>

namespace qor {

enum class IntakeRuleMatch { exactly, contains, pattern };
inline constexpr IntakeRuleMatch allRuleMatches[] = {IntakeRuleMatch::exactly, IntakeRuleMatch::contains,
                                                     IntakeRuleMatch::pattern};
// "is", "contains", "matches the pattern".
QString ruleMatchLabel(IntakeRuleMatch match);

// A backslash before each regular-expression special character and before each backslash.
QString escapedRuleText(const QString& text);
QString wrappedRulePattern(const QString& text, const QString& prefix, const QString& suffix);
// The stored pattern of the text, trimmed of spaces and tabs, under the mode.
QString rulePattern(IntakeRuleMatch match, const QString& text);
QString exactRulePattern(const QString& text);
QString containsRulePattern(const QString& text);
// The literal text a pattern stands for, or none when it holds an unescaped special character, a
// backslash before a letter or digit, or a lone backslash at its end, or when it is empty.
std::optional<QString> unescapedRuleText(const QString& pattern);
// "is …", "contains …" or "matches " and the pattern.
QString rulePhrase(const QString& pattern);

// The mode and text the editor opens a stored pattern in.
struct RuleReading {
    IntakeRuleMatch match = IntakeRuleMatch::pattern;
    QString text;
    bool operator==(const RuleReading&) const = default;
};
RuleReading readRulePattern(const QString& pattern);

QString ruleKindName(MailRule::Kind kind);
QString ruleActionName(MailRule::Action action);
// The kind's name and the phrase of the pattern: "Subject contains invoice".
QString ruleDescription(const MailRule& rule);

} // namespace qor
