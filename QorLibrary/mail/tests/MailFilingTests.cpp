/*
 * Follows emails through the intake log: from files or raw bytes, through attachments, converted
 * pictures and printed pages, to the library's documents, mail origins and custody events. Tests
 * call handle with a batch and a sender, usually the fixture's importer, and then compare the log
 * entries with what the database and the staging folder hold. Entries are listed newest first, so
 * the first email of a batch has the highest index. The checks on an empty staging folder guard
 * the rule that nothing staged outlives its batch once it was sent, cleared or refused.
 */
#include "MailFilingFixture.h"

#include <store/records/MailStore.h>

#include <testing/PictureSamples.h>

namespace qor::test {
namespace {

// Three kinds of email in one batch: one with a PDF attached, one whose body names an amount and
// is printed, and one with neither, which is only held.
TEST_F(MailFiling, FilesEmlFilesIntoTheLibraryWithProvenanceInDigestsOnly) {
    const std::string statement = pdfSaying("December statement");
    const fs::path invoice =
        writeEmail("invoice.eml", message(invoiceHeaders, "Your statement is attached.",
                                          {{"application/pdf", "Statement: 12/2026.pdf", statement}}));
    const fs::path receipt = writeEmail("receipt.eml", message("From: shop@store.test\r\nSubject: Receipt 7/8\r\n"
                                                               "Message-ID: <r-7@store.test>\r\n",
                                                               "You paid $42.10 today."));
    const fs::path note = writeEmail("note.eml", message("From: friend@home.test\r\nSubject: Hi\r\n", "See you."));

    const auto failure = log->handle(
        {IntakeSource::file(invoice), IntakeSource::file(receipt), IntakeSource::file(note)}, false, "eml", importer());

    EXPECT_EQ(failure, std::nullopt);
    // The files of the whole batch go out in a single send, not one per email.
    EXPECT_EQ(sends, 1);
    const std::vector<IntakeProcessed> entries = log->emails();
    ASSERT_EQ(entries.size(), 3u);
    // The invoice was handled first and is therefore the last entry. Its subject is decoded, and
    // the colon and slash in the attachment's name become hyphens.
    EXPECT_EQ(entries[2].subject, "Faktura før december");
    EXPECT_EQ(entries[2].status, "1 PDF sent to the library");
    EXPECT_EQ(entries[2].pdfs, std::vector<std::string>{"Statement- 12-2026.pdf"});
    // The document is known by the digest of the attachment's own bytes, so the PDF must pass
    // through staging unchanged.
    EXPECT_EQ(entries[2].documents, std::vector<std::string>{sha256Hex(statement)});
    EXPECT_EQ(entries[1].status, "Saved as PDF and sent to the library");
    EXPECT_EQ(entries[1].pdfs, std::vector<std::string>{"Receipt 7-8.pdf"});
    EXPECT_EQ(entries[0].status, "No PDF attachments");
    EXPECT_TRUE(entries[0].held && !entries[0].skipped);
    EXPECT_FALSE(log->working());
    EXPECT_EQ(log->progress(), std::nullopt);

    EXPECT_EQ(lastSummary.queued, 2);
    EXPECT_EQ(count("SELECT count(*) FROM documents"), 2);
    // The library's own table keeps the Message-ID in clear text, trimmed of the spaces in the
    // header. The message column tells an attachment (0) from the printed email itself (1).
    EXPECT_EQ(count("SELECT count(*) FROM mail_origins WHERE message_id = '<inv-42@example.com>' AND message = 0 "
                    "AND attachment = 'Statement- 12-2026.pdf'"),
              1);
    EXPECT_EQ(count("SELECT count(*) FROM mail_origins WHERE message_id = '<r-7@store.test>' AND message = 1"), 1);

    const std::vector<std::string> origins = custodyPayloads("mail_origin");
    ASSERT_EQ(origins.size(), 2u);
    // Custody events, unlike that table, must not reveal the sender, subject or Message-ID. Only
    // the kind of source, the sender's domain, the date and similar facts stay readable; the rest
    // appears as keyed digests.
    for (const std::string& payload : origins) {
        for (const char* clear :
             {"billing@example.com", "Billing@Example.COM", "Faktura", "inv-42", "r-7@", "shop@", "Receipt 7"})
            EXPECT_EQ(payload.find(clear), std::string::npos) << clear << " in " << payload;
        EXPECT_NE(payload.find("\"source\":\"eml\""), std::string::npos);
    }
    EXPECT_NE(origins[0].find("\"sender_domain\":\"example.com\""), std::string::npos);
    // Dates are stored in UTC: 09:30 at +0100 becomes 08:30.
    EXPECT_NE(origins[0].find("\"date\":\"2026-12-15T08:30:00Z\""), std::string::npos);
    EXPECT_NE(origins[0].find("\"rendered\":\"0\""), std::string::npos);
    EXPECT_NE(origins[0].find("\"from\":\"" + keyedDigestHex("billing@example.com", *key) + "\""), std::string::npos);
    EXPECT_NE(origins[0].find("\"message_id\":\"" + keyedDigestHex("<inv-42@example.com>", *key) + "\""),
              std::string::npos);
    EXPECT_NE(origins[1].find("\"rendered\":\"1\""), std::string::npos);
    const std::vector<std::string> added = custodyPayloads("document_added");
    ASSERT_EQ(added.size(), 2u);
    EXPECT_NE(added[0].find("email:" + keyedDigestHex("<inv-42@example.com>", *key)), std::string::npos);

    EXPECT_EQ(bytesBelow(staging()), 0);
    EXPECT_EQ(filesBelow(staging()), 0);

    // Again, once the library holds both: the printed e-mail is known, the attachment is handed on
    // and counted as held already, and nothing new is recorded.
    log->handle({IntakeSource::file(invoice), IntakeSource::file(receipt)}, false, "eml", importer());
    const std::vector<IntakeProcessed> again = log->emails();
    // Index 0 is the receipt, the later of the two. It is recognised before printing, so prints
    // stays at 1; a second print would have had other bytes and would have become a second
    // document.
    EXPECT_EQ(again[0].status, "Already in the library");
    EXPECT_EQ(again[1].status, "1 PDF sent to the library");
    EXPECT_EQ(lastSummary.alreadyInLibrary, 1);
    EXPECT_EQ(custodyPayloads("mail_origin").size(), 2u);
    EXPECT_EQ(prints, 1);
    EXPECT_EQ(bytesBelow(staging()), 0);
}

TEST_F(MailFiling, MailboxOriginIsADigestAndTheSameEmailPrintsOncePerBatch) {
    const std::string bill =
        message("From: <power@grid.test>\r\nSubject: Bill\r\nMessage-ID: <b-1@grid.test>\r\n", "Amount due: $120.00");
    const std::string origin = "me@imap.grid.test/INBOX";
    // The same bytes twice in one batch: the second copy has to be recognised from the first,
    // without a print of its own.
    log->handle({IntakeSource::data(bill), IntakeSource::data(bill)}, true, origin, importer());
    const auto entries = log->emails();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].status, "Saved as PDF and sent to the library");
    EXPECT_EQ(entries[0].status, "Already in the library");
    // The log entry shows the mailbox in clear text, while the custody event below holds only its
    // keyed digest after "imap:".
    EXPECT_EQ(entries[0].origin, origin);
    EXPECT_EQ(prints, 1);
    const auto payloads = custodyPayloads("mail_origin");
    ASSERT_EQ(payloads.size(), 1u);
    EXPECT_NE(payloads[0].find("\"source\":\"imap:" + keyedDigestHex(origin, *key) + "\""), std::string::npos);
    EXPECT_EQ(payloads[0].find("grid.test/INBOX"), std::string::npos);
}

