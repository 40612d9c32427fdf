/*
 * Checks the writer that turns a PDF into an archive copy by appending an incremental update.
 * Small hand-built PDFs from classicPDF go through W::archive, and the output is searched for the
 * exact text of the new catalog, trailer, metadata and font. Other tests call the string helpers
 * directly, and the last one sends a searchable scan with attachments through the whole chain and
 * reads it back with qpdf and PageReader. A fixed moment and fixed provenance keep dates and IDs
 * the same on each run. Some tests start the qpdf command, so it must be installed.
 */
#include "QorPages/PDFAWriter.h"
#include "QorPages/InfoDictionary.h"
#include "QorPages/XmpPacket.h"
#include "QorPages/PageReader.h"
#include "QorPages/tests/PdfFixtures.h"
#include "QorPages/SamplePDF.h"
#include "QorPages/SearchablePDF.h"
#include "QorPages/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>

#include <cstdlib>

using namespace qor;
using namespace qor::test;
namespace W = qor::PDFAWriter;

namespace {

// The result starts with one empty line, so it has one entry more than the text has newlines: an
// empty text gives one entry, and a final newline adds an empty last one.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out{""};
    for (char ch : text) {
        if (ch == '\n')
            out.emplace_back();
        else
            out.back() += ch;
    }
    return out;
}

// The 64 capital letters show that the document ID is shortened and lowercased, the angle brackets
// that values are escaped, and -1 that a negative event number is written as it stands.
W::Provenance provenance() {
    return {std::string(64, 'A'),
            "email",
            "<m@x>",
            -1,
            "head",
            "manifest",
            "1.0 (7)",
            {{"import", "2024", "Quorrel", "p"}}};
}

std::chrono::system_clock::time_point moment() {
    return std::chrono::system_clock::from_time_t(1704164645); // 2024-01-02 03:04:05 UTC
}

// Gives the text of a WriteError, or an empty string when the call returns normally. An exception
// of another type passes through and fails the test.
std::string description(const std::function<void()>& call) {
    try {
        call();
    } catch (const W::WriteError& e) {
        return e.what();
    }
    return "";
}

// A small PDF with a classic cross-reference table, object k + 1 holding bodies[k].
std::string classicPDF(const std::vector<std::string>& bodies, const std::string& trailerExtra = "",
                       bool finalNewline = true) {
    std::string pdf = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (std::size_t k = 0; k < bodies.size(); ++k) {
        // Taken before the object is appended, so the offset points at the object's "k 0 obj"
        // header, as its cross-reference entry must.
        offsets.push_back(pdf.size());
        pdf += std::to_string(k + 1) + " 0 obj\n" + bodies[k] + "\nendobj\n";
    }
    const auto xref = pdf.size();
    // Object 0, the head of the free list, counts as an entry too: five bodies give "0 6" here and
    // /Size 6 in the trailer.
    pdf += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
    char entry[32];
    for (auto offset : offsets) {
        // A classic entry is exactly 20 bytes, because readers find one by multiplying its number:
        // ten digits, space, five digits, space, n, space, newline.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R" + trailerExtra +
           " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF";
    return finalNewline ? pdf + "\n" : pdf;
}

// The catalog must come first, as classicPDF writes /Root 1 0 R. The producer holds a slash and a
// > inside its string, which must not be taken for a key or the dictionary's end. The font has no
// /CIDToGIDMap, so the writer has to add one.
const std::vector<std::string> basicObjects{
    "<< /Type /Catalog /Pages 2 0 R /Names 9 0 R /Metadata 40 0 R >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 5 0 R >> >> >>",
    "<< /Producer (Maker/2 > 1) /CreationDate (D:20240102030405Z) >>",
    "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X >>",
};

} // namespace

