/*
 * Decides what becomes of an incoming e-mail: skip it, take its attachments, take its body, or
 * nothing. `screenEmail` asks the person's rules first; if none matches, it collects signs of bulk
 * mail, and it then looks at the attachments and for money amounts together with billing words.
 * Two signs make a message count as marketing, and a conclusive sign is returned as two entries so
 * that it reaches that count alone. No state is kept between calls except one pattern text, built
 * once.
 */
#include "mail/MailScreening.h"

#include "mail/BillLinks.h"
#include "mail/HtmlText.h"
#include "mail/MailPattern.h"
#include "mail/MailText.h"
#include "mail/RegistrableDomain.h"

#include <algorithm>
#include <array>

namespace qor {
namespace {

// One of these is conclusive by its presence, whatever its value. "list-unsubscribe" is left out
// on purpose of the count: it is a single signal in `marketingSignals`.
constexpr std::array<std::string_view, 6> mailingListHeaders{
    "list-id", "list-unsubscribe-post", "list-archive", "list-subscribe", "list-help", "list-owner"};

// One match here is conclusive. "482913 is your login verification code" fits the first pattern,
// "Security code: 482913" the second.
constexpr std::array<std::string_view, 8> signInSubjects{
    R"(\b\d{4,8}\b\s+is\s+your\b.{0,60}(verification|security|otp|auth(entication)?)\s+(code|pin)\b)",
    R"(\b(verification|otp|security|one-time(\s+password)?|auth(entication)?)\s+(code|pin)[:\s]+\s*\d{4,8}\b)",
    R"(\bverify\s+your\s+(email|account|address)\b)",
    R"(\byour\s+(access|activation|magic)\s+(code|link|key)\s+for\b)",
    R"(^welcome\s+to\b)",
    R"(\bupgrade\b.{0,40}\bfor\s+free\b)",
    R"(\byou('re|\s+are)\s+invited\b)",
    R"(\bhow\s+(do|did)\s+you\s+(like|rate|find|enjoy)\s+your\b)"};

// Compared with the start of a header name; the entries without a closing "-" also match the bare
// name.
constexpr std::array<std::string_view, 12> marketingHeaderPrefixes{
    "x-mailchimp-", "x-campaign-",  "x-sendgrid-", "x-klaviyo-", "x-hubspot-", "x-sfmc-",
    "x-marketo-",   "x-responsys-", "x-sg-eid",    "x-sg-id",    "x-mc-user",  "x-mandrill-"};

// The sending domains of bulk-mail services.
constexpr std::array<std::string_view, 16> marketingServiceDomains{
    "mailchimp.com", // Mailchimp
    "sendgrid.net",  // SendGrid
    "constantcontact.com",
    "klaviyomail.com",
    "mandrillapp.com",
    "campaign-archive.com", // Mailchimp's campaign archive
    "substack.com",
    "mcsv.net", // Mailchimp's sending network
    "mailgun.org",
    "hubspotemail.net", // HubSpot's e-mail network
    "exacttarget.com",
    "mktomail.com", // Marketo
    "mailjet.com",
    "sendinblue.com", // Brevo
    "hubspot.com",
    "hubspot.net"};

// However many of these a subject matches, they add one signal, so a promotional subject alone
// doesn't skip a message.
constexpr std::array<std::string_view, 18> promotionalSubjects{R"(\d+%\s*off)",
                                                               "flash sale",
                                                               "limited time offer",
                                                               "free shipping",
                                                               R"(\bnewsletter\b)",
                                                               "daily digest",
                                                               "weekly (roundup|recap|digest)",
                                                               "deal of the day",
                                                               "exclusive offer",
                                                               "shop now",
                                                               "save big",
                                                               R"(\bunsubscribe\b)",
                                                               R"(you('re|\s+are) (subscribed|receiving))",
                                                               "update your (preferences|subscription)",
                                                               R"(\bpromo\s*code\b)",
                                                               R"(buy\s*(now|today))",
                                                               "last chance",
                                                               "don't miss (out|this)"};

// Three forms count as an amount: a currency sign before digits ("$12"), one of the listed codes
// before digits ("EUR 40"), or a number with two decimals and no currency at all ("1.234,56"). The
// last is broad, which is why `hasMoneyAmount` asks for a billing word as well.
constexpr std::string_view moneyPattern =
    R"(\p{Sc}\s?\d[\d.,']*|\b(?:USD|EUR|GBP|CAD|AUD|CHF)\s?\d[\d.,']*|\d[\d.,']*[.,]\d{2}\b)";

// Null means absent; a header with an empty value still counts as present. The pointer leads into
// `email` and lasts no longer than its headers.
const std::string* header(const IntakeEmail& email, std::string_view name) {
    const auto found = email.headers.find(std::string(name));
    return found == email.headers.end() ? nullptr : &found->second;
}

// Takes an address or a bare host: a text without "@" is a single piece and is used whole.
std::string siteOfAddress(std::string_view address) {
    return registrableDomain(lastAtPiece(address).value_or(address));
}

bool isMarketingService(std::string_view domain) {
    return std::any_of(marketingServiceDomains.begin(), marketingServiceDomains.end(), [&](std::string_view entry) {
        // A subdomain of an entry counts, but a longer name that merely ends in the same letters
        // doesn't, since the character before the entry must be a dot.
        return domain == entry || (domain.size() > entry.size() && domain.ends_with(entry) &&
                                   domain[domain.size() - entry.size() - 1] == '.');
    });
}

// Only links whose visible text is itself a web address can disagree with their target, so "Click
// here" is passed over. Sites are compared, not full hosts, and the first mismatch decides.
bool linkShowsAnotherSite(const IntakeEmail& email) {
    for (const HtmlAnchor& anchor : htmlAnchors(email.html.value_or(""))) {
        const auto shown = WebAddress::parse(MailText::trimBlanks(anchor.text));
        if (!shown || (shown->scheme != "http" && shown->scheme != "https") || shown->host.empty()) continue;
        const auto target = WebAddress::parse(anchor.href);
        if (!target || target->host.empty()) continue;
        if (siteOfAddress(shown->host) != siteOfAddress(target->host)) return true;
    }
    return false;
}

std::string joined(const std::vector<std::string>& pieces, std::string_view between) {
    std::string out;
    for (const std::string& piece : pieces) {
        if (!out.empty()) out += between;
        out += piece;
    }
    return out;
}

} // namespace

// The last non-empty piece between "@" signs: "a@b" gives "b", "a@b@" also "b", "a" gives "a", and
// "@" gives none. The view points into `text`, which must outlive it.
std::optional<std::string_view> lastAtPiece(std::string_view text) {
    std::optional<std::string_view> last;
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t sign = text.find('@', at);
        if (sign == std::string_view::npos) sign = text.size();
        if (sign > at) last = text.substr(at, sign - at);
        at = sign + 1;
    }
    return last;
}

