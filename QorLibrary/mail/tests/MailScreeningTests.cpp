/*
 * Tests how an e-mail gets its verdict: the user's rules come first, then marketing signals,
 * attachments and amounts of money are weighed. The helpers build records with only the fields a
 * case needs, and the tests add headers, bodies or attachments before calling screenEmail or one
 * of the functions under it. The third argument of screenEmail matters for mail that nothing else
 * decides: false gives Nothing, true gives Body. The last test covers the reduction of a host to
 * its site, by which senders and links are compared.
 */
#include "mail/IntakeMIME.h"
#include "mail/MailScreening.h"
#include "mail/RegistrableDomain.h"

#include "MailFixtures.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

using Verdict = IntakeVerdict;

IntakeEmail emailFrom(std::string from, std::string subject = "Hello") {
    return IntakeEmail(std::move(subject), std::move(from), std::nullopt, {}, {}, std::nullopt, std::nullopt, {});
}

IntakeAttachment pdf() { return IntakeAttachment("bill.pdf", "%PDF", false, false, std::nullopt); }
// The data is 51,200 times the letter p and no real PNG; the first flag is what marks it as a
// picture.
IntakeAttachment picture() {
    return IntakeAttachment("photo.png", std::string(51'200, 'p'), true, false, std::nullopt);
}

MailRule rule(MailRule::Kind kind, std::string pattern, MailRule::Action action, bool enabled = true) {
    return MailRule{0, kind, std::move(pattern), action, enabled};
}

constexpr auto sender = MailRule::Kind::sender;
constexpr auto domain = MailRule::Kind::domain;
constexpr auto subject = MailRule::Kind::subject;
constexpr auto accept = MailRule::Action::accept;
constexpr auto reject = MailRule::Action::reject;

TEST(MailScreening, RulesDecideFirst) {
    const IntakeEmail email = emailFrom("Billing Team <Billing@Power.Example.COM>", "Your bill");
    // In turn: "(" is no valid pattern, so it matches nothing and the next rule decides; a
    // disabled rule is passed over, and BILL matches "Your bill" whatever the case; the anchors
    // show that a sender pattern sees the bare address, so the display name "billing team" matches
    // nothing; an accept rule gives Body although the flag is false.
    struct Case {
        std::vector<MailRule> rules;
        Verdict verdict;
    } cases[] = {
        {{rule(sender, "(", reject), rule(domain, "power\\.example\\.com$", reject)},
         {Verdict::Skipped{"Skipped by rule: Sender Domain power\\.example\\.com$"}}},
        {{rule(sender, "billing@", reject, false), rule(subject, "BILL", reject)},
         {Verdict::Skipped{"Skipped by rule: Subject BILL"}}},
        {{rule(sender, "^billing@power\\.example\\.com$", reject)},
         {Verdict::Skipped{"Skipped by rule: Sender Address ^billing@power\\.example\\.com$"}}},
        {{rule(sender, "billing team", reject)}, {Verdict::Nothing{}}},
        {{rule(sender, "billing", accept)}, {Verdict::Body{}}},
    };
    for (const Case& c : cases) EXPECT_EQ(screenEmail(email, c.rules, false), c.verdict) << c.rules[0].pattern;

    // A reject rule wins over a PDF too: the verdict is Skipped, not Attachments.
    IntakeEmail withPDF = email;
    withPDF.attachments = {pdf()};
    EXPECT_EQ(screenEmail(withPDF, {rule(domain, "example", reject)}, false),
              Verdict{Verdict::Skipped{"Skipped by rule: Sender Domain example"}});

    // Without an @ the domain is empty. The pattern "." needs one character and fails, while an
    // empty pattern matches even an empty domain.
    const IntakeEmail noAt = emailFrom("undisclosed");
    EXPECT_FALSE(matchingMailRule(noAt, {rule(domain, ".", reject)}));
    EXPECT_TRUE(matchingMailRule(noAt, {rule(domain, "", reject)}));
    EXPECT_TRUE(matchingMailRule(noAt, {rule(subject, "", reject)}));
}

TEST(MailScreening, MarketingSignalsSkipOnlyInPairs) {
    IntakeEmail list = emailFrom("news@shop.example");
    list.headers = {{"list-id", "<news.shop.example>"}, {"list-unsubscribe", "<mailto:u@shop.example>"}};
    // A list-id header settles the matter alone: its reason carries "conclusive" and leaves out
    // the List-Unsubscribe header that is also present. It skips the mail even with the flag set
    // to true.
    const std::string listReason = "Looks like marketing or spam: mailing-list header list-id, conclusive";
    EXPECT_EQ(screenEmail(list, {}, true), Verdict{Verdict::Skipped{listReason}});
    // With attachments the same finding no longer skips the mail; the reason travels inside the
    // Attachments verdict instead.
    list.attachments = {picture(), pdf()};
    EXPECT_EQ(screenEmail(list, {}, false), (Verdict{Verdict::Attachments{listReason, false}}));

    // List-Unsubscribe by itself is one signal and too few to skip, so the flag decides, and with
    // a picture attached no reason is given.
    IntakeEmail single = emailFrom("news@shop.example");
    single.headers = {{"list-unsubscribe", "<mailto:u@shop.example>"}};
    EXPECT_EQ(screenEmail(single, {}, false), Verdict{Verdict::Nothing{}});
    EXPECT_EQ(screenEmail(single, {}, true), Verdict{Verdict::Body{}});
    single.attachments = {picture()};
    EXPECT_EQ(screenEmail(single, {}, false), (Verdict{Verdict::Attachments{std::nullopt, false}}));
}

TEST(MailScreening, CollectsEachSignalInOrder) {
    IntakeEmail email = emailFrom("Deals <deals@em.mailchimp.com>", "RE: 50% off everything");
    email.headers = {{"list-unsubscribe", "<x>"},
                     {"precedence", "Bulk"},
                     {"x-sg-eid", "1"},
                     {"x-mailchimp-id", "2"},
                     {"reply-to", "<a@other.example>"}};
    email.html = "<a href=\"https://tracker.example.net/c\">https://www.mybank.example.com/login</a>";
    // The order is part of the result, since the reason shown to the user joins the signals in
    // this order. Bulk is reported in lower case, and x-sg-eid adds no entry beside
    // x-mailchimp-id.
    const std::vector<std::string> expected{"List-Unsubscribe header",
                                            "Precedence: bulk",
                                            "marketing header x-mailchimp-id",
                                            "sent by a marketing service",
                                            "a reply to nothing",
                                            "promotional subject",
                                            "replies go to another domain",
                                            "a link opens a different site than it shows"};
    EXPECT_EQ(marketingSignals(email), expected);

    // The near misses matter most here: notmailchimp.com merely ends in the letters of a known
    // service, a Re: with an in-reply-to header is a real reply, and sub.x.example and x.example
    // are one site, so a reply-to between them is no signal. Of two list headers one is reported.
    struct Case {
        const char* from;
        const char* subject;
        std::map<std::string, std::string> headers;
        std::vector<std::string> signals;
    } cases[] = {
        {"a@notmailchimp.com", "Hello", {{"precedence", "first-class"}}, {}},
        {"a@mcsv.net", "Re: invoice", {{"in-reply-to", "<x>"}}, {"sent by a marketing service"}},
        {"a@x.example",
         "123456 is your verification code",
         {},
         {"sign-in, welcome or invitation subject", "conclusive"}},
        {"a@x.example", "Welcome to Example", {}, {"sign-in, welcome or invitation subject", "conclusive"}},
        {"a@x.example", "Please verify your email", {}, {"sign-in, welcome or invitation subject", "conclusive"}},
        {"a@sub.x.example", "Hi", {{"reply-to", "b@x.example"}}, {}},
        {"a@x.example",
         "Hi",
         {{"list-owner", "o"}, {"list-help", "h"}},
         {"mailing-list header list-help", "conclusive"}},
    };
    for (const Case& c : cases) {
        IntakeEmail one = emailFrom(c.from, c.subject);
        one.headers = c.headers;
        EXPECT_EQ(marketingSignals(one), c.signals) << c.from << " " << c.subject;
    }
}

TEST(MailScreening, MoneyNeedsADocumentPhrase) {
    // An amount and a document phrase are both needed: "EUR 40 as a gift" lacks the phrase and
    // "Your receipt" the amount. After "amount due" a number without a currency is enough, &#36;
    // counts as a dollar sign, and the subject can supply both.
    struct Case {
        std::optional<std::string> html, text;
        std::string subject;
        bool money;
    } cases[] = {
        {std::nullopt, "We sent you EUR 40 as a gift", "Hi", false},
        {std::nullopt, "The amount due is 1.234,56 by Friday", "Hi", true},
        {"<p>Invoice</p><p>&#36;19</p>", std::nullopt, "Hi", true},
        {std::nullopt, std::nullopt, "Your receipt for CHF 12", true},
        {std::nullopt, "Your receipt", "Nothing to pay", false},
    };
    for (const Case& c : cases) {
        IntakeEmail email = emailFrom("a@x.example", c.subject);
        email.html = c.html;
        email.text = c.text;
        EXPECT_EQ(hasMoneyAmount(email), c.money) << c.text.value_or(c.html.value_or(c.subject));
    }
    IntakeEmail invoice = emailFrom("shop@x.example", "Invoice 42");
    invoice.text = "Total: $18.00";
    EXPECT_EQ(screenEmail(invoice, {}, false), Verdict{Verdict::Body{}});
    // The amount that gave Body before now sets the second member of the Attachments verdict.
    invoice.attachments = {pdf()};
    EXPECT_EQ(screenEmail(invoice, {}, false), (Verdict{Verdict::Attachments{std::nullopt, true}}));
}

TEST(MailScreening, ScreensAParsedInvoice) {
    const IntakeEmail email = IntakeMIME::parse(mailtest::fixture("invoice-lf.eml"));
    EXPECT_EQ(mailAddress(email.from), "billing@stadtwerke-köln.de");
    EXPECT_EQ(screenEmail(email, {}, false), (Verdict{Verdict::Attachments{std::nullopt, false}}));
    // Matches köln in the parsed address, so ignoring case has to work beyond ASCII.
    EXPECT_EQ(screenEmail(email, {rule(domain, "STADTWERKE-KÖLN", reject)}, false),
              Verdict{Verdict::Skipped{"Skipped by rule: Sender Domain STADTWERKE-KÖLN"}});
}

TEST(MailScreening, AMatchThatRunsTooLongIsNoMatch) {
    // A thousand a's without a b can be divided among the nested repeats in exponentially many
    // ways. The match is given up as no match, and the second line shows that later rules still
    // get their turn.
    const IntakeEmail email = emailFrom("a@x.example", std::string(1'000, 'a') + "!");
    EXPECT_FALSE(matchingMailRule(email, {rule(subject, "(a+)+b", reject)}));
    EXPECT_TRUE(matchingMailRule(email, {rule(subject, "(a+)+b", reject), rule(subject, "a!$", reject)}));
}

TEST(RegistrableDomain, KeepsTheSiteOfAHost) {
    // co.uk takes one more label to make a site, and under github.io each name is a site of its
    // own; a suffix alone comes back unchanged. Empty labels are dropped, so a..b...c.de is read
    // as a.b.c.de.
    struct Case {
        const char* host;
        const char* site;
    } cases[] = {
        {"WWW.Example.COM.", "example.com"},
        {"a.b.shop.co.uk", "shop.co.uk"},
        {"shop.co.uk", "shop.co.uk"},
        {"mail.example.company", "example.company"},
        {"news.example.de", "example.de"},
        {"alice.github.io", "alice.github.io"},
        {"x.y.alice.github.io", "alice.github.io"},
        {"github.io", "github.io"},
        {"localhost", "localhost"},
        {"", ""},
        {"10.0.0.12", "0.0.12"},
        {"a..b...c.de", "b.c.de"},
    };
    for (const Case& c : cases) EXPECT_EQ(registrableDomain(c.host), c.site) << c.host;
    // Lower-cases and drops all the closing dots, but keeps the mail label that registrableDomain
    // would remove.
    EXPECT_EQ(trimmedHost("Mail.Example.ORG.."), "mail.example.org");
}

} // namespace
} // namespace qor