TEST(PDFAWriter, IncrementalUpdateOfAClassicFile) {
    for (bool finalNewline : {true, false}) {
        const auto input = classicPDF(basicObjects, " /Info 4 0 R /ID [<ABCDEF01><ABCDEF01>]", finalNewline);
        const auto out = W::archive(input, {}, {}, std::nullopt, moment());
        ASSERT_EQ(out.compare(0, input.size(), input), 0);
        // The update must start on a line of its own, so a newline goes in first when the input
        // lacks a final one.
        EXPECT_EQ(out.substr(input.size(), 8), finalNewline ? "1 0 obj\n" : "\n1 0 obj");
        // The input's /Size is 6, so new numbers start there. Three new objects bring it to 9,
        // with the output intent as 7 and the metadata as 8.
        EXPECT_NE(out.find("/Size 9 /Root 1 0 R /Info 4 0 R /Prev"), std::string::npos);
        EXPECT_NE(out.find("/ID [ <ABCDEF01> <ABCDEF01> ]"), std::string::npos);
        // The old /Metadata 40 0 R is replaced, while /Names keeps its value because no
        // attachments are passed.
        EXPECT_NE(out.find("/Names 9 0 R /Metadata 8 0 R /OutputIntents [ 7 0 R ]"), std::string::npos);
        EXPECT_NE(out.find("/BaseFont /X /CIDToGIDMap /Identity >>"), std::string::npos);
        EXPECT_NE(out.find("<pdf:Producer>Maker/2 &gt; 1</pdf:Producer>"), std::string::npos);
        EXPECT_NE(out.find("<xmp:CreateDate>2024-01-02T03:04:05Z</xmp:CreateDate>"), std::string::npos);
        TempFolder folder;
        writeFile(folder / "a.pdf", out);
        EXPECT_EQ(std::system(("qpdf --check " + (folder / "a.pdf").string() + " > /dev/null").c_str()), 0);
    }
}

TEST(PDFAWriter, RefusedInputsGiveTheirTexts) {
    const auto good = classicPDF(basicObjects);
    auto noRoot = good;
    noRoot.replace(noRoot.find("/Root 1 0 R"), 11, "/Roo 1 0 R ");
    auto badStart = good;
    // Ten characters past the start of the keyword is the first digit of the offset; changing it
    // to 9 makes the offset miss the table.
    badStart.replace(badStart.rfind("startxref\n") + 10, 1, "9");
    auto noCatalog = classicPDF(basicObjects);
    // The five bodies end at object 5, so object 7 doesn't exist and the root leads nowhere.
    noCatalog.replace(noCatalog.find("/Root 1 0 R"), 11, "/Root 7 0 R");
    OnePage streams("");
    TempFolder folder;
    writeFile(folder / "plain.pdf", streams.bytes());
    // With object streams qpdf writes a cross-reference stream in place of the classic table, so
    // the file has no trailer keyword to find.
    ASSERT_EQ(std::system(("qpdf --object-streams=generate " + (folder / "plain.pdf").string() + " " +
                           (folder / "streams.pdf").string())
                              .c_str()),
              0);
    struct Case {
        std::string input;
        std::string error;
    };
    for (const auto& c : std::vector<Case>{{"garbage", "no trailer"},
                                           {"", "no trailer"},
                                           {noRoot, "trailer has no Size or Root"},
                                           {badStart, "bad startxref"},
                                           {noCatalog, "no catalog"},
                                           {readFile(folder / "streams.pdf"), "no trailer"}})
        EXPECT_EQ(description([&] { W::archive(c.input, {}, {}, std::nullopt); }), c.error);
}

