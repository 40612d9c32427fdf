/*
 * Checks the conversion between the text a user types and the regular expression stored for a
 * rule, in both directions. The first test takes each pattern through its phrase, its reading for
 * the editor and its saving, then searches with it in the engine that screens mail. The second
 * looks closer at the escaping below that, mainly at which texts count as plain literals. These
 * are plain function calls, with no page or store behind them.
 */
#include "mailrules/IntakePresets.h"
#include "mailrules/RulePatterns.h"

#include <mail/MailPattern.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qor {
namespace {

// Builds the pattern a preset writes for the typed text. An unknown id is reported with
// ADD_FAILURE, which, unlike ASSERT or FAIL, may be used in a function that returns a value; the
// empty result then fails the case's own checks too.
QString preset(const char* id, const QString& typed) {
    for (const IntakePreset& p : intakePresets())
        if (p.id == QLatin1String(id)) return p.pattern(typed);
    ADD_FAILURE() << "no preset " << id;
    return {};
}

struct PatternCase {
    const char* name;
    QString written; // what the writer stored
    QString stored;  // the pattern expected in the store
    QString phrase;  // how the table words it
    IntakeRuleMatch match;
    QString text;                    // what the editor opens with
    // Can differ from the stored pattern while meaning the same: a bare invoice is saved as
    // .*invoice.*, and ^a\@b$ loses its needless backslash.
    QString resaved;                 // what Save without changes writes
    // No value skips the search, while an empty string is a real text to search in: ^$ has to find
    // "".
    std::optional<std::string> hits; // a text the pattern finds, as the screening searches
    std::optional<std::string> misses;
};

// Each writer's pattern read back into its phrase and its editor state, saved again unchanged,
// and searched for by the screening's own engine.
TEST(RulePatterns, WrittenReadBackAndSearched) {
    using M = IntakeRuleMatch;
    // The texts to find and to miss each pin down a rule. SHOP.example.com is found because case
    // is ignored; shopxexample.com is not, because the dot is escaped. ^$, .* and .*.* hold no
    // literal text, so they stay patterns instead of reading as "is" or "contains" with nothing
    // after it. In ^abc\$ the last $ is escaped and so is no anchor: the pattern finds "abc$" but
    // not "abc".
    const PatternCase cases[] = {
        {"accept-domain", preset("accept-domain", "shop.example.com"), "^shop\\.example\\.com$", "is shop.example.com",
         M::exactly, "shop.example.com", "^shop\\.example\\.com$", "SHOP.example.com", "shopxexample.com"},
        {"accept-email", preset("accept-email", "bills+me@shop.com"), "^bills\\+me@shop\\.com$", "is bills+me@shop.com",
         M::exactly, "bills+me@shop.com", "^bills\\+me@shop\\.com$", "bills+me@shop.com", "billsme@shop.com"},
        {"accept-subject", preset("accept-subject", "invoice (PDF)"), ".*invoice \\(PDF\\).*", "contains invoice (PDF)",
         M::contains, "invoice (PDF)", ".*invoice \\(PDF\\).*", "Your Invoice (pdf) is here", "invoice PDF"},
        {"block-sender", preset("block-sender", "news@x.org"), "^news@x\\.org$", "is news@x.org", M::exactly,
         "news@x.org", "^news@x\\.org$", "news@x.org", "hot-news@x.org"},
        {"block-domain", preset("block-domain", "a.b"), "^a\\.b$", "is a.b", M::exactly, "a.b", "^a\\.b$", "a.b",
         "axb"},
        {"is, trimmed", rulePattern(M::exactly, QStringLiteral(" \tReceipt \u00A0")), "^Receipt$", "is Receipt",
         M::exactly, "Receipt", "^Receipt$", "receipt", "Receipt 2"},
        {"contains, escaped", rulePattern(M::contains, QStringLiteral("Rechnung für März [2024]")),
         ".*Rechnung für März \\[2024\\].*", "contains Rechnung für März [2024]", M::contains,
         "Rechnung für März [2024]", ".*Rechnung für März \\[2024\\].*", "Ihre RECHNUNG FÜR MÄRZ [2024]",
         "Rechnung für März 2"},
        {"contains a backslash", rulePattern(M::contains, QStringLiteral("C:\\dir")), ".*C:\\\\dir.*",
         "contains C:\\dir", M::contains, "C:\\dir", ".*C:\\\\dir.*", "at C:\\dir now", "C:dir"},
        {"pattern as typed", rulePattern(M::pattern, QStringLiteral("  ^inv(oice)?$ ")), "^inv(oice)?$",
         "matches ^inv(oice)?$", M::pattern, "^inv(oice)?$", "^inv(oice)?$", "Inv", "invoices"},
        // A digit class, not the letter: read as a literal it would show "is d" and be saved as "^d$".
        {"backslash before a letter", QStringLiteral("^\\d$"), "^\\d$", "matches ^\\d$", M::pattern, "^\\d$", "^\\d$",
         "7", "d"},
        {"backslash before a punctuation mark", QStringLiteral("^a\\@b$"), "^a\\@b$", "is a@b", M::exactly, "a@b",
         "^a@b$", "a@b", "a\\@b"},
        {"bare literal", QStringLiteral("invoice"), "invoice", "contains invoice", M::contains, "invoice",
         ".*invoice.*", "an INVOICE", "invoic"},
        {"anchors alone", QStringLiteral("^$"), "^$", "matches ^$", M::pattern, "^$", "^$", "", "a"},
        {"any text", QStringLiteral(".*"), ".*", "matches .*", M::pattern, ".*", ".*", "", {}},
        {"any text twice", QStringLiteral(".*.*"), ".*.*", "matches .*.*", M::pattern, ".*.*", ".*.*", "x", {}},
        {"special between anchors", QStringLiteral("^a|b$"), "^a|b$", "matches ^a|b$", M::pattern, "^a|b$", "^a|b$",
         "xb", "ba"},
        {"lone backslash at the end", QStringLiteral("^abc\\$"), "^abc\\$", "matches ^abc\\$", M::pattern, "^abc\\$",
         "^abc\\$", "abc$", "abc"},
    };
    for (const PatternCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.written, c.stored);
        EXPECT_EQ(rulePhrase(c.stored), c.phrase);
        const RuleReading reading = readRulePattern(c.stored);
        EXPECT_EQ(reading, (RuleReading{c.match, c.text}));
        // Opening a rule and saving it untouched must not change what it matches, so the reading
        // goes straight back into the writer.
        EXPECT_EQ(rulePattern(reading.match, reading.text), c.resaved);
        if (c.hits) {
            // found() searches within the text and need not match all of it: invoice is found in
            // "an INVOICE". Only anchors tie a pattern to the whole text.
            EXPECT_TRUE(MailPattern::found(c.stored.toStdString(), *c.hits));
        }
        if (c.misses) {
            EXPECT_FALSE(MailPattern::found(c.stored.toStdString(), *c.misses));
        }
    }
}

