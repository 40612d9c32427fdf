/*
 * Gives each test a temporary library on disk, an intake log working on it, and builders for the
 * emails, PDFs and pictures to feed it. The log's providers read the fixture's members when they
 * are called, so a test changes the library's state, the key or the printing by setting a member,
 * even in the middle of a batch. Files flow from the log through importer() into the store, and
 * the counters and last summary record what passed. SetUp builds the store before the log, and
 * TearDown releases them in the opposite order before the folder is deleted.
 */
#pragma once

// Libraries in folders of the test's own with the intake log over them: e-mails written as mail
// programs save them, a printer stand-in that makes a real PDF per e-mail, and an import that
// seals staged files into the library and removes them, as the drop page's does.

#include "mail/IntakeLog.h"

#include "mail/StagingFolders.h"

#include <base/PlainError.h>
#include <custody/KeyedDigest.h>
#include <intake/ImportIntake.h>
#include <opening/Library.h>
#include <store/ImportStore.h>
#include <testing/StorageTestSupport.h>

#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <fstream>
#include <stdlib.h>

namespace qor::test {

namespace fs = std::filesystem;

// Cairo may deliver the document in several pieces, so each is appended to the string passed as
// closure.
inline cairo_status_t appendTo(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// A one-page PDF showing the text: each e-mail's printed page differs from every other's.
inline std::string pdfSaying(const std::string& text) {
    std::string pdf;
    // Cairo measures PDF surfaces in points of 1/72 inch: 612 by 792 is 8.5 by 11 inches.
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(appendTo, &pdf, 612, 792);
    cairo_t* cr = cairo_create(surface);
    cairo_move_to(cr, 40, 60);
    cairo_show_text(cr, text.c_str());
    cairo_destroy(cr);
    // Finishing writes out the rest of the document, so it must come before the string is
    // returned.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return pdf;
}

inline std::string base64(const std::string& bytes) {
    // Base64 takes 4 characters for each started group of 3 bytes, and EVP_EncodeBlock adds a NUL.
    // For 4 bytes that is 4 * 2 + 1 = 9; the call returns 8 and the resize cuts the NUL off. Empty
    // input gives no lines at all.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    std::string lines;
    // MIME limits an encoded line to 76 characters: 100 characters become lines of 76 and 24.
    for (std::size_t at = 0; at < out.size(); at += 76) lines += out.substr(at, 76) + "\r\n";
    return lines;
}

// Mail programs leave pictures under 50 KB (logos, spacers) in the body: the fixtures' pictures
// carry a comment segment, or trailing bytes, to weigh as much as a photo.
inline std::string weighty(std::string picture) {
    if (picture.starts_with("\xFF\xD8")) {
        // A JPEG comment segment goes in right after the two-byte start marker. Its length field
        // counts its own two bytes but not the marker: 0xEA62 is 60,002, hence 60,000 bytes of
        // filler.
        std::string comment = "\xFF\xFE";
        comment += static_cast<char>(0xEA);
        comment += static_cast<char>(0x62);
        comment += std::string(0xEA62 - 2, 'c');
        return picture.insert(2, comment);
    }
    return picture + std::string(60'000, '\0');
}

// The bytes are raw; message() encodes them. The name is put between quotes unchanged, so it must
// not contain a double quote.
struct Part {
    std::string type;
    std::string name;
    std::string bytes;
};

// An Internet message as a mail program saves it: UTF-8 subject as an encoded word, a text body
// and base64 attachments.
inline std::string message(const std::string& headers, const std::string& body, const std::vector<Part>& parts = {}) {
    // The headers must end with a line break, or MIME-Version would run into the last one. They
    // are used as given: a subject is an encoded word only if the caller wrote it so.
    std::string text = headers + "MIME-Version: 1.0\r\n";
    if (parts.empty()) return text + "Content-Type: text/plain; charset=utf-8\r\n\r\n" + body + "\r\n";
    text += "Content-Type: multipart/mixed; boundary=\"b0undary\"\r\n\r\n--b0undary\r\n"
            "Content-Type: text/plain; charset=utf-8\r\n\r\n" +
            body + "\r\n";
    for (const Part& part : parts)
        text += "--b0undary\r\nContent-Type: " + part.type + "; name=\"" + part.name +
                "\"\r\nContent-Disposition: attachment; filename=\"" + part.name +
                "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + base64(part.bytes);
    return text + "--b0undary--\r\n";
}

// Holds forms that the log has to normalise: a mixed-case address, a quoted-printable subject, a
// time with an offset and spaces around the Message-ID.
const std::string invoiceHeaders = "From: Ærlig Strøm <Billing@Example.COM>\r\n"
                                   "To: me@home.test\r\n"
                                   "Subject: =?utf-8?q?Faktura_f=C3=B8r_december?=\r\n"
                                   "Date: Tue, 15 Dec 2026 09:30:00 +0100\r\n"
                                   "Message-ID:  <inv-42@example.com> \r\n";

// A folder that doesn't exist gives 0 like an empty one, since the walk reports through the error
// code instead of throwing.
inline std::int64_t bytesBelow(const fs::path& folder) {
    std::int64_t total = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator walk(folder, error), end; !error && walk != end; walk.increment(error))
        if (walk->is_regular_file()) total += static_cast<std::int64_t>(walk->file_size());
    return total;
}

// Also counts files of zero length, which bytesBelow can't show; folders are not counted.
inline std::int64_t filesBelow(const fs::path& folder) {
    std::int64_t count = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator walk(folder, error), end; !error && walk != end; walk.increment(error))
        if (walk->is_regular_file()) ++count;
    return count;
}

class MailFiling : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ::setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 1); }

    void SetUp() override {
        // mkdtemp replaces the X's in place, so it needs a writable string, which afterwards holds
        // the real path.
        std::string pattern = (fs::temp_directory_path() / "qor-filing-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        base = pattern;
        folder = base / "Library";
        Library::makePrivateFolder(folder / Library::filesName);
        store = std::make_shared<ImportStore>(
            std::make_shared<LibraryDatabase>(Library::databaseURL(folder), databaseKey()), folder / Library::filesName,
            filesKey(), ImportStore::CustodyHeadCallback{}, std::optional<ModelManifest>{}, Library::documentHooks());
        key = wipedKeyCopy(filesKey(9));
        log = makeLog();
    }
    // The log goes first, as its provider dereferences the store, and the store goes before its
    // files are deleted. SetUp can then run again in the same test, but counters and switches such
    // as prints and printFailure keep their values.
    void TearDown() override {
        log.reset();
        store.reset();
        std::error_code ignored;
        fs::remove_all(base, ignored);
    }

    std::unique_ptr<IntakeLog> makeLog() {
        IntakeLog::Providers providers;
        providers.library = [this]() -> std::optional<LanedStore> {
            if (!libraryOpen) return std::nullopt;
            return LanedStore(*store);
        };
        providers.keepsAll = [this] { return keepAll; };
        providers.custodyKey = [this] { return key; };
        // An attempt is counted even if it fails, and duringPrint runs only for one that succeeds.
        // The print number in the text makes two prints of equal HTML differ, so they don't end up
        // as one document.
        providers.printPDF = [this](const std::string& html) {
            ++prints;
            if (printFailure) throw PlainError(*printFailure);
            // An empty text is found in every page, so without the first test each print would
            // fail.
            if (!failingText.empty() && html.find(failingText) != std::string::npos)
                throw PlainError("The email took too long to print.");
            if (duringPrint) duringPrint();
            return pdfSaying("printed " + std::to_string(prints) + " " + std::to_string(html.size()));
        };
        providers.libraryFolder = folder;
        return std::make_unique<IntakeLog>(std::move(providers));
    }

    fs::path staging() const { return stagingRoots(folder)[0]; }

    // Binary mode keeps the CRLF line ends as they are, and the temporary stream is closed before
    // the path is returned.
    fs::path writeEmail(const std::string& name, const std::string& bytes) {
        const fs::path file = base / name;
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }

    // The import as the drop page does it: the intake seals the files, then they go.
    IntakeLog::Send importer() {
        // The intake needs the staged files, so they are discarded last. sent grows over all
        // sends, while lastSummary describes the latest one only.
        return [this](const IntakeLog::Files& files) {
            ++sends;
            sent.insert(sent.end(), files.begin(), files.end());
            lastSummary = ImportIntake::intake(files, *store, "drop");
            discardStagedFiles(files, folder);
        };
    }

    std::int64_t count(const std::string& sql) { return scalar(store->database(), sql); }
    // Ordered by sequence, so index 0 is the first event recorded; a null payload becomes an empty
    // string.
    std::vector<std::string> custodyPayloads(const std::string& type) {
        std::vector<std::string> payloads;
        for (const SQLRow& row : store->database().withConnection([&](const SQLConnection& c) {
                 return c.query("SELECT payload FROM custody_events WHERE type = ?1 ORDER BY sequence", {type});
             }))
            payloads.push_back(row[0].textValue().value_or(""));
        return payloads;
    }

    fs::path base;
    fs::path folder;
    std::shared_ptr<ImportStore> store;
    std::shared_ptr<const SymmetricKey> key;
    std::unique_ptr<IntakeLog> log;
    // False hides the library from the log only; the store stays open, so a test can still query
    // it.
    bool libraryOpen = true;
    bool keepAll = false;
    int prints = 0;
    std::optional<std::string> printFailure;
    std::string failingText; // printing fails for the e-mails whose page holds it
    std::function<void()> duringPrint;
    int sends = 0;
    IntakeLog::Files sent;
    IntakeSummary lastSummary;
};

} // namespace qor::test
