// Files of every kind taken in through the preparation and the real intake: folders, pictures,
// e-mail files, text, empty and huge files, pictures and e-mails past the limits, with the
// summary's counts and the staging folder left empty afterwards.
#include "testing/DocumentStoreTestSupport.h"
#include "testing/PictureSamples.h"

#include "intake/ImportPreparation.h"
#include "intake/MailAttachments.h"
#include "intake/OutsideFile.h"

#include <QorPages/SamplePDF.h>
#include <services/UniqueFd.h>
#include <tests/support/Mutations.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>
#include <future>

namespace qor::test {
namespace {

namespace fs = std::filesystem;

// Each test works on its own store from the base class, with an inbox for the files it makes and a
// staging folder that the intake fills and must empty again. Both lie under the base's folder, and
// the intake is always called with this staging path, so tests don't see each other's staged
// files.
class ImportPreparationTest : public DocumentStoreTest {
protected:
    // Runs once, before the first test of the suite; the 1 makes it replace a value already in the
    // environment.
    static void SetUpTestSuite() { ::setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 1); }
    void SetUp() override {
        // The base is set up first because the inbox is built from its folder.
        DocumentStoreTest::SetUp();
        inbox = folder / "Inbox";
        fs::create_directories(inbox);
    }

    // The text is what makes one sample differ from another: a test that wants a new document must
    // pass a new text, since equal content counts as already there. Missing parent folders are
    // made, and the path comes back so that the call can stand inside another.
    fs::path pdf(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        SamplePDF::write({"Corner Market", text, "Total 12.50"}, path);
        return path;
    }
    IntakeSummary take(const std::vector<fs::path>& locations) {
        return ImportPreparation::takeIn(locations, *store, "drop", staging());
    }
    std::vector<std::string> names() {
        std::vector<std::string> found;
        // Ordered by id, so the names come in the order their rows were added, and the last one
        // belongs to the newest document.
        for (const SQLRow& row : rows("SELECT name FROM documents ORDER BY id")) found.push_back(*row[0].textValue());
        return found;
    }
    // The test's own: tests run side by side, and the library's lies beside every test library.
    fs::path staging() const { return folder / "Staging"; }
    // Nothing staged is left behind: every staged file and its folder went after the intake.
    void expectStagingEmpty() {
        // An intake that staged nothing may never have made the folder, and is_empty throws for a
        // path that doesn't exist.
        if (!fs::exists(staging())) return;
        EXPECT_TRUE(fs::is_empty(staging()));
    }