const char* ruleKindWords(MailRule::Kind kind) {
    switch (kind) {
    case MailRule::Kind::sender:
        return "Sender Address";
    case MailRule::Kind::domain:
        return "Sender Domain";
    case MailRule::Kind::subject:
        return "Subject";
    }
    // Reached only by a value outside the enumerators; `matchingMailRule` likewise tests the
    // subject for any kind that is neither sender nor domain.
    return "Subject";
}

std::string mailAddress(const std::optional<std::string>& header) {
    if (!header) return {};
    std::string_view text = *header;
    // The last "<" counts, so one inside the display name does no harm: "Shop <A@B>" gives "a@b".
    // Without a closing ">" the whole text is kept.
    if (const std::size_t open = text.rfind('<'); open != std::string_view::npos) {
        if (const std::size_t close = text.find('>', open); close != std::string_view::npos)
            text = text.substr(open + 1, close - open - 1);
    }
    return MailText::lower(MailText::trimBlanks(text));
}

// The first enabled rule that matches wins, so the order of `rules` decides between an accepting
// and a rejecting one.
std::optional<MailRule> matchingMailRule(const IntakeEmail& email, const std::vector<MailRule>& rules) {
    const std::string address = mailAddress(email.from);
    // Without an "@", lastAtPiece would return the whole text as if it were a domain, so the
    // domain is left empty instead.
    const std::string domain =
        address.find('@') == std::string::npos ? std::string() : std::string(lastAtPiece(address).value_or(""));
    const std::string subject = email.subject.value_or("");
    for (const MailRule& rule : rules) {
        if (!rule.enabled) continue;
        const std::string& tested = rule.kind == MailRule::Kind::sender   ? address
                                    : rule.kind == MailRule::Kind::domain ? domain
                                                                          : subject;
        // The pattern may match anywhere in the text: a domain rule "shop" also fits "myshop". A
        // rule that must match the whole text needs its own ^ and $.
        if (MailPattern::found(rule.pattern, tested)) return rule;
    }
    return std::nullopt;
}