TEST(RulePatterns, LiteralsAndTheirEnds) {
    // No value means the pattern is not a plain literal. That holds for a bare special character
    // (a.b), a backslash before an ASCII letter or digit (\q, \1), a backslash with nothing after
    // it, and the empty pattern. A backslash before é, a hyphen or a space simply drops away.
    const std::pair<QString, std::optional<QString>> cases[] = {
        {QStringLiteral("a\\.b"), QStringLiteral("a.b")},
        {QStringLiteral("\\\\"), QStringLiteral("\\")},
        {QStringLiteral("\\q"), std::nullopt},
        {QStringLiteral("\\1"), std::nullopt},
        {QStringLiteral("\\\u00E9"), QStringLiteral("\u00E9")},
        {QStringLiteral("\\-\\ "), QStringLiteral("- ")},
        {QStringLiteral("a\\"), std::nullopt},
        {QStringLiteral("a.b"), std::nullopt},
        {QStringLiteral("]"), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("new-letter #3 & co"), QStringLiteral("new-letter #3 & co")},
    };
    for (const auto& [pattern, literal] : cases) {
        SCOPED_TRACE(pattern.toStdString());
        EXPECT_EQ(unescapedRuleText(pattern), literal);
    }
    // Every special character written by a mode comes back as typed.
    const QString all = QStringLiteral(".*+?^${}()|[]\\");
    // The text ends in a backslash, which has to be doubled; left single, it would be the
    // unfinished escape refused above.
    EXPECT_EQ(unescapedRuleText(escapedRuleText(all)), all);
    // The round trip alone would also pass if both helpers shared a mistake, so the engine has to
    // find the typed text with the escaped pattern as well.
    EXPECT_TRUE(MailPattern::found(exactRulePattern(all).toStdString(), all.toStdString()));
    // A backslash before any other character stands for that character in the screening too.
    EXPECT_TRUE(MailPattern::found("^\\\u00E9\\-\\ \\@$", "\u00E9- @"));
}

} // namespace
} // namespace qor