TEST(PDFAMetadata, PacketShape) {
    EXPECT_EQ(lines(W::xmpPacket({}, std::nullopt)).size(), 15u);
    W::InfoFields info;
    // Covers both kinds of control character: XML 1.0 forbids \x01, so it is dropped, while the
    // tab is allowed and stays.
    info.title = "A & B <C>\x01\tx";
    const auto packet = W::xmpPacket(info, provenance());
    EXPECT_NE(packet.find("<rdf:li xml:lang=\"x-default\">A &amp; B &lt;C&gt;\tx</rdf:li>"), std::string::npos);
    // The first 32 of the 64 digits are used, in lower case and grouped 8-4-4-4-12. An ID too
    // short for that, such as "abc" below, just gets the prefix.
    EXPECT_NE(packet.find("<xmpMM:DocumentID>uuid:aaaaaaaa-aaaa-aaaa-aaaa-aaaaaaaaaaaa</xmpMM:DocumentID>"),
              std::string::npos);
    EXPECT_NE(packet.find("<quorrel:custodyEvent>-1</quorrel:custodyEvent>"), std::string::npos);
    EXPECT_NE(packet.find("<dc:source>email</dc:source>"), std::string::npos);
    EXPECT_NE(packet.find("<quorrel:source>&lt;m@x&gt;</quorrel:source>"), std::string::npos);
    EXPECT_NE(packet.find("<quorrel:aiGeneratedFields>dc:title dc:creator dc:description pdf:Keywords card.json csv md "
                          "text-layer</quorrel:aiGeneratedFields>"),
              std::string::npos);
    EXPECT_EQ(packet.back(), '>');
    EXPECT_EQ(W::documentID("abc"), "uuid:abc");
}

TEST(PDFAMetadata, InfoValuesAndCodecs) {
    // The title comes from the second argument, where the unknown key has no effect. The producer
    // is UTF-16 with a byte order mark, and a creation date of only a year gives an empty string,
    // not a guessed day.
    const auto fields =
        W::infoFields("<< /Creator (Writer \\(x\\) 1/2 <b>) /Producer <FEFF00410042> /CreationDate (D:2024) "
                      "/ModDate (D:20240102030405+01'00) >>",
                      {{"kCGPDFContextTitle", "T"}, {"Other", "ignored"}});
    EXPECT_EQ(fields.title, "T");
    EXPECT_EQ(fields.creator, "Writer (x) 1/2 <b>");
    EXPECT_EQ(fields.producer, "AB");
    EXPECT_EQ(fields.created, "");
    EXPECT_EQ(fields.modified, "2024-01-02T03:04:05+01:00");
    EXPECT_EQ(W::decodedPDFString("<4142>"), "AB");
    EXPECT_EQ(W::xmpDate("D:20240102030405Z"), "2024-01-02T03:04:05Z");
    // A full day without a time is accepted and reads as midnight UTC.
    EXPECT_EQ(W::xmpDate("D:20240102"), "2024-01-02T00:00:00Z");
    EXPECT_EQ(W::dictionaryValue("Size", "/Size 25 /Root 1 0 R"), "25");
    EXPECT_EQ(W::dictionaryValue("Root", "/Root 1 0 R>>"), "1 0 R");
    EXPECT_EQ(W::dictionaryValue("Producer", "/Producer <FEFF0041>"), "<FEFF0041>");
    EXPECT_EQ(W::pdfTextString("a(b)\\c"), "(a\\(b\\)\\\\c)");
    EXPECT_EQ(W::pdfTextString(""), "()");
    // Text beyond ASCII switches from an escaped literal to UTF-16 in hex after the mark FEFF, so
    // é becomes 00E9.
    EXPECT_EQ(W::pdfTextString("Café"), "<FEFF00430061006600E9>");
    EXPECT_EQ(W::pdfDate(moment()), "D:20240102030405Z00'00'");
    EXPECT_EQ(W::pdfName("text/csv"), "text#2Fcsv");
}

TEST(PDFAWriter, CatalogRewriteReplacesEachKeyOnce) {
    // The old values are a reference, an array and a nested dictionary with a reference inside.
    // Each must go as a whole, or its remains would corrupt the catalog; the new keys are added at
    // the end.
    const auto out =
        W::rewriteCatalog("<< /Type /Catalog /Metadata 40 0 R /OutputIntents [ 12 0 R ] /Names << /Dests 3 "
                          "0 R >> /Pages 2 0 R >>",
                          "/Metadata 9 0 R /OutputIntents [ 8 0 R ] /Names 10 0 R /AF [ 11 0 R ]");
    EXPECT_EQ(out,
              "<< /Type /Catalog /Pages 2 0 R /Metadata 9 0 R /OutputIntents [ 8 0 R ] /Names 10 0 R /AF [ 11 0 R ] "
              ">>");
    EXPECT_EQ(description([] { W::rewriteCatalog("<< /Type /Catalog", "/Metadata 1 0 R"); }),
              "catalog isn't a dictionary");
    // Pairs are object number and offset, given out of order on purpose. They come out sorted, and
    // since 2 and 5 aren't neighbours each gets its own subsection of one entry.
    const auto section = W::crossReferenceSection({{5, 900}, {2, 100}}, 7, 2, std::nullopt, "ABCDEF01", 50);
    EXPECT_EQ(section, "xref\n2 1\n0000000100 00000 n \n5 1\n0000000900 00000 n \ntrailer\n<< /Size 7 /Root 2 0 R "
                       "/Prev 50 /ID [ <ABCDEF01> <ABCDEF01> ] >>\n");
}

