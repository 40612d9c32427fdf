/*
 * Checks the rules a download passes before it is imported: which kind it is, whether it is too
 * large, what it may be called, where it waits and what its bytes say. The kind comes from the
 * declared type and name, and the size limit depends on that kind. The staging test then works
 * with files on disk, where the content and not the name decides whether something is a PDF.
 */
#include "webagent/AgentDownloadRules.h"

#include "WebAgentTestSupport.h"

#include "mail/StagingFolders.h"

#include <gtest/gtest.h>

namespace qor::test {
namespace {

namespace fs = std::filesystem;

TEST(AgentDownloadRules, TheTypeDecidesAndTheNameOnlyWhenTheTypeSaysNothingKnown) {
    // The type is compared without case, without parameters after ";" and without spaces or tabs
    // around it, so " Application/PDF ; charset=binary" is a PDF despite its .csv name. A leading
    // newline isn't stripped, which leaves an unknown type. For unknown types the extension of the
    // last path part decides: "archive.pdf/readme" has none and is other.
    struct Case {
        std::optional<std::string> mime;
        const char* name;
        DownloadKind kind;
    } cases[] = {
        {" Application/PDF ; charset=binary", "statement.csv", DownloadKind::pdf},
        {"application/x-pdf", "", DownloadKind::pdf},
        {"text/CSV;charset=utf-8", "x.pdf", DownloadKind::csv},
        {"text/comma-separated-values", "", DownloadKind::csv},
        {"image/heic", "scan", DownloadKind::picture},
        {std::nullopt, "Umsätze.CSV", DownloadKind::csv},
        {"application/octet-stream", "receipt.JPEG", DownloadKind::picture},
        {"application/octet-stream", "statements.zip", DownloadKind::other},
        {"text/html", "statement.pdf", DownloadKind::pdf},
        {";;", "folder.v2/scan.tiff", DownloadKind::picture},
        {"\tapplication/pdf", "x", DownloadKind::pdf},
        {"\napplication/pdf", "x", DownloadKind::other},
        {std::nullopt, "archive.pdf/readme", DownloadKind::other},
        {std::nullopt, "noextension", DownloadKind::other},
        {std::nullopt, "", DownloadKind::other},
    };
    for (const Case& c : cases) EXPECT_EQ(downloadKind(c.mime, c.name), c.kind) << c.name;
}

TEST(AgentDownloadRules, EachKindHasItsDecimalLimitAndMessage) {
    // The megabytes are decimal, so 20 MB is 20,000,000 bytes and not 20,971,520. A file of
    // exactly the limit is accepted, and one byte more is refused.
    struct Case {
        DownloadKind kind;
        std::int64_t bytes;
        bool tooLarge;
        const char* message;
    } cases[] = {
        {DownloadKind::csv, 20'000'000, false, "Not imported: the file is over 20 MB"},
        {DownloadKind::csv, 20'000'001, true, "Not imported: the file is over 20 MB"},
        {DownloadKind::pdf, 200'000'000, false, "Not imported: the file is over 200 MB"},
        {DownloadKind::pdf, 200'000'001, true, "Not imported: the file is over 200 MB"},
        {DownloadKind::picture, 200'000'001, true, "Not imported: the file is over 200 MB"},
        {DownloadKind::other, 0, false, "Not imported: the file is over 200 MB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isTooLarge(c.kind, c.bytes), c.tooLarge) << c.bytes;
        EXPECT_EQ(downloadTooLargeMessage(c.kind), c.message);
    }
}

TEST(AgentDownloadRules, SuggestedNamesBecomeSafeFileNames) {
    // Each "é" takes two bytes in UTF-8. The 300 of them, 600 bytes, must come back as 90, or 180
    // bytes, with no character cut in half.
    std::string longName;
    for (int i = 0; i < 300; ++i) longName += "é";
    std::string kept;
    for (int i = 0; i < 90; ++i) kept += "é";
    // In "../etc/pass:wd 2026.pdf" the leading dots go and "/" and ":" become "-", giving
    // "-etc-pass-wd 2026.pdf". Control and invisible characters are dropped, and a name with
    // nothing left becomes "download". In ". hidden.pdf" just the dot goes, and the space after it
    // stays.
    struct Case {
        std::string suggested;
        std::string name;
    } cases[] = {
        {"../etc/pass:wd 2026.pdf", "-etc-pass-wd 2026.pdf"},
        {"...", "download"},
        {"  ...  ", "download"},
        {". hidden.pdf", " hidden.pdf"},
        {"state\u0007ment\u200B\u202E.pdf", "statement.pdf"},
        {"Kontoauszug\r\n", "Kontoauszug"},
        {longName, kept},
        {"", "download"},
    };
    for (const Case& c : cases) EXPECT_EQ(safeDownloadName(c.suggested), c.name) << c.suggested;
}

TEST(AgentDownloadRules, DownloadsWaitApartInTheStagingFolderAndAreCheckedThere) {
    webAgentDataHome();
    const fs::path first = stagedDownloadURL("statement.pdf");
    const fs::path second = stagedDownloadURL("statement.pdf");
    // Each call makes a folder of its own, so two downloads of the same name can't overwrite each
    // other and both keep the name the person knows.
    EXPECT_NE(first.parent_path(), second.parent_path());
    EXPECT_EQ(first.filename(), "statement.pdf");
    EXPECT_EQ(first.parent_path().parent_path(), browserDownloadsFolder());
    // The folder's name has the 36 characters of a UUID in text form, in upper case as the next
    // check shows.
    EXPECT_EQ(first.parent_path().filename().string().size(), 36u);
    EXPECT_EQ(first.parent_path().filename().string(),
              QString::fromStdString(first.parent_path().filename().string()).toUpper().toStdString());
    // The call just chooses a place; nothing is at that path until the download is written.
    EXPECT_FALSE(fs::exists(first));

    // The first five bytes, "%PDF-", decide: four of them aren't enough, and a file named
    // statement.pdf that holds HTML is refused. Rows without a hash leave that check out.
    struct Case {
        std::string bytes;
        bool pdf;
        const char* sha256;
    } cases[] = {
        {"%PDF-1.7\n%\xE2\xE3\n", true, nullptr},
        {"%PDF-", true, nullptr},
        {"%PDF", false, nullptr},
        {"<html>statement.pdf</html>", false, nullptr},
        {"", false, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", false, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    };
    for (const Case& c : cases) {
        writeFile(first, c.bytes);
        EXPECT_EQ(isPDFFile(first), c.pdf) << c.bytes;
        if (c.sha256) {
            EXPECT_EQ(fileSHA256Hex(first), c.sha256);
        }
    }
    // Nothing was ever written to the second path. A missing file is simply not a PDF, but asking
    // for its hash throws, as does asking for the hash of a folder.
    EXPECT_FALSE(isPDFFile(second));
    EXPECT_THROW(fileSHA256Hex(second), fs::filesystem_error);
    EXPECT_THROW(fileSHA256Hex(first.parent_path()), fs::filesystem_error);
    discardStagedFiles({first, second});
}

} // namespace
} // namespace qor::test
