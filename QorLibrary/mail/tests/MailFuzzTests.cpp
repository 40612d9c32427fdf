/*
 * Damages stored e-mails at random and passes each result through parsing, screening, link
 * extraction and page building, checking the parsed record's limits and that the page comes out
 * complete. One generator with a fixed seed is handed on by reference from round to round, so the
 * damage of a round depends on all the draws before it, and repeating a failure means running from
 * round 0.
 */
#include "mail/BillLinks.h"
#include "mail/EmailPage.h"
#include "mail/IntakeMIME.h"
#include "mail/MailScreening.h"

#include "MailFixtures.h"

#include <gtest/gtest.h>

#include <random>

namespace qor {
namespace {

// Damage of the kinds that real messages carry: flipped bytes, cut bodies, doubled or lost lines,
// stray boundaries, encoded-word and reference starts, and runs of one byte.
std::string mutated(std::string message, std::mt19937& random) {
    // Gives 0 to size() inclusive: the end is a valid place to insert or cut, but not an index, so
    // the cases that read or erase a byte take it modulo the size, which turns the end into 0.
    const auto at = [&] { return std::uniform_int_distribution<std::size_t>(0, message.size())(random); };
    static const std::string pieces[] = {
        "\n--", "\r\n",     "=?utf-8?b?", "?=",
        "&#x",  "<a href=", "</a",        "<script",
        "url(", "@import",  "=\n",        "\"",
        ";",    "*0*=",     "\n\n",       "Content-Type: multipart/mixed; boundary=x\n"};
    const int edits = std::uniform_int_distribution<int>(1, 8)(random);
    // Case 1 can cut the message to nothing; the emptiness test then ends the edits before a
    // modulo by zero.
    for (int i = 0; i < edits && !message.empty(); ++i) {
        switch (std::uniform_int_distribution<int>(0, 5)(random)) {
        case 0:
            message[at() % message.size()] = static_cast<char>(random());
            break;
        case 1:
            message.resize(at());
            break;
        case 2: {
            const std::size_t from = at() % message.size();
            message.insert(at(), message.substr(from, std::uniform_int_distribution<std::size_t>(1, 400)(random)));
            break;
        }
        case 3:
            message.erase(at() % message.size(), std::uniform_int_distribution<std::size_t>(1, 200)(random));
            break;
        case 4:
            message.insert(at(), pieces[random() % std::size(pieces)]);
            break;
        default:
            message.insert(at(), std::uniform_int_distribution<std::size_t>(1, 3000)(random),
                           static_cast<char>(random()));
        }
    }
    return message;
}

void expectRecordInvariants(const IntakeEmail& email) {
    bool anyPDF = false;
    for (const IntakeAttachment& attachment : email.attachments) {
        EXPECT_TRUE(!attachment.inline_ || attachment.image);
        EXPECT_TRUE(!attachment.image || attachment.data.size() >= IntakeMIME::minPictureBytes);
        EXPECT_FALSE(attachment.data.empty());
        EXPECT_FALSE(attachment.convertedFrom);
        anyPDF = anyPDF || !attachment.image;
    }
    // Takes a second pass, since a file that is no picture may come after an inline picture in the
    // list.
    for (const IntakeAttachment& attachment : email.attachments) EXPECT_FALSE(anyPDF && attachment.inline_);
    EXPECT_LE(email.pictures.size(), IntakeMIME::maxInlinePictures);
    // Base64 writes 4 characters for each 3 bytes, the final 4 covering the division's rounding
    // down; 64 more are left for the rest of the address.
    for (const auto& [id, address] : email.pictures)
        EXPECT_LE(address.size(), 64 + IntakeMIME::maxInlinePictureBytes / 3 * 4 + 4);
    // A body's text is at most the UTF-8 of its bytes, each byte at most two of UTF-8 or a replacement.
    for (const auto& body : {email.html, email.text})
        EXPECT_LE(body.value_or("").size(), 3 * IntakeMIME::maxBodyTextBytes);
}

TEST(MailFuzz, DamagedMessagesAlwaysGiveARecordAVerdictAndAPage) {
    std::vector<std::string> seeds;
    for (const char* name :
         {"invoice-lf.eml", "invoice-crlf.eml", "forwarded.eml", "forwarded-named.eml", "quoted-printable.eml",
          "base64-fill.eml", "subject-utf8.eml", "subject-latin1.eml", "rfc2231.eml", "subject-words.eml",
          "inline-21.eml", "depth-15.eml", "picture-at-limit.eml"})
        seeds.push_back(mailtest::fixture(name));
    const std::vector<MailRule> rules{
        {1, MailRule::Kind::subject, "(a|aa)*b", MailRule::Action::reject, true},
        {2, MailRule::Kind::domain, "example\\.(com|org)$", MailRule::Action::accept, true}};
    std::mt19937 random(20250304);
    for (int round = 0; round < 3'000; ++round) {
        // The 13 seeds take turns while the screening flag below alternates, so the first seed
        // gets true in round 0 and false in round 13.
        const std::string message = mutated(seeds[round % seeds.size()], random);
        const IntakeEmail email = IntakeMIME::parse(message);
        expectRecordInvariants(email);
        screenEmail(email, rules, round % 2 == 0);
        billLinks(email);
        const std::string page = emailPageHTML(email);
        ASSERT_TRUE(page.ends_with("</div></body></html>")) << "round " << round;
        // The EXPECT checks of the record don't stop the test by themselves; this ends it at the
        // first bad round and names that round.
        if (::testing::Test::HasFailure()) FAIL() << "round " << round;
    }
}

} // namespace
} // namespace qor