TEST(PDFAWriter, ArchiveCopyOfASearchableScanPassesChecksAndKeepsTheInput) {
    TempFolder folder;
    SamplePDF::writeScan(SamplePDF::Lines{"Archive me"}, folder / "scan.pdf", 50, SamplePDF::ScanText::none);
    const auto searchable =
        SearchablePDF::data(readFile(folder / "scan.pdf"),
                            std::vector<std::optional<std::vector<PageElement>>>{
                                std::vector<PageElement>{{"Archive me", SamplePDF::lineBox(0, 24), "vision"}}},
                            {}, true);
    const std::vector<W::Attachment> attachments{{"b.csv", "text/csv", "x,y\n1,2\n", "Data"},
                                                 {"café.json", "application/json", "{}", "Supplement"}};
    const auto archived = W::archive(searchable, attachments, {{"kCGPDFContextTitle", "Scan"}}, provenance(), moment());
    ASSERT_EQ(archived.compare(0, searchable.size(), searchable), 0);
    writeFile(folder / "archive.pdf", archived);
    const auto path = (folder / "archive.pdf").string();
    EXPECT_EQ(std::system(("qpdf --check " + path + " > /dev/null").c_str()), 0);

    QPDF pdf;
    pdf.processFile(path.c_str());
    auto root = pdf.getRoot();
    auto metadata = root.getKey("/Metadata");
    ASSERT_TRUE(metadata.isStream());
    auto xmp = metadata.getStreamData();
    const std::string packet(reinterpret_cast<const char*>(xmp->getBuffer()), xmp->getSize());
    EXPECT_NE(packet.find("<pdfaid:part>3</pdfaid:part>"), std::string::npos);
    EXPECT_NE(packet.find("<xmp:CreatorTool>Quorrel</xmp:CreatorTool>"), std::string::npos);
    auto intent = root.getKey("/OutputIntents").getArrayItem(0);
    EXPECT_TRUE(intent.getKey("/DestOutputProfile").isStream());
    EXPECT_EQ(root.getKey("/AF").getArrayNItems(), 2);
    QPDFEmbeddedFileDocumentHelper files(pdf);
    EXPECT_TRUE(files.getEmbeddedFile("b.csv"));
    EXPECT_TRUE(files.getEmbeddedFile("café.json"));
    // With n as the input's /Size, n to n + 2 are the fixed objects, each of the two attachments
    // takes two numbers, and n + 7 is the names object, so the new /Size is n + 8. The first /AF
    // entry is n + 4, the second number of the first attachment's pair.
    const auto size = W::readTrailer(searchable).size;
    EXPECT_EQ(pdf.getTrailer().getKey("/Size").getIntValue(), size + 3 + 2 * 2 + 1);
    EXPECT_EQ(intent.getObjectID(), size + 1);
    EXPECT_EQ(metadata.getObjectID(), size + 2);
    EXPECT_EQ(root.getKey("/AF").getArrayItem(0).getObjectID(), size + 4);
    EXPECT_EQ(root.getKey("/Names").getObjectID(), size + 7);

    // The text layer must still be readable after the update has replaced the catalog.
    const auto reply = PageReader::read(PageRequest{0, 72, false, false, std::nullopt, false}, archived);
    EXPECT_FALSE(reply.error);
    EXPECT_EQ(reply.textLayer.value_or(""), "Archive me");
}