// Each case files one email into a fresh library and compares the status with the two kinds of
// records. The mail_origins rows depend on a Message-ID and the custody events on a key, so either
// can be missing while the other is written.
TEST_F(MailFiling, StatusesOfFilingOneEmail) {
    const std::string attachment = pdfSaying("a contract");
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::string> printFailure;
        bool custodyKey;
        std::string status;
        bool failed;
        std::int64_t originRows;
        std::int64_t custodyRecords;
        std::string originValue; // of the first staged file
    };
    const std::string withID = "From: a@b.test\r\nSubject: Contract\r\nMessage-ID: <c-1@b.test>\r\n";
    // The expected digests are computed with the key of the first SetUp. They stay valid in the
    // loop because each SetUp copies the same filesKey(9). The last case counts 2 of each record,
    // one for the printed page and one for the attachment; in the first, the failed print leaves
    // only the attachment's.
    const std::vector<Case> cases{
        {"printing fails beside an attachment",
         message(withID, "Total $10.00", {{"application/pdf", "contract.pdf", attachment}}),
         "The email took too long to print.", true,
         "1 PDF sent to the library. Its text couldn't be saved: The email took too long to print.", true, 1, 1,
         "email:" + keyedDigestHex("<c-1@b.test>", *key)},
        {"printing fails with nothing else", message(withID, "Total $10.00"), "The email took too long to print.", true,
         "Couldn't save the email: The email took too long to print.", true, 0, 0, ""},
        {"no message id", message("From: a@b.test\r\nSubject: Contract\r\n", "Total $10.00"), std::nullopt, true,
         "Saved as PDF and sent to the library", false, 0, 1, "email"},
        {"no custody key", message(withID, "Total $10.00"), std::nullopt, false, "Saved as PDF and sent to the library",
         false, 1, 0, "email"},
        {"own PDF with an attachment",
         message(withID, "Total $10.00", {{"application/pdf", "contract.pdf", attachment}}), std::nullopt, true,
         "Saved as PDF with 1 PDF and sent to the library", false, 2, 2,
         "email:" + keyedDigestHex("<c-1@b.test>", *key)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases but one share a Message-ID, so in a library kept from the case before, the
        // email would be known already. TearDown comes first because the test framework has
        // already run SetUp once.
        TearDown();
        SetUp();
        // Assigned for each case, also when empty, since SetUp doesn't reset it. The key is
        // dropped only after SetUp, which would set it again; the log notices because its provider
        // reads the member on each call.
        printFailure = c.printFailure;
        if (!c.custodyKey) key.reset();
        std::map<std::string, std::string> firstOrigin;
        log->handle({IntakeSource::data(c.bytes)}, false, "eml", [&](const IntakeLog::Files& files) {
            // The origin is read from the staged file before the importer runs, as the importer
            // removes the file.
            firstOrigin = ImportIntake::origin(files.front());
            importer()(files);
        });
        const IntakeProcessed entry = log->emails().front();
        EXPECT_EQ(entry.status, c.status);
        EXPECT_EQ(entry.failed, c.failed);
        EXPECT_EQ(count("SELECT count(*) FROM mail_origins"), c.originRows);
        EXPECT_EQ(static_cast<std::int64_t>(custodyPayloads("mail_origin").size()), c.custodyRecords);
        // Empty in the case where the only print fails and there is no file to describe.
        if (!c.originValue.empty()) {
            EXPECT_EQ(firstOrigin["origin"], c.originValue);
        }
        EXPECT_EQ(bytesBelow(staging()), 0);
    }
}