std::vector<std::string> marketingSignals(const IntakeEmail& email) {
    // The second entry, "conclusive", brings the list to the two that `screenEmail` asks for; it
    // has to stay if the wording changes.
    for (const std::string_view name : mailingListHeaders)
        if (header(email, name)) return {"mailing-list header " + std::string(name), "conclusive"};
    const std::string subject = email.subject.value_or("");
    for (const std::string_view pattern : signInSubjects)
        if (MailPattern::found(pattern, subject)) return {"sign-in, welcome or invitation subject", "conclusive"};

    std::vector<std::string> signals;
    if (header(email, "list-unsubscribe")) signals.emplace_back("List-Unsubscribe header");
    if (const std::string* precedence = header(email, "precedence")) {
        const std::string value = MailText::lower(*precedence);
        if (value == "bulk" || value == "list" || value == "junk") signals.push_back("Precedence: " + value);
    }
    // The dictionary's order is the names' ascending order.
    for (const auto& [name, value] : email.headers) {
        // The comparison is case-sensitive, so a header name has to be in lower case to be found
        // here.
        const bool marketing = std::any_of(marketingHeaderPrefixes.begin(), marketingHeaderPrefixes.end(),
                                           [&](std::string_view prefix) { return name.starts_with(prefix); });
        if (!marketing) continue;
        signals.push_back("marketing header " + name);
        // One signal is enough for this group: a single sending service often adds several such
        // headers, which would otherwise reach the limit of two by themselves.
        break;
    }
    const std::string address = mailAddress(email.from);
    if (const auto domain = lastAtPiece(address); domain && isMarketingService(*domain))
        signals.emplace_back("sent by a marketing service");
    // A real reply names the message it answers in at least one of these two headers.
    if (MailPattern::found(R"(^\s*re\s*:)", subject) && !header(email, "in-reply-to") && !header(email, "references"))
        signals.emplace_back("a reply to nothing");
    if (std::any_of(promotionalSubjects.begin(), promotionalSubjects.end(),
                    [&](std::string_view pattern) { return MailPattern::found(pattern, subject); }))
        signals.emplace_back("promotional subject");
    if (const std::string* replyTo = header(email, "reply-to")) {
        const std::string replyAddress = mailAddress(*replyTo);
        // Sites are compared rather than addresses, so replies to another mailbox or subdomain of
        // the same site add nothing.
        if (!replyAddress.empty() && siteOfAddress(replyAddress) != siteOfAddress(address))
            signals.emplace_back("replies go to another domain");
    }
    if (linkShowsAnotherSite(email)) signals.emplace_back("a link opens a different site than it shows");
    return signals;
}

// Built at the first call and kept for the life of the program, so the reference stays valid. "|"
// binds weakest in a regular expression, so each entry stays a whole alternative without brackets
// around it.
const std::string& documentWordsPattern() {
    static const std::string pattern = [] {
        constexpr std::array<std::string_view, 9> alternatives{
            R"(\binvoice\b|\breceipt\b|\border\s*(#|number|confirmation)\b)",
            R"(\btransaction\s*(id|#|number)?\b|\bstatement\b)",
            R"(\bpayment\s*(received|confirmed|processed|summary)\b)",
            R"(\bamount\s+(due|paid|charged|owing)\b|\bbalance\s+(due|remaining|forward)\b)",
            R"(\b(sub\s*)?total\s*:?\s*\$?|\btax\s*:?\s*\$|\bshipping\s*:?\s*\$)",
            R"(\bbilling\s+(period|date|address)\b|\baccount\s+(number|#|summary)\b)",
            R"(\bdue\s+date\b|\bpaid\s+on\b|\bcharge[ds]?\s+to\b)",
            R"(\bbill\b|\bpremium\b|\bpayment\s+(is\s+)?due\b|\bminimum\s+payment\b)",
            R"(\bdue\s+(on|by)\b|\bpay\s+by\b)"};
        std::string joinedPattern;
        for (const std::string_view alternative : alternatives) {
            if (!joinedPattern.empty()) joinedPattern += '|';
            joinedPattern.append(alternative);
        }
        return joinedPattern;
    }();
    return pattern;
}