    fs::path inbox;
};

IntakeSummary summary(std::int64_t queued, std::int64_t already, std::int64_t tooLarge, std::int64_t unreadable,
                      std::int64_t notPDF, std::vector<std::string> unopened = {}) {
    // Filled by position, so the arguments must keep the order of IntakeSummary's fields. The
    // field after the names of unopened files keeps its default; cases that need it, such as
    // cat.gif below, write out all nine values.
    return {queued, already, tooLarge, unreadable, notPDF, {}, 0, std::move(unopened)};
}

// Starts with the colon because it is appended straight to the file's name in the expected
// sentence.
const std::string damaged = ": it isn't a picture, or it's damaged.";

// Packs three bytes into 24 bits and writes them as four letters of six bits each, with = for each
// byte missing at the end: "a,b" gives the values 24, 18, 49 and 34, so "YSxi", and "a" alone
// gives "YQ==".
std::string base64(const std::string& bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t n = std::uint32_t(static_cast<unsigned char>(bytes[i])) << 16;
        // Without the cast, a byte such as 0xFF would be sign-extended where char is signed, and
        // its upper bits would overwrite those of the first byte.
        if (i + 1 < bytes.size()) n |= std::uint32_t(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
        out += alphabet[n >> 18 & 63];
        out += alphabet[n >> 12 & 63];
        out += i + 1 < bytes.size() ? alphabet[n >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[n & 63] : '=';
        if (out.size() % 77 == 76) out += "\r\n";
    }
    return out;
}

// A message with a text part and the given attachments (type, name header text, bytes).
std::string message(const std::vector<std::tuple<std::string, std::string, std::string>>& parts) {
    // The preamble before the first boundary and the plain text part are there to be passed over:
    // neither may turn up as an attachment.
    std::string out = "From: Water Works <bills@example.org>\r\nSubject: Bill\r\nMIME-Version: 1.0\r\n"
                      "Content-Type: multipart/mixed;\r\n boundary=\"outer\"\r\n\r\npreamble\r\n--outer\r\n"
                      "Content-Type: text/plain; charset=utf-8\r\n\r\nYour bill is attached.\r\n";
    // The name text goes into the header as it stands, so the caller chooses the form: a quoted
    // filename=, an encoded word inside it, or the percent-encoded filename*=.
    for (const auto& [type, name, bytes] : parts)
        out += "--outer\r\nContent-Type: " + type + "\r\nContent-Disposition: attachment; " + name +
               "\r\nContent-Transfer-Encoding: base64\r\n\r\n" + base64(bytes) + "\r\n";
    // The closing boundary is the only place where "--outer--" occurs; a later test finds it by
    // that and inserts another part before it.
    return out + "--outer--\r\n";
}

TEST_F(ImportPreparationTest, AFolderGivesItsPdfsPicturesAndMailAttachments) {
    const fs::path drop = inbox / "Drop";
    pdf(drop / "a.pdf", "a");
    writeFile(drop / "b.JPG", exifJPEG(uprightPicture(30, 20), 6));
    // The attached PDF is written to the inbox, outside Drop, so the folder search can't find it a
    // second time as a file of its own. The name is an encoded word with a plain ending, expected
    // below as "Wasser €.pdf".
    writeFile(drop / "sub" / "c.eml", message({{"application/pdf", "filename=\"=?UTF-8?B?V2Fzc2VyIOKCrA==?=.pdf\"",
                                                readFile(pdf(inbox / "bill.pdf", "water"))}}));
    writeFile(drop / "d.txt", "notes");
    writeFile(drop / ".e.png", halfTransparentPNG(4, 4));
    // Three documents: the PDF, the picture and the mail's attachment from the subfolder. The text
    // file isn't counted as notPDF here, because a folder's unsuitable files are passed over;
    // named directly, as in the next test, it counts. The hidden picture is skipped as well.
    EXPECT_EQ(take({drop}), summary(3, 0, 0, 0, 0));
    EXPECT_EQ(names(), (std::vector<std::string>{"a.pdf", "b.pdf", "Wasser €.pdf"}));
    // The custody event must keep the SHA-256 of the picture file itself, not of the PDF made from
    // it, so that the document can be traced back to the original bytes.
    EXPECT_EQ(text("SELECT json_extract(payload, '$.converted_from') FROM custody_events WHERE document_id = "
                   "(SELECT id FROM documents WHERE name = 'b.pdf')"),
              sha256Hex(readFile(drop / "b.JPG")));
    EXPECT_TRUE(fs::exists(drop / "b.JPG")); // the person's own files stay
    expectStagingEmpty();
}

// The cases run in order against one store, each as an intake of its own, and later ones may
// depend on earlier ones: copy.jpg counts as already there only because photo.jpeg came in before
// it. A new case must bring content of its own unless a duplicate is what it tests.
TEST_F(ImportPreparationTest, EveryKindOfFileCountsOnce) {
    struct Case {
        std::string name;
        std::string bytes;
        IntakeSummary expected;
    };
    // Held in one variable so that photo.jpeg and copy.jpg have exactly the same bytes under
    // different names.
    const std::string photo = exifJPEG(uprightPicture(40, 30), 3, 72);
    const Case cases[] = {
        {"notes.txt", "plain text", summary(0, 0, 0, 0, 1)},
        {"Scan.HEIC", "not really a picture", summary(0, 0, 0, 1, 0, {"Couldn't open Scan.HEIC" + damaged})},
        {"empty.jpg", "", summary(0, 0, 0, 1, 0, {"Couldn't open empty.jpg" + damaged})},
        {"photo.jpeg", photo, summary(1, 0, 0, 0, 0)},
        {"copy.jpg", photo, summary(0, 1, 0, 0, 0)}, // the same picture gives the same PDF
        {"logo.png", halfTransparentPNG(20, 20), summary(1, 0, 0, 0, 0)},
        {"pages.tif", multiPageTIFF({{20, 20, 300, 1}, {20, 30, 300, 1}}), summary(1, 0, 0, 0, 0)},
        {"empty.eml", "Subject: nothing attached\r\n\r\nHello",
         summary(0, 0, 0, 1, 0, {"Couldn't open empty.eml: it has no PDF or picture attached."})},
        // Pictures of kinds that aren't written as PDFs are told apart from files that aren't pictures.
        {"cat.gif", "GIF89a", IntakeSummary{0, 0, 0, 0, 1, {}, 0, {}, 1}},
        {"Scan.BMP", "BM", IntakeSummary{0, 0, 0, 0, 1, {}, 0, {}, 1}},
        {"photo.webp", "RIFF", IntakeSummary{0, 0, 0, 0, 1, {}, 0, {}, 1}},
    };
    for (const Case& c : cases) {
        writeFile(inbox / c.name, c.bytes);
        EXPECT_EQ(take({inbox / c.name}), c.expected) << c.name;
    }
    // heic may return nothing, and then this part is left out rather than failed.
    if (auto picture = heic(uprightPicture(32, 32))) {
        writeFile(inbox / "IMG_1.heic", *picture);
        EXPECT_EQ(take({inbox / "IMG_1.heic"}), summary(1, 0, 0, 0, 0));
    }
    expectStagingEmpty();
}

TEST_F(ImportPreparationTest, HugeAndUnreadableFilesAreCountedNotLost) {
    const fs::path huge = inbox / "huge.pdf";
    std::ofstream(huge).flush();
    // Grows the empty file to 201 MiB by setting its length, so the test needn't write that much
    // data. It is counted as too large but gets no sentence among the unopened, unlike the missing
    // picture beside it.
    fs::resize_file(huge, 201u * 1024 * 1024);
    EXPECT_EQ(take({huge, inbox / "gone.jpg"}),
              summary(0, 0, 1, 1, 0, {"Couldn't open gone.jpg: it can't be read (No such file or directory)."}));
    // Root passes over permission bits, so the locked file would open. The skip stands here, after
    // the first half, so that the size and missing-file checks run for root too.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    const fs::path locked = pdf(inbox / "locked.pdf", "locked");
    fs::permissions(locked, fs::perms::none);
    EXPECT_EQ(take({locked}),
              summary(0, 0, 0, 1, 0, {"Couldn't open locked.pdf: it can't be read (Permission denied)."}));
}

// Each file the intake can't open is named with why, in one batch with a file it takes in; what is
// said of them counts the ones without a name in the right number.
TEST_F(ImportPreparationTest, FilesThatCantBeOpenedAreNamedWithWhy) {
    // The length 8 is needed because the header contains zero bytes: without it the string would
    // end after "II*". The header puts the directory at offset 0xFFF0, which is 65520, in a file
    // of 72 bytes.
    writeFile(inbox / "scan.tif",
              std::string("II*\0\xF0\xFF\0\0", 8) + std::string(64, '\0')); // its directory lies past the end
    // The same bytes as statement.pdf under a picture's name. Only the one with the right name is
    // queued, and the refused one must not make it count as a duplicate.
    writeFile(inbox / "statement.jpg", readFile(pdf(inbox / "statement.pdf", "statement")));
    writeFile(inbox / "empty.eml", "Subject: nothing attached\r\n\r\nHello");
    const IntakeSummary taken = take({inbox / "scan.tif", inbox / "statement.jpg", inbox / "gone.pdf",
                                      inbox / "empty.eml", inbox / "statement.pdf"});
    EXPECT_EQ(taken.queued, 1);
    // The sentences don't follow the order of the paths: those for pictures and mails come first,
    // those for PDFs after them, so gone.pdf is last although it was given third.
    EXPECT_EQ(unreadableSentences(taken),
              (std::vector<std::string>{
                  "Couldn't open scan.tif" + damaged,
                  "Couldn't open statement.jpg: it's a PDF with a picture's name. Give it a name that ends in .pdf "
                  "and add it again.",
                  "Couldn't open empty.eml: it has no PDF or picture attached.",
                  "Couldn't open gone.pdf: it can't be read (No such file or directory)."}));
    expectStagingEmpty();
    // The number in the closing sentence is unreadable less the files already named: 2 with one
    // name leaves "1 more file", 1 with one name leaves nothing to add. The word "more" appears
    // only when a name came before.
    const std::vector<std::pair<IntakeSummary, std::vector<std::string>>> counted{
        {summary(0, 0, 0, 1, 0), {"Couldn't open 1 file."}},
        {summary(0, 0, 0, 2, 0), {"Couldn't open 2 files."}},
        {summary(0, 0, 0, 2, 0, {"Couldn't open a.png" + damaged}),
         {"Couldn't open a.png" + damaged, "Couldn't open 1 more file."}},
        {summary(0, 0, 0, 1, 0, {"Couldn't open a.png" + damaged}), {"Couldn't open a.png" + damaged}},
        {summary(1, 0, 0, 0, 0), {}},
    };
    for (const auto& [given, said] : counted) EXPECT_EQ(unreadableSentences(given), said);
}

// Names that stand for no regular file (pipes, sockets, devices, and links to them) are refused at
// once with what they are, whatever their kind by name: nothing waits for a pipe's writer.
TEST_F(ImportPreparationTest, PipesSocketsAndDevicesAreRefusedAtOnceWithWhatTheyAre) {
    // One pipe for each way through the intake: picture, PDF and mail.
    std::vector<fs::path> pipes;
    for (const char* name : {"pipe.png", "pipe.pdf", "pipe.eml"}) {
        pipes.push_back(inbox / name);
        ASSERT_EQ(::mkfifo(pipes.back().c_str(), 0600), 0);
    }
    // Reading /dev/zero never comes to an end, so the link has to be recognised before any of its
    // content is read.
    fs::create_symlink("/dev/zero", inbox / "zero.png");
    fs::create_symlink(inbox / "pipe.png", inbox / "link.jpg");
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (inbox / "socket.jpg").string();
    // Strictly less, because sun_path is a fixed array and the path needs a zero byte after it;
    // the zero-initialised address supplies that byte. A long temporary folder fails here instead
    // of overrunning the array.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Opening a pipe for reading blocks until a writer comes, so the intake runs on a thread of
    // its own and this one can measure how long it takes.
    auto taken = std::async(std::launch::async, [&] {
        return take({inbox / "pipe.png", inbox / "pipe.pdf", inbox / "pipe.eml", inbox / "zero.png", inbox / "link.jpg",
                     inbox / "socket.jpg"});
    });
    // The outcome is kept and asserted further down. A failed ASSERT returns at once, and the
    // destructor of a future from std::async waits for its thread: with the pipes not yet
    // released, the test would hang instead of failing.
    const bool answered = taken.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    // A writer that comes and goes on each pipe lets a stuck intake go on, so that the test ends.
    while (taken.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
        for (const fs::path& pipe : pipes) UniqueFd(::open(pipe.c_str(), O_RDWR | O_NONBLOCK));
    ::close(socket);
    ASSERT_TRUE(answered) << "the intake still waited on a pipe a minute later";
    // get also rethrows whatever the intake threw on its thread. A link is described by what it
    // leads to, and pipe.pdf comes last because PDFs are reported after the other kinds.
    EXPECT_EQ(unreadableSentences(taken.get()),
              (std::vector<std::string>{"Couldn't open pipe.png: it's a named pipe, not a file.",
                                        "Couldn't open pipe.eml: it's a named pipe, not a file.",
                                        "Couldn't open zero.png: it's a link to a device, not to a file.",
                                        "Couldn't open link.jpg: it's a link to a named pipe, not to a file.",
                                        "Couldn't open socket.jpg: it's a socket, not a file.",
                                        "Couldn't open pipe.pdf: it's a named pipe, not a file."}));
    expectStagingEmpty();
}

// A mail's picture attachment is written in the clear before its PDF is made: it leaves with the
// rest of the staged files once the intake has its PDF.
TEST_F(ImportPreparationTest, AMailsPictureAttachmentLeavesNothingBehind) {
    // One attachment is good and one is broken. The broken one costs only itself, and the sentence
    // names the attachment, not the mail it came in.
    writeFile(inbox / "photo.eml",
              message({{"image/jpeg", "filename=\"receipt.jpg\"", exifJPEG(uprightPicture(30, 20), 1)},
                       {"image/png", "filename=\"broken.png\"", "not a picture"}}));
    const IntakeSummary taken = take({inbox / "photo.eml"});
    EXPECT_EQ(taken.queued, 1);
    EXPECT_EQ(unreadableSentences(taken), std::vector<std::string>{"Couldn't open broken.png" + damaged});
    EXPECT_EQ(names(), (std::vector<std::string>{"receipt.pdf"}));
    expectStagingEmpty();
}

// What one drop of several batches says is every batch's count and sentence, in the batches' order.
TEST_F(ImportPreparationTest, BatchesAddUpToOneSummary) {
    pdf(inbox / "a.pdf", "a");
    writeFile(inbox / "notes.txt", "notes");
    writeFile(inbox / "statement.csv", "Date,Description,Amount\n2024-03-05,Rent,-900.00\n");
    writeFile(inbox / "cat.gif", "GIF89a");
    // Starts from an empty summary, so the first += must give the first batch's values unchanged.
    IntakeSummary total;
    total += take({inbox / "a.pdf", inbox / "gone.pdf"});
    // a.pdf is in the store since the first batch, so it counts as already there even though the
    // batches are separate calls.
    total += take({inbox / "notes.txt", inbox / "statement.csv", inbox / "a.pdf", inbox / "lost.pdf"});
    total += take({inbox / "cat.gif"});
    // The 3 for notPDF is notes.txt, statement.csv and cat.gif. The last two are also counted in
    // bankFiles and otherPictures, which single out files within notPDF and don't take them away
    // from it.
    IntakeSummary expected = summary(1, 1, 0, 2, 3,
                                     {"Couldn't open gone.pdf: it can't be read (No such file or directory).",
                                      "Couldn't open lost.pdf: it can't be read (No such file or directory)."});
    expected.bankFiles = 1;
    expected.otherPictures = 1;
    EXPECT_EQ(total, expected);
    expectStagingEmpty();
}

TEST_F(ImportPreparationTest, SameNamedPicturesInTwoFoldersBecomeTwoDocuments) {
    // The widths 10 and 12 make the contents differ, so only the names collide. With equal
    // pictures the second would count as a duplicate, and the test would no longer show that both
    // files survive staging side by side.
    writeFile(inbox / "one" / "IMG.png", halfTransparentPNG(10, 10));
    writeFile(inbox / "two" / "IMG.png", halfTransparentPNG(12, 10));
    EXPECT_EQ(take({inbox / "one" / "IMG.png", inbox / "two" / "IMG.png"}), summary(2, 0, 0, 0, 0));
    EXPECT_EQ(names(), (std::vector<std::string>{"IMG.pdf", "IMG.pdf"}));
    expectStagingEmpty();
}

TEST_F(ImportPreparationTest, FolderPicturesAreTakenInPathOrder) {
    // Four files are written and three expected: the one in the hidden folder is left out. The
    // order is by bytes, where the capital B (0x42) comes before a (0x61), so the file in the
    // subfolder B leads.
    for (const char* name : {"c.png", "a.png", "B/b.png", ".hidden/x.png"})
        writeFile(inbox / "F" / name, halfTransparentPNG(8 + int(std::string(name).size()), 8));
    const auto found = ImportPreparation::expandFolder(inbox / "F");
    // ASSERT, because the lines below index the list and must not run when it is shorter.
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].filename(), "b.png");
    EXPECT_EQ(found[1].filename(), "a.png");
    EXPECT_EQ(found[2].filename(), "c.png");
    // A folder that doesn't exist gives an empty list, not an exception.
    EXPECT_TRUE(ImportPreparation::expandFolder(inbox / "missing").empty());
}

// Names as file systems hold them: bytes that are not UTF-8, and names near the 255-byte limit,
// whose conversion's temporary file must still have room.
TEST_F(ImportPreparationTest, EveryFileNameComesIn) {
    // 82 characters of three bytes are 246 bytes, 250 with the extension. The name of 251 letters
    // reaches exactly 255 with its extension, so a conversion that lengthened the file's own name
    // for its temporary file would fail there.
    std::string cjk;
    for (int i = 0; i < 82; ++i) cjk += "\xE6\x9B\xB8"; // 82 three-byte characters
    const std::string longest(251, 'n');
    struct Case {
        std::string name;
        bool picture;
        std::string document; // the name the row keeps, as text
    };
    // A lone 0xE9 isn't valid UTF-8. The row stores text, so the byte becomes the replacement
    // character U+FFFD (EF BF BD), while the file on disk is still opened by its original bytes.
    const Case cases[] = {
        {"caf\xE9 receipt.pdf", false, "caf\xEF\xBF\xBD receipt.pdf"},
        {"caf\xE9 photo.png", true, "caf\xEF\xBF\xBD photo.pdf"},
        {cjk + ".pdf", false, cjk + ".pdf"},
        {cjk + ".png", true, cjk + ".pdf"},
        {longest + ".png", true, longest + ".pdf"},
        {std::string(244, 's') + ".png", true, std::string(244, 's') + ".pdf"},
        {".pdf", false, ".pdf"}, // the whole name is the extension
        {".PDF", false, ".PDF"},
    };
    // Raised for every case so that each file has its own content, through the picture's width or
    // the PDF's text: the first case says "receipt 1", the second is 10 pixels wide. Equal content
    // would be counted as already there.
    int made = 0;
    for (const Case& c : cases) {
        const fs::path file = inbox / c.name;
        if (c.picture)
            writeFile(file, halfTransparentPNG(8 + ++made, 8));
        else
            pdf(file, "receipt " + std::to_string(++made));
        EXPECT_EQ(take({file}), summary(1, 0, 0, 0, 0)) << c.document;
        // The newest row is last, so this is the document of the file just taken in.
        EXPECT_EQ(names().back(), c.document);
        EXPECT_TRUE(fs::exists(file));
    }
    // A folder of them comes in the same way.
    const fs::path folder = inbox / "caf\xE9";
    // Here the folder's name and the files' names all hold bytes that aren't UTF-8, at 251 bytes a
    // name, so the folder search has to pass raw paths on without turning them into text.
    pdf(folder / ("\xFF" + cjk + ".pdf"), "in a folder");
    writeFile(folder / (cjk + "\xFE.png"), halfTransparentPNG(30, 8));
    EXPECT_EQ(take({folder}), summary(2, 0, 0, 0, 0));
    expectStagingEmpty();
}

// A message of `leaves` small PDF parts inside `depth` nested multiparts, the message itself the
// outermost, with `extraHeaders` more header lines in its head.
std::string declaredMessage(int leaves, int depth, int extraHeaders) {
    std::string head = "Subject: many\r\n";
    for (int i = 0; i < extraHeaders; ++i) head += "X-Note: " + std::to_string(i) + "\r\n";
    std::string leaf = "Content-Type: application/pdf; name=\"a.pdf\"\r\n\r\n%PDF-1\r\n";
    // Builds from the inside out: the innermost level holds the leaves, and each further level
    // wraps the single multipart made so far. With 3 leaves and depth 2, level 2 holds three PDFs
    // and level 1 holds that multipart, which makes five parts with the message itself.
    for (int level = depth; level > 0; --level) {
        // A boundary line is recognised by how it starts, so a plain "=_1" would also match the
        // lines of level 10 and above; the closing "_=" tells them apart.
        const std::string boundary = "=_" + std::to_string(level) + "_="; // no boundary starts another
        std::string body;
        for (int i = 0; i < (level == depth ? leaves : 1); ++i) body += "--" + boundary + "\r\n" + leaf + "\r\n";
        leaf = "Content-Type: multipart/mixed; boundary=" + boundary + "\r\n\r\n" + body + "--" + boundary + "--\r\n";
    }
    return head + leaf;
}

// Each limit is tried at its last allowed value and one past it. The outermost multipart is the
// message itself, so 999 leaves make 1000 parts. Its head has the subject and content type lines
// besides the extra ones, so 998 of those make 1000 header lines.
TEST(MailAttachments, MessagesPastTheLimitsAreRefusedAsAWhole) {
    using MailAttachments::maxDepth, MailAttachments::maxHeaderLines, MailAttachments::maxParts;
    struct Case {
        std::string name;
        std::string message;
        std::size_t found; // attachments when taken
        std::string refusal;
    };
    // The message itself counts as a part.
    const Case cases[] = {
        {"parts at the limit", declaredMessage(maxParts - 1, 1, 0), std::size_t(maxParts - 1), ""},
        {"one part more", declaredMessage(maxParts, 1, 0), 0, "has more than 1000 parts"},
        {"nested to the limit", declaredMessage(1, maxDepth, 0), 1, ""},
        {"nested one deeper", declaredMessage(1, maxDepth + 1, 0), 0, "nests its parts more than 16 deep"},
        {"header lines at the limit", declaredMessage(1, 1, maxHeaderLines - 2), 1, ""},
        {"one header line more", declaredMessage(1, 1, maxHeaderLines - 1), 0,
         "has a part with more than 1000 header lines"},
    };
    for (const Case& c : cases) {
        // Both outcomes are checked: a message that is taken must have no refusal expected, and
        // one that is refused must give exactly the expected words. These leave out the file's
        // name, which the intake puts in front of them.
        try {
            EXPECT_EQ(MailAttachments::attachments(c.message).size(), c.found) << c.name;
            EXPECT_EQ(c.refusal, "") << c.name;
        } catch (const MailAttachments::Refused& refused) {
            EXPECT_EQ(refused.what(), c.refusal) << c.name;
        }
    }
    std::string forwarded = declaredMessage(1, 1, 0);
    // Forwarded messages count towards the depth as multiparts do: the loop wraps the message 17
    // times, one more than the 16 levels allowed.
    for (int i = 0; i <= maxDepth; ++i) forwarded = "Content-Type: message/rfc822\r\n\r\n" + forwarded;
    EXPECT_THROW(MailAttachments::attachments(forwarded), MailAttachments::Refused);
}

TEST(MailAttachments, MutatedMessagesGiveAttachmentsOrARefusal) {
    const std::vector<std::string> seeds{message({{"application/pdf", "filename=\"bill.pdf\"", "%PDF-1.4 bill"},
                                                  {"image/png", "filename*=UTF-8''Scan%20%C3%A4.png", "PNGDATA"}}),
                                         declaredMessage(3, 4, 2),
                                         "Content-Type: message/rfc822\r\n\r\n" + declaredMessage(2, 2, 0)};
    // Mutates the seed messages and feeds them to the reader. A refusal is an accepted answer; any
    // other exception leaves the callback uncaught.
    const std::size_t ran =
        qor::testing::fuzzLoop(seeds, 4000, std::chrono::seconds(3), 5, [&](const std::string& mail) {
            try {
                // Cleaning a name that was already cleaned must change nothing, which shows that
                // each name found has been through safeName.
                for (const auto& attachment : MailAttachments::attachments(mail))
                    EXPECT_EQ(attachment.name, MailAttachments::safeName(attachment.name));
            } catch (const MailAttachments::Refused&) {}
        });
    // Guards against a run that passes because it tried hardly any messages.
    EXPECT_GT(ran, 500u);
}

TEST_F(ImportPreparationTest, PicturesAndMessagesPastTheLimitsAreRefusedAndTheRestComesIn) {
    // 70000 is above the 65535 allowed on a side, and 70000 × 70000 is 4.9 billion pixels against
    // the 134 million allowed in all.
    writeFile(inbox / "huge.png", declaredPNG(70'000, 70'000, 8, 6, false));
    writeFile(inbox / "photo.jpg", exifJPEG(uprightPicture(30, 20), 1));
    // maxParts leaves and the message itself make 1001 parts, one too many.
    writeFile(inbox / "many.eml", declaredMessage(MailAttachments::maxParts, 1, 0));
    const IntakeSummary taken = take({inbox / "huge.png", inbox / "many.eml", inbox / "photo.jpg"});
    EXPECT_EQ(taken.queued, 1);
    // Files past a limit are kept apart from unreadable ones: each gives a sentence in refusals
    // and adds nothing to this count.
    EXPECT_EQ(taken.unreadable, 0);
    EXPECT_EQ(taken.refusals,
              (std::vector<std::string>{"Not imported: huge.png declares 70000 × 70000 pixels, more than a picture "
                                        "may have (65535 on a side and 134 million in all).",
                                        "Not imported: many.eml has more than 1000 parts."}));
    EXPECT_EQ(names(), (std::vector<std::string>{"photo.pdf"}));
    expectStagingEmpty();
}

// What is said of a file names it as the library lists it: characters that draw nothing of their
// own, that move the cursor or that turn the rest of the sentence round are spaces, and bytes that
// aren't UTF-8 are replacement characters.
TEST_F(ImportPreparationTest, SentencesNameFilesAsTheLibraryListsThem) {
    // The bytes E2 80 AE are U+202E, which turns the text after it right to left. The literal is
    // split because a hexadecimal escape takes every hex digit that follows: "\xAEfd" would be
    // read as one number.
    const fs::path pipe = inbox / "pipe\xE2\x80\xAE"
                                  "fdp.exe.pdf";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Only the escape character becomes a space; the printable "[2J" after it stays in the name.
    writeFile(inbox / "huge\x1b[2J\xE9.png", declaredPNG(70'000, 70'000, 8, 6, false));
    writeFile(inbox / "many\nparts.eml", declaredMessage(MailAttachments::maxParts, 1, 0));
    const IntakeSummary taken =
        take({pipe, inbox / "huge\x1b[2J\xE9.png", inbox / "many\nparts.eml", inbox / "gone\x07.pdf"});
    // The control characters are replaced in the sentence alone: the pipe is still found under its
    // real name, or it would be reported as missing.
    EXPECT_EQ(unreadableSentences(taken),
              (std::vector<std::string>{"Couldn't open pipe fdp.exe.pdf: it's a named pipe, not a file.",
                                        "Couldn't open gone .pdf: it can't be read (No such file or directory)."}));
    // Refusals name their files by the same rule, with the line break in the mail's name turned
    // into a space, so that each sentence stays on one line.
    EXPECT_EQ(taken.refusals,
              (std::vector<std::string>{"Not imported: huge [2J\xEF\xBF\xBD.png declares 70000 × 70000 pixels, more "
                                        "than a picture may have (65535 on a side and 134 million in all).",
                                        "Not imported: many parts.eml has more than 1000 parts."}));
}

TEST(MailAttachments, FindsPdfAndPictureAttachmentsWhereverTheyAre) {
    // Has its name in the content type instead of a disposition, and sits two containers deep: a
    // multipart within a forwarded message.
    const std::string nested =
        "Content-Type: multipart/alternative; boundary=inner\r\n\r\n--inner\r\n"
        "Content-Type: image/png; name=\"scan:1/2.png\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
        base64("PNGDATA") + "\r\n--inner--\r\n";
    // The first part is a PDF by its name only, the third by its type only, as its name is nothing
    // but dots. The table between them is neither and must be left out.
    const std::string mail =
        message({{"application/octet-stream", "filename*=UTF-8''Rechnung%20M%C3%A4rz.pdf", "%PDF-1"},
                 {"text/csv", "filename=\"table.csv\"", "a,b"},
                 {"application/pdf", "filename=\"...\"", "%PDF-2"}});
    // Cuts the message before its closing boundary, adds the forwarded message as one more part
    // and closes it again.
    const std::string withNested = mail.substr(0, mail.rfind("--outer--")) +
                                   "--outer\r\nContent-Type: message/rfc822\r\n\r\n" + nested + "--outer--\r\n";
    const auto found = MailAttachments::attachments(withNested);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0], (MailAttachments::Attachment{"Rechnung März.pdf", "%PDF-1"}));
    // Nothing is left of the name "...", so the fallback name is used, with the ending taken from
    // the part's type.
    EXPECT_EQ(found[1], (MailAttachments::Attachment{"attachment.pdf", "%PDF-2"}));
    // The colon and the slash would be trouble in a file name, and the slash would even make a
    // folder of "scan:1"; each becomes a hyphen.
    EXPECT_EQ(found[2], (MailAttachments::Attachment{"scan-1-2.png", "PNGDATA"}));
    EXPECT_TRUE(MailAttachments::attachments("").empty());
    EXPECT_TRUE(MailAttachments::attachments("Content-Type: multipart/mixed\r\n\r\nno boundary").empty());
    // The part before the extension is cut to 180 bytes, and the four of ".pdf" are kept on top of
    // that.
    EXPECT_EQ(MailAttachments::safeName(std::string(300, 'x') + ".pdf").size(), 184u);
    // 179 letters and the three bytes of the euro sign are 182, over the 180. Cutting at exactly
    // 180 would leave one byte of the sign, so the whole character goes.
    EXPECT_EQ(MailAttachments::safeName(std::string(179, 'x') + "\u20ac.pdf"), std::string(179, 'x') + ".pdf");
    // The control character, dots and spaces all fall away, and with no type to go by the fallback
    // has no ending.
    EXPECT_EQ(MailAttachments::safeName("\x01.. "), "attachment");
}

// A file read as large as its size said: what is written after the check is not read, and a file
// that shrank since is an error, not a shorter message.
TEST(OutsideFile, ReadsNoMoreThanItsSizeSaid) {
    const fs::path file = fs::path(::testing::TempDir()) / "growing.eml";
    writeFile(file, "From: a\r\n\r\nbody");
    const UniqueFd in = OutsideFile::open(file);
    // The size is taken once, here: 15 bytes, and read is later held to it.
    const std::size_t size = OutsideFile::size(in, file);
    // The stream is a temporary, so it is closed and its megabyte written by the end of the
    // statement, before the read below.
    std::ofstream(file, std::ios::app) << std::string(1 << 20, 'x');
    EXPECT_EQ(OutsideFile::read(in, file, size), "From: a\r\n\r\nbody");
    fs::resize_file(file, 4);
    const UniqueFd again = OutsideFile::open(file);
    // The file now has 4 bytes while the caller still expects 15; returning the 4 would pass off a
    // cut message as a whole one.
    EXPECT_THROW(OutsideFile::read(again, file, size), fs::filesystem_error);
    fs::remove(file);
}

} // namespace
} // namespace qor::test