TEST_F(MailFiling, PicturesBecomePDFsWithinTheirLimits) {
    const std::string photo = weighty(exifJPEG(uprightPicture(64, 48), 1, 72));
    // A PNG that declares 10,000 by 6,000 pixels: refused from its header, never decoded.
    std::string huge("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    // The string above is given its length, 16, because the literal contains NULs: 8 bytes of
    // signature, 4 of chunk length and 4 of type. The width and height follow with the high byte
    // first, so 10,000 is written as 00 00 27 10.
    for (std::uint32_t v : {10'000u, 6'000u})
        for (int shift = 24; shift >= 0; shift -= 8) huge += static_cast<char>((v >> shift) & 0xFF);
    // Completes the header with bit depth 8, colour type 2 and three zero bytes. No pixel data
    // follows, so only the declared size can decide: 60 million pixels, above the 50 million that
    // the last test in these files shows as the limit.
    huge = weighty(huge + std::string("\x08\x02\0\0\0", 5));
    // One file exactly at the limit of 100 frames and one just above it.
    const std::string frames100 = weighty(multiPageTIFF(std::vector<TiffPage>(100, {2, 2, 72, 1})));
    const std::string frames101 = weighty(multiPageTIFF(std::vector<TiffPage>(101, {2, 2, 72, 1})));
    const std::string headers = "From: cam@phone.test\r\nSubject: Photos\r\nMessage-ID: <p-1@phone.test>\r\n";
    log->handle({IntakeSource::data(message(headers, "Here.",
                                            {{"image/jpeg", "receipt.jpg", photo},
                                             {"image/png", "huge.png", huge},
                                             {"image/tiff", "hundred.tif", frames100},
                                             {"image/tiff", "hundred-one.tif", frames101}}))},
                false, "eml", importer());
    const IntakeProcessed entry = log->emails().front();
    // The oversized PNG and the 101-frame TIFF are reported in the status, yet the entry doesn't
    // count as failed, since the other two pictures were filed.
    EXPECT_EQ(entry.status, "2 PDFs sent to the library. 2 photos couldn't be read");
    EXPECT_EQ(entry.pdfs, (std::vector<std::string>{"receipt.pdf", "hundred.pdf"}));
    EXPECT_FALSE(entry.failed);
    EXPECT_EQ(lastSummary.queued, 2);
    const auto payloads = custodyPayloads("mail_origin");
    ASSERT_EQ(payloads.size(), 2u);
    // The digest is of the picture as it was attached, not of the PDF made from it, so the
    // original can still be matched to the document.
    EXPECT_NE(payloads[0].find("\"converted_from\":\"" + sha256Hex(photo) + "\""), std::string::npos);
    EXPECT_EQ(bytesBelow(staging()), 0);

    // Pictures that can't be converted, filed without the body: nothing is written.
    log->handle({IntakeSource::data(message(headers, "Only this.", {{"image/png", "huge.png", huge}}))}, false, "eml",
                importer());
    EXPECT_EQ(log->emails().front().status, "0 PDFs sent to the library. 1 photo couldn't be read");
    // Still the one send from before: with no file staged, the sender isn't called.
    EXPECT_EQ(sends, 1);
}

// handle returns the index of the first failed source, here 1. Without stop the third email is
// still handled, which gives 3 entries with the failure in the middle; with stop there are 2 and
// the failure is the newest, at index 0.
TEST_F(MailFiling, ABatchReportsItsFirstFailureAndCanStopThere) {
    const fs::path good = writeEmail("a.eml", message("From: a@a.test\r\nSubject: \r\n", "Hello"));
    const fs::path missing = base / "gone.eml";
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop);
        // Empties the log so that the second round's entries aren't counted together with the
        // first's.
        log->clear();
        EXPECT_EQ(log->handle({IntakeSource::file(good), IntakeSource::file(missing), IntakeSource::file(good)}, stop,
                              "eml", importer()),
                  std::optional<std::size_t>(1));
        const auto entries = log->emails();
        ASSERT_EQ(entries.size(), stop ? 2u : 3u);
        EXPECT_EQ(entries[stop ? 0 : 1].subject, "(Unreadable email)");
        EXPECT_EQ(entries[stop ? 0 : 1].status, "Couldn't read gone.eml");
        EXPECT_TRUE(entries[stop ? 0 : 1].failed);
        EXPECT_EQ(entries.back().subject, "(No subject)");
    }
    // An empty batch reports no failure and adds nothing: the 2 entries are those of the round
    // that stopped.
    EXPECT_EQ(log->handle({}, false, "eml", importer()), std::nullopt);
    EXPECT_EQ(log->emails().size(), 2u);
}

