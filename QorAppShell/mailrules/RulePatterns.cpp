/*
 * Translates between typed text and stored patterns. Writing runs through rulePattern, which trims
 * the text and then escapes and wraps it for the two literal modes. Reading runs through
 * rulePhrase, which tries each wrapping and unescapes what lies inside. readRulePattern takes its
 * mode from the words rulePhrase puts in front, so the wrappings and those words have to change
 * together.
 */
#include "mailrules/RulePatterns.h"

#include "appearance/TextHelpers.h"

#include <mail/MailScreening.h>

namespace qor {

namespace {

// The backslash is missing here because both the escaping and the unescaping loop handle it on its
// own.
const QString specials = QStringLiteral(".*+?^${}()|[]");

struct PhrasePair {
    QString prefix;
    QString suffix;
    QString word;
};

} // namespace

QString ruleMatchLabel(IntakeRuleMatch match) {
    switch (match) {
    case IntakeRuleMatch::exactly:
        return QStringLiteral("is");
    case IntakeRuleMatch::contains:
        return QStringLiteral("contains");
    case IntakeRuleMatch::pattern:
        return QStringLiteral("matches the pattern");
    }
    return {};
}

QString escapedRuleText(const QString& text) {
    QString escaped;
    // Room for the worst case, in which every character gets a backslash.
    escaped.reserve(text.size() * 2);
    for (const QChar c : text) {
        if (c == u'\\' || specials.contains(c)) escaped += u'\\';
        escaped += c;
    }
    return escaped;
}

QString wrappedRulePattern(const QString& text, const QString& prefix, const QString& suffix) {
    return prefix + escapedRuleText(text) + suffix;
}

QString exactRulePattern(const QString& text) {
    return wrappedRulePattern(text, QStringLiteral("^"), QStringLiteral("$"));
}

QString containsRulePattern(const QString& text) {
    return wrappedRulePattern(text, QStringLiteral(".*"), QStringLiteral(".*"));
}

QString rulePattern(IntakeRuleMatch match, const QString& text) {
    const QString trimmed = trimBlanks(text);
    switch (match) {
    case IntakeRuleMatch::exactly:
        return exactRulePattern(trimmed);
    case IntakeRuleMatch::contains:
        return containsRulePattern(trimmed);
    case IntakeRuleMatch::pattern:
        // Pattern mode leaves the switch and returns the trimmed text unescaped, so its special
        // characters keep their meaning.
        break;
    }
    return trimmed;
}

// Undoes escapedRuleText: a\.b gives a.b, while a.b gives none because its dot is bare.
std::optional<QString> unescapedRuleText(const QString& pattern) {
    QString literal;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == u'\\') {
            if (++i == pattern.size()) return std::nullopt;
            // Before a letter or digit a backslash makes a class, an anchor or a reference
            // (\d, \b, \1), not the character itself.
            const QChar escaped = pattern.at(i);
            // Only ASCII letters and digits are refused; a backslash before ü still stands for ü.
            if (escaped.isLetterOrNumber() && escaped.unicode() < 0x80) return std::nullopt;
            literal += escaped;
            continue;
        }
        if (specials.contains(c)) return std::nullopt;
        literal += c;
    }
    // Because of this, ^$ is not read as "is" with no text but as "matches ^$".
    if (literal.isEmpty()) return std::nullopt;
    return literal;
}

QString rulePhrase(const QString& pattern) {
    static const PhrasePair pairs[] = {
        {QStringLiteral("^"), QStringLiteral("$"), QStringLiteral("is")},
        {QStringLiteral(".*"), QStringLiteral(".*"), QStringLiteral("contains")},
    };
    for (const PhrasePair& pair : pairs) {
        const qsizetype ends = pair.prefix.size() + pair.suffix.size();
        // The length check keeps prefix and suffix from sharing characters. The pattern .* both
        // starts and ends with .*, but its 2 characters are fewer than the 4 needed, so it ends up
        // as "matches .*".
        if (pattern.size() < ends || !pattern.startsWith(pair.prefix) || !pattern.endsWith(pair.suffix)) continue;
        if (const auto literal = unescapedRuleText(pattern.mid(pair.prefix.size(), pattern.size() - ends)))
            return pair.word + u' ' + *literal;
    }
    // A bare literal reads as "contains", so invoice and .*invoice.* give the same phrase.
    if (const auto literal = unescapedRuleText(pattern)) return QStringLiteral("contains ") + *literal;
    return QStringLiteral("matches ") + pattern;
}

RuleReading readRulePattern(const QString& pattern) {
    const QString phrase = rulePhrase(pattern);
    // The offsets 3 and 9 are the lengths of "is " and "contains ", spaces included.
    if (phrase.startsWith(QStringLiteral("is "))) return {IntakeRuleMatch::exactly, phrase.mid(3)};
    if (phrase.startsWith(QStringLiteral("contains "))) return {IntakeRuleMatch::contains, phrase.mid(9)};
    return {IntakeRuleMatch::pattern, pattern};
}

QString ruleKindName(MailRule::Kind kind) { return QString::fromUtf8(ruleKindWords(kind)); }

QString ruleActionName(MailRule::Action action) {
    return action == MailRule::Action::accept ? QStringLiteral("Accept") : QStringLiteral("Reject");
}

QString ruleDescription(const MailRule& rule) {
    return ruleKindName(rule.kind) + u' ' + rulePhrase(QString::fromStdString(rule.pattern));
}

} // namespace qor