// True when an amount and a billing word both occur somewhere in the HTML text, the plain text or
// the subject; they needn't be near each other or in the same part. "Invoice" in the subject and
// "$12.50" in the body are enough.
bool hasMoneyAmount(const IntakeEmail& email) {
    std::string text = email.html ? htmlText(*email.html) : std::string();
    // The line breaks between the parts keep the last word of one from running into the first of
    // the next, which would defeat the \b tests.
    text += '\n';
    std::string words;
    const std::string& plain = email.text ? *email.text : std::string();
    // The cuts bound the text the patterns must search: 262,144 characters of plain text, 100 of
    // each word and 1,000 of the subject. The words are rejoined with one blank, as the money
    // pattern allows at most one white-space character after a currency sign.
    for (const std::string_view word : MailText::whiteSplit(MailText::prefixChars(plain, 262'144))) {
        if (!words.empty()) words += ' ';
        words.append(MailText::prefixChars(word, 100));
    }
    text += words;
    text += '\n';
    text.append(MailText::prefixChars(email.subject.value_or(""), 1'000));
    return MailPattern::found(moneyPattern, text) && MailPattern::found(documentWordsPattern(), text);
}

// The order of the tests sets the priority: a rejecting rule beats everything, a matching rule of
// another kind switches off the marketing test, and documents are looked at before the body.
IntakeVerdict screenEmail(const IntakeEmail& email, const std::vector<MailRule>& rules, bool keepAll) {
    const std::optional<MailRule> rule = matchingMailRule(email, rules);
    if (rule && rule->action == MailRule::Action::reject)
        return {
            IntakeVerdict::Skipped{"Skipped by rule: " + std::string(ruleKindWords(rule->kind)) + " " + rule->pattern}};
    std::optional<std::string> reason;
    if (!rule) {
        const std::vector<std::string> signals = marketingSignals(email);
        // A List-Unsubscribe header alone leaves `reason` empty; with a promotional subject it
        // becomes "Looks like marketing or spam: List-Unsubscribe header, promotional subject".
        if (signals.size() >= 2) reason = "Looks like marketing or spam: " + joined(signals, ", ");
    }
    // Images don't count as documents here; a message with only images goes on to the tests below.
    const bool anyDocument = std::any_of(email.attachments.begin(), email.attachments.end(),
                                         [](const IntakeAttachment& attachment) { return !attachment.image; });
    if (anyDocument) {
        // A message that looks like marketing but carries a document isn't skipped: its
        // attachments are returned along with the reason.
        if (reason) return {IntakeVerdict::Attachments{reason, false}};
        return {IntakeVerdict::Attachments{std::nullopt, hasMoneyAmount(email)}};
    }
    // Comes before the `keepAll` test, so `keepAll` doesn't bring back a message that looks like
    // marketing.
    if (reason) return {IntakeVerdict::Skipped{*reason}};
    if (hasMoneyAmount(email)) return {IntakeVerdict::Body{}};
    // Only images can be left at this point, as any other attachment has returned above. An amount
    // in the message takes precedence over them.
    if (!email.attachments.empty()) return {IntakeVerdict::Attachments{std::nullopt, false}};
    // A matching rule or `keepAll` keeps a message in which nothing else was found; without
    // either, the verdict is Nothing.
    if (rule || keepAll) return {IntakeVerdict::Body{}};
    return {IntakeVerdict::Nothing{}};
}

} // namespace qor