// One email over the limit: n0 is dropped, leaving n200 at the front and n1 at the back. The
// bodies name no amount and have no attachments.
TEST_F(MailFiling, TheLogKeepsTheNewest200) {
    std::vector<IntakeSource> sources;
    for (int i = 0; i < 201; ++i)
        sources.push_back(IntakeSource::data(message("Subject: n" + std::to_string(i) + "\r\n", "plain")));
    log->handle(sources, false, "eml", importer());
    const auto entries = log->emails();
    ASSERT_EQ(entries.size(), 200u);
    EXPECT_EQ(entries.front().subject, "n200");
    EXPECT_EQ(entries.back().subject, "n1");
}

TEST_F(MailFiling, ClearingDuringABatchRemovesItsFilesAndSendsNothing) {
    const std::string first = message("Subject: One\r\nMessage-ID: <1@x.test>\r\n", "Total $5.00",
                                      {{"application/pdf", "one.pdf", pdfSaying("one")}});
    const std::string second = message("Subject: Two\r\nMessage-ID: <2@x.test>\r\n", "Total $6.00");
    // The counter is raised before this hook runs, so 2 means the second email is being printed.
    // By then the first has its attachment and its page staged, and clearing has to remove those
    // as well.
    duringPrint = [&] {
        if (prints == 2) log->clear();
    };
    // The cleared batch reports index 0, so a caller treats none of its emails as taken, the first
    // included.
    EXPECT_EQ(log->handle({IntakeSource::data(first), IntakeSource::data(second)}, false, "eml", importer()),
              std::optional<std::size_t>(0));
    EXPECT_EQ(sends, 0);
    EXPECT_FALSE(log->working());
    EXPECT_TRUE(log->emails().empty());
    EXPECT_EQ(filesBelow(staging()), 0);
}

// An email can stay out of the library for having nothing to file or for matching a reject rule.
// importHeld files either one on request and updates the existing entry instead of adding another.
TEST_F(MailFiling, HeldEmailsAreFiledLaterInPlace) {
    const std::string plain = message("Subject: Letter\r\nMessage-ID: <l@x.test>\r\n", "Dear reader");
    const std::string spam =
        message("Subject: Offer\r\n", "Win now", {{"application/pdf", "flyer.pdf", pdfSaying("flyer")}});
    ASSERT_TRUE(store->mail().addMailRule(MailRule::Kind::subject, "^Offer$", MailRule::Action::reject));
    log->handle({IntakeSource::data(plain), IntakeSource::data(spam)}, false, "eml", importer());
    auto entries = log->emails();
    ASSERT_EQ(entries.size(), 2u);
    // The offer came last and is entry 0. Its PDF would otherwise have been sent, so the rule must
    // win over the attachment.
    EXPECT_TRUE(entries[0].skipped);
    EXPECT_EQ(entries[0].status.rfind("Skipped by rule: ", 0), 0u);
    EXPECT_EQ(sends, 0);

    // Filed by id, the older one first; the entries keep their places and ids afterwards.
    log->importHeld(entries[1].id, importer());
    log->importHeld(entries[0].id, importer());
    const auto filed = log->emails();
    EXPECT_EQ(filed[1].id, entries[1].id);
    EXPECT_EQ(filed[1].status, "Saved as PDF and sent to the library");
    EXPECT_FALSE(filed[1].held);
    EXPECT_EQ(filed[0].status, "1 PDF sent to the library");
    EXPECT_FALSE(filed[0].skipped);
    // The letter is printed now although its body names no amount, because filing it was asked
    // for. The offer is filed through its attachment alone and adds no print.
    EXPECT_EQ(prints, 1);
    EXPECT_EQ(count("SELECT count(*) FROM documents"), 2);
    EXPECT_EQ(filesBelow(staging()), 0);
}

TEST_F(MailFiling, WithoutALibraryFilesAreStillStagedAndDescribed) {
    // Only the log loses sight of the library. The database stays open, so the queries below can
    // show that no origin and no custody event was written.
    libraryOpen = false;
    std::map<std::string, std::string> origin;
    IntakeLog::Files files;
    log->handle({IntakeSource::data(message("Subject: A\r\nMessage-ID: <a@x.test>\r\n", "Total $1.00"))}, false, "eml",
                [&](const IntakeLog::Files& staged) {
                    files = staged;
                    origin = ImportIntake::origin(staged.front());
                });
    ASSERT_EQ(files.size(), 1u);
    // The digest needs only the custody key, which is still provided, so the file carries its
    // origin even without a library.
    EXPECT_EQ(origin["origin"], "email:" + keyedDigestHex("<a@x.test>", *key));
    EXPECT_EQ(count("SELECT count(*) FROM mail_origins"), 0);
    EXPECT_TRUE(custodyPayloads("mail_origin").empty());
    discardStagedFiles(files, folder);
    EXPECT_EQ(filesBelow(staging()), 0);
}

TEST(MailFilingTexts, ResultTextsAndPictureHeaders) {
    EXPECT_EQ(filingResultText(1, true), "Saved as PDF and sent to the library");
    // The count includes the email's own page when the second argument is true: 3 files are the
    // email and 2 PDFs.
    EXPECT_EQ(filingResultText(3, true), "Saved as PDF with 2 PDFs and sent to the library");
    EXPECT_EQ(filingResultText(1, false), "1 PDF sent to the library");
    EXPECT_EQ(filingResultText(0, false), "0 PDFs sent to the library");
    using Frames = std::vector<std::pair<std::int64_t, std::int64_t>>;
    // The limit is 50,000,000 pixels in a frame, itself allowed: 10,000 by 5,001 is 50,010,000 and
    // refused. A side of 0 is refused too.
    EXPECT_TRUE(framesWithinLimits(Frames{{10'000, 5'000}}));
    EXPECT_FALSE(framesWithinLimits(Frames{{10'000, 5'001}}));
    EXPECT_FALSE(framesWithinLimits(Frames{{0, 5}}));
    // The product, 2 to the power of 80, doesn't fit in 64 bits, so the check must not rest on a
    // plain multiplication, which could overflow to a small value.
    EXPECT_FALSE(framesWithinLimits(Frames{{std::int64_t(1) << 40, std::int64_t(1) << 40}}));
    EXPECT_TRUE(framesWithinLimits(Frames(100, {1, 1})));
    EXPECT_FALSE(framesWithinLimits(Frames(101, {1, 1})));
    EXPECT_EQ(declaredFrames(exifJPEG(uprightPicture(30, 20), 1)), (Frames{{30, 20}}));
    // A signature with no size after it declares no frames, and the result is nullopt, not an
    // empty list.
    EXPECT_EQ(declaredFrames("GIF89a"), std::nullopt);
}

} // namespace
} // namespace qor::test
