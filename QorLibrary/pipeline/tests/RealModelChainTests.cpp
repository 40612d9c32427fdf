// Whole imports on the small real models of scripts/models: real-shaped paperwork made here (a
// receipt, an invoice, a utility bill and a bank statement with text layers, a photo of a receipt
// and a scanned letter without one) goes through the real intake, the real importer, the real
// page service and the real inference service into a real encrypted library. Each document is read
// into a card of a kind the card knows, every figure left on it printed on its pages, and the
// fields the small page reader reads right on these clear-cut pages (the kind, the issuer, the
// date, the total, the words of a picture) are the ones printed there, so that a model that cannot
// read fails here; the company that sent two documents is one organisation of both and never a
// person, and a copy saved again is flagged.
#include "base/Chunker.h"
#include "base/HomeCurrency.h"
#include "base/SearchTerms.h"
#include "documents/DocumentStoreHooks.h"
#include "entities/EntityModel.h"
#include "intake/ImportPreparation.h"
#include "pipeline/Importer.h"
#include "pipeline/LibraryStages.h"
#include "reading/CardPrompt.h"
#include "reading/TypePrompt.h"
#include "reading/LibraryModels.h"
#include "reading/PrintedName.h"
#include "reading/PageTranscript.h"
#include "reading/ProsePrompt.h"
#include "reading/ReadingLog.h"
#include "store/documents/DocumentStore.h"
#include "testing/PictureSamples.h"
#include "testing/ReadingTestSupport.h"
#include "testing/StorageTestSupport.h"

#include <tests/tools/TestModels.h>

#include <QorInference/ModelCatalog.h>
#include <QorPages/PagesClient.h>
#include <QorPages/SamplePDF.h>

#include <cairo.h>
#include <gmock/gmock.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <random>
#include <regex>
#include <set>

namespace qor::test {
namespace {

using ::testing::AnyOf;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

const SamplePDF::Lines receipt{
    "Corner Bakery",           "18 Mill Lane, Springfield", "RECEIPT",           "Date: 2025-10-14  Time: 08:42",
    "Sourdough loaf\t$6.50",   "Almond croissant\t$3.90",   "Cappuccino\t$2.00", "TOTAL\t$12.40",
    "Paid by card ending 4417"};
const SamplePDF::Lines invoice{"Harbor Web Studio",          "7 Quay Road, Portsmouth", "INVOICE INV-2041",
                               "Invoice date: 2025-09-30",   "Bill to: Dana Whitfield", "Website redesign\t$1,100.00",
                               "Hosting, one year\t$150.00", "Total due\t$1,250.00",    "Due date: 2025-10-30"};
// The small model reads the issuer of a bill that prints "Energy" on its lines as "Energy".
const SamplePDF::Lines utilityBill{"Northgrid Energy",           "123 Grid Street, Springfield", "ELECTRICITY BILL",
                                   "Statement date: 2025-11-05", "Bill to: Dana Whitfield",      "Energy used: 412 kWh",
                                   "Energy charge\t$71.40",      "Delivery charge\t$12.72",      "Amount due\t$84.12",
                                   "Due date: 2025-12-01"};
const SamplePDF::Lines nextBill{"Northgrid Energy",           "123 Grid Street, Springfield", "ELECTRICITY BILL",
                                "Statement date: 2025-12-05", "Bill to: Dana Whitfield",      "Energy used: 498 kWh",
                                "Energy charge\t$86.30",      "Delivery charge\t$12.72",      "Amount due\t$99.02",
                                "Due date: 2026-01-02"};
const std::vector<SamplePDF::Lines> bankStatement{
    {"First Meridian Bank", "# Checking account statement", "Account holder: Dana Whitfield",
     "Account number: 0012 3456 7890", "Statement period: 2025-10-01 to 2025-10-31", "Opening balance\t$2,410.55",
     "2025-10-02 Payroll Acme Tools\t$3,200.00", "2025-10-05 Corner Bakery\t-$12.40",
     "2025-10-12 Northwind Power & Light\t-$84.12", "2025-10-20 Rent October\t-$1,450.00",
     "2025-10-28 Harbor Web Studio\t-$1,250.00", "Closing balance\t$2,814.03"}};
const SamplePDF::Lines photographedReceipt{"GREEN LEAF GROCERY", "2025-10-18 17:05", "Bananas 1.29",
                                           "Whole milk 2.49",    "Oat flakes 3.15",  "Coffee beans 11.99",
                                           "Eggs dozen 4.93",    "TOTAL 23.85"};
const SamplePDF::Lines letter{"Oakridge Dental Clinic",
                              "42 Elm Avenue, Springfield",
                              "2025-10-21",
                              "Dear Dana Whitfield,",
                              "This is a reminder of your check-up",
                              "on 2025-11-12 at 10:30 with Dr. Ruth Alvarez.",
                              "Please call us if you need to change it.",
                              "Kind regards, the Oakridge team"};

// The amounts the pages print, as a person reads them: "$1,250.00" is 125000 cents.
std::set<std::int64_t> printedCents(const std::string& pages) {
    std::set<std::int64_t> found;
    static const std::regex amount(R"(([0-9]{1,3}(?:,[0-9]{3})+|[0-9]+)\.([0-9]{2}))");
    for (auto it = std::sregex_iterator(pages.begin(), pages.end(), amount); it != std::sregex_iterator(); ++it) {
        std::string whole = (*it)[1];
        std::erase(whole, ',');
        found.insert(std::stoll(whole) * 100 + std::stoll((*it)[2]));
    }
    return found;
}

// A phone's photo of a paper receipt: the slip on a darker table, turned a little, with sensor noise.
std::string receiptPhoto() {
    const int width = 1200, height = 1600;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* draw = cairo_create(surface);
    cairo_set_source_rgb(draw, 0.42, 0.36, 0.30);
    cairo_paint(draw);
    cairo_translate(draw, width / 2.0, height / 2.0);
    cairo_rotate(draw, 3.0 * M_PI / 180);
    cairo_translate(draw, -360, -700);
    cairo_set_source_rgb(draw, 0.97, 0.96, 0.93);
    cairo_rectangle(draw, 0, 0, 720, 1400);
    cairo_fill(draw);
    cairo_set_source_rgb(draw, 0.08, 0.08, 0.1);
    cairo_set_font_face(draw, helveticaFace());
    cairo_set_font_size(draw, 46);
    double y = 120;
    for (const std::string& line : photographedReceipt) {
        cairo_move_to(draw, 50, y);
        cairo_show_text(draw, line.c_str());
        y += 120;
    }
    cairo_destroy(draw);
    cairo_surface_flush(surface);
    Raster photo{width, height, 3, std::vector<std::uint8_t>(std::size_t(width) * height * 3)};
    std::mt19937 noise(7);
    std::normal_distribution<double> grain(0, 6);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                const double value = data[row * stride + x * 4 + (2 - c)] + grain(noise);
                photo.pixels[(std::size_t(row) * width + x) * 3 + c] =
                    static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0));
            }
    cairo_surface_destroy(surface);
    return exifJPEG(photo, 1, 200);
}

// The same pages written again by another program: new bytes, the same content.
void saveAgain(const std::filesystem::path& from, const std::filesystem::path& to) {
    QPDF pdf;
    pdf.processFile(from.c_str());
    QPDFWriter writer(pdf, to.c_str());
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.setDeterministicID(true);
    writer.write();
}

class RealModelChain : public LibraryFolder {
protected:
    static void SetUpTestSuite() {
        HomeCurrency::setCachedCode(std::string("USD"));
        testing::useTwoCores();
        ::setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 1);
    }
    static void TearDownTestSuite() { ::unsetenv("QOR_SERVICE_DIR"); }

    void SetUp() override {
        models = testing::smallModelFolder();
        if (!models)
            GTEST_SKIP() << "QOR_SMALL_MODEL_FILES names no folder: run scripts/models --tests and name its folder";
        // The set in force decides the embedder's prefixes and the call time-out, as in the application.
        ::setenv("QOR_SMALL_MODELS", models->c_str(), 1);
        LibraryFolder::SetUp();
        store = openStore({}, std::nullopt, documentStoreHooks());
        inference = std::make_unique<InferenceClient>();
        pages = std::make_unique<PagesClient>();
        library = std::make_shared<LibraryModels>(testing::smallSession(*inference, *models), *inference, *pages);
        const auto start = std::chrono::steady_clock::now();
        previous = ReadingLog::setRecorder([start](int, const std::string& category, const std::string& line) {
            std::cout << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() << " "
                      << category << ": " << line << std::endl;
        });
    }
    void TearDown() override {
        if (!models) return;
        ReadingLog::setRecorder(previous);
        inference->quit();
        pages->quit();
        library.reset();
        pages.reset();
        inference.reset();
        store.reset();
        ::unsetenv("QOR_SMALL_MODELS");
        LibraryFolder::TearDown();
    }

    // The library's own stages; the retrieval prose, a setting of its own, is left out.
    Importer::Stages stages() {
        Importer::Stages s = LibraryStages::make(library);
        s.settings = [this] { return settings; };
        return s;
    }

    // Takes the files in as a person's import does; the new documents' ids in the files' order.
    std::vector<std::int64_t> takeIn(const std::vector<std::filesystem::path>& files) {
        const std::int64_t before = scalar(store->database(), "SELECT ifnull(max(id), 0) FROM documents");
        const IntakeSummary summary = ImportPreparation::takeIn(files, *store, "test");
        EXPECT_EQ(summary.queued, static_cast<std::int64_t>(files.size()))
            << ::testing::PrintToString(summary.unopened);
        std::vector<std::int64_t> ids;
        store->database().withConnection([&](const SQLConnection& c) {
            for (const SQLRow& row : c.query("SELECT id FROM documents WHERE id > ?1 ORDER BY id", {before}))
                ids.push_back(row[0].intValue().value_or(0));
        });
        return ids;
    }

    void read() {
        Importer importer(std::shared_ptr<ImportStore>(store.get(), [](ImportStore*) {}), stages());
        importer.retryDelay = std::chrono::milliseconds(0);
        importer.sweepPause = std::chrono::milliseconds(10);
        const auto start = std::chrono::steady_clock::now();
        importer.start();
        importer.waitUntilFinished();
        std::cout << "reading took " << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
                  << " s\n";
    }

    std::string text(const std::string& sql, std::int64_t id) { return scalarText(store->database(), sql, {id}); }

    // What the small page reader reads right on a page: each field given is the card's, where the
    // card's issuer begins with the name and its date is one of the dates (a bill prints two).
    struct Read {
        std::optional<std::string> kind;
        std::optional<std::string> issuer;
        std::vector<std::string> dates;
        std::optional<std::int64_t> totalCents;
    };

    // Saved with a card of a kind the card knows, its figures checked, every amount the check keeps
    // printed on its pages, and what the reader reads right there.
    void expectCheckedCard(std::int64_t id, const Read& read) {
        SCOPED_TRACE("document " + std::to_string(id));
        ASSERT_EQ(text("SELECT status || '|' || ifnull(error, '') FROM documents WHERE id = ?1", id), "saved|");
        const std::string kind = text("SELECT type FROM cards WHERE document_id = ?1", id);
        EXPECT_TRUE(TypePrompt::typeDescriptions().contains(kind)) << kind;
        EXPECT_THAT(text("SELECT CAST(figures_checked AS TEXT) FROM cards WHERE document_id = ?1", id),
                    AnyOf("1", "2"));
        const std::set<std::int64_t> printed =
            printedCents(text("SELECT group_concat(text, char(10)) FROM pages WHERE document_id = ?1", id));
        std::vector<std::int64_t> amounts;
        store->database().withConnection([&](const SQLConnection& c) {
            for (const char* sql : {"SELECT abs(total_cents) FROM cards WHERE document_id = ?1 AND total_cents != 0",
                                    "SELECT abs(cents) FROM card_items WHERE document_id = ?1 AND cents != 0"})
                for (const SQLRow& row : c.query(sql, {id})) amounts.push_back(row[0].intValue().value_or(0));
        });
        // The figure check holds the amounts of a card of any kind to the page.
        for (const std::int64_t cents : amounts) EXPECT_TRUE(printed.contains(cents)) << cents << " is not printed";
        // Only a statement is read as lines: a note on another card counts none.
        const std::string notes =
            text("SELECT ifnull(group_concat(note, '; '), 'none') FROM pages WHERE document_id = ?1", id);
        if (!CardPrompt::statementTypes().contains(kind)) {
            EXPECT_THAT(notes, Not(HasSubstr("lines kept")));
        }
        if (read.kind) {
            EXPECT_EQ(kind, *read.kind);
        }
        if (read.issuer) {
            const std::string issuer = text("SELECT lower(ifnull(issuer, '')) FROM cards WHERE document_id = ?1", id);
            std::string wanted = *read.issuer;
            std::transform(wanted.begin(), wanted.end(), wanted.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            EXPECT_TRUE(issuer.starts_with(wanted)) << issuer;
        }
        if (!read.dates.empty()) {
            EXPECT_THAT(read.dates,
                        ::testing::Contains(text("SELECT ifnull(date, '') FROM cards WHERE document_id = ?1", id)));
        }
        if (read.totalCents) {
            EXPECT_EQ(text("SELECT CAST(total_cents AS TEXT) FROM cards WHERE document_id = ?1", id),
                      std::to_string(*read.totalCents));
        }
        std::cout << "document " << id << ": "
                  << text("SELECT type || ', ' || issuer || ', ' || ifnull(date, '-') || ', ' || "
                          "ifnull(total_cents, '-') || ' cents, checked ' || figures_checked FROM cards "
                          "WHERE document_id = ?1",
                          id)
                  << ", page notes: " << notes << "\n";
    }

    SettingsPipeline settings{.markdown = false, .receiptProse = false};
    std::optional<std::filesystem::path> models;
    std::unique_ptr<ImportStore> store;
    std::unique_ptr<InferenceClient> inference;
    std::unique_ptr<PagesClient> pages;
    std::shared_ptr<LibraryModels> library;
    ReadingLog::Recorder previous;
};

// The invoice's prose for the library is written too (a receipt's is not), and it and the chunks
// made of it carry nothing of the prose prompt's own instructions. The small reader names the
// issuers of these three wrongly (seen: "Bank of America" for the bakery, "Website" for the studio)
// and takes the statement for an invoice issued by "Rent October": of the statement only what holds
// with any reader is asserted.
TEST_F(RealModelChain, AReceiptAnInvoiceAndAStatementWithATextLayerAreReadIntoCheckedCards) {
    settings.markdown = true;
    SamplePDF::write(receipt, folder / "bakery.pdf");
    SamplePDF::write(invoice, folder / "invoice-2041.pdf");
    SamplePDF::write(bankStatement, folder / "meridian-2025-10.pdf", 13, false);
    const std::vector<std::int64_t> ids =
        takeIn({folder / "bakery.pdf", folder / "invoice-2041.pdf", folder / "meridian-2025-10.pdf"});
    ASSERT_EQ(ids.size(), 3u);
    read();

    const Read wanted[] = {
        {"receipt", std::nullopt, {"2025-10-14"}, 1240}, {"invoice", std::nullopt, {"2025-09-30"}, std::nullopt}, {}};
    for (std::size_t i = 0; i < ids.size(); ++i) {
        expectCheckedCard(ids[i], wanted[i]);
        // A page the model takes for handwriting is read by the model over its text layer.
        EXPECT_THAT(text("SELECT group_concat(source) FROM pages WHERE document_id = ?1", ids[i]),
                    AnyOf("text-layer", "model"));
    }
    EXPECT_EQ(store->documents().counts().reading, 0);

    const std::string prose = text("SELECT ifnull(prose, '') FROM documents WHERE id = ?1", ids[1]);
    const std::string page = text("SELECT group_concat(text, char(10)) FROM pages WHERE document_id = ?1", ids[1]);
    std::cout << "prose:\n" << prose << "\n";
    EXPECT_THAT(testing::promptRuns(prose, ProsePrompt::financialPrompt(), page), IsEmpty());
    // Nor of the page reader's, whose reply is the page's text where the model reads it.
    EXPECT_THAT(testing::promptRuns(page + "\n" + prose, PageTranscript::readPrompt, ""), IsEmpty());
    for (const Chunk& chunk : Chunker::chunks(prose, "Invoice")) {
        std::string section;
        for (const std::string& heading : chunk.section) section += heading + "\n";
        EXPECT_THAT(testing::promptRuns(section + chunk.text, ProsePrompt::financialPrompt(), page), IsEmpty())
            << section + chunk.text;
    }
}

TEST_F(RealModelChain, TwoBillsOfOneCompanyNameItOnBothNeverAsAPersonAndABillSavedAgainIsFlagged) {
    SamplePDF::write(utilityBill, folder / "northgrid-2025-11.pdf");
    SamplePDF::write(nextBill, folder / "northgrid-2025-12.pdf");
    const std::vector<std::int64_t> ids = takeIn({folder / "northgrid-2025-11.pdf", folder / "northgrid-2025-12.pdf"});
    ASSERT_EQ(ids.size(), 2u);
    read();

    // Their kinds it reads wrongly (seen: an invoice and a pay stub), and a bill's date as either
    // of the two it prints; the card's date is the one the page labels as the statement's.
    const Read november{std::nullopt, "Northgrid Energy", {"2025-11-05"}, 8412};
    expectCheckedCard(ids[0], november);
    expectCheckedCard(ids[1], {std::nullopt, "Northgrid Energy", {"2025-12-05"}, 9902});
    // The people stage read both, and every name it kept is printed on its document. Whether a
    // model finds Dana Whitfield on both is the model's recall: the small one may not.
    for (const std::int64_t id : ids) {
        EXPECT_EQ(text("SELECT CAST(people_read AS TEXT) FROM cards WHERE document_id = ?1", id), "1");
        const std::string pages =
            text("SELECT lower(group_concat(text, char(10))) FROM pages WHERE document_id = ?1", id);
        store->database().withConnection([&](const SQLConnection& c) {
            for (const SQLRow& row : c.query("SELECT lower(e.name) FROM entity_mentions m JOIN entities e ON e.id = "
                                             "m.entity_id WHERE m.document_id = ?1",
                                             {id})) {
                const std::string name = row[0].textValue().value_or("");
                EXPECT_NE(pages.find(name), std::string::npos) << name << " is not printed";
            }
        });
    }
    std::cout << "issuers: "
              << scalarText(store->database(), "SELECT group_concat(document_id || ' ' || issuer, '; ') FROM cards")
              << "\nnames: "
              << scalarText(store->database(),
                            "SELECT group_concat(e.kind || ' ' || e.name || ' in ' || m.document_id, "
                            "'; ') FROM entity_mentions m JOIN entities e ON e.id = m.entity_id")
              << "\n";
    // The company that sent both is one organisation of both, by its issuer or by the people stage,
    // and nothing the company is called is a person.
    const EntityGraph graph = EntityGraph::load(*store);
    const auto both = std::find_if(graph.items.begin(), graph.items.end(), [&](const EntityItem& item) {
        const auto holds = [&](std::int64_t id) {
            return std::any_of(item.documents.begin(), item.documents.end(),
                               [&](const LibraryRow& row) { return row.id == id; });
        };
        return item.kind == EntityKind::organization && holds(ids[0]) && holds(ids[1]);
    });
    ASSERT_NE(both, graph.items.end()) << "no organisation is named on both bills";
    std::cout << "on both: " << both->name << "\n";
    for (const EntityItem& item : graph.items) {
        if (item.kind != EntityKind::person) continue;
        EXPECT_FALSE(PrintedName::namesOrganization(item.name)) << item.name << " is filed as a person";
        EXPECT_NE(DocumentPeople::plainNameKey(item.name), DocumentPeople::plainNameKey(both->name));
    }

    // Saved again by another program after the first was read, as a person imports a file twice.
    saveAgain(folder / "northgrid-2025-11.pdf", folder / "northgrid-2025-11 (1).pdf");
    const std::vector<std::int64_t> copy = takeIn({folder / "northgrid-2025-11 (1).pdf"});
    ASSERT_EQ(copy.size(), 1u);
    read();
    expectCheckedCard(copy[0], november);
    EXPECT_EQ(text("SELECT CAST(duplicate_of AS TEXT) FROM documents WHERE id = ?1", copy[0]), std::to_string(ids[0]))
        << text("SELECT ifnull(duplicate_reason, 'not flagged') FROM documents WHERE id = ?1", copy[0]);
}

TEST_F(RealModelChain, APhotoOfAReceiptAndAScannedLetterAreReadByTheModel) {
    writeFile(folder / "receipt photo.jpg", receiptPhoto());
    SamplePDF::writeScan(letter, folder / "dentist letter.pdf", 150, SamplePDF::ScanText::none);
    const std::vector<std::int64_t> ids = takeIn({folder / "receipt photo.jpg", folder / "dentist letter.pdf"});
    ASSERT_EQ(ids.size(), 2u);
    read();

    // The small reader takes both for bills of other kinds and misses the receipt's shop and the
    // letter's full name, but reads their days and the receipt's total. Of the photo it transcribes
    // less than recognition finds, so the recognised lines are its page's text ("vision"); the
    // letter's text is its own transcript.
    const Read wanted[] = {{std::nullopt, std::nullopt, {"2025-10-18"}, 2385},
                           {std::nullopt, "Oakridge", {"2025-10-21"}, std::nullopt}};
    const std::string words[] = {"Bananas 1.29", "check-up on 2025-11-12"};
    const std::set<std::string> sources[] = {{"model", "vision"}, {"model"}};
    for (std::size_t i = 0; i < ids.size(); ++i) {
        expectCheckedCard(ids[i], wanted[i]);
        EXPECT_THAT(sources[i],
                    ::testing::Contains(text("SELECT group_concat(source) FROM pages WHERE document_id = ?1", ids[i])));
        EXPECT_THAT(text("SELECT group_concat(text, char(10)) FROM pages WHERE document_id = ?1", ids[i]),
                    HasSubstr(words[i]));
        // Whatever the prose keeps of the page, every word it holds is indexed for search.
        const std::vector<std::string> indexed =
            searchTerms(text("SELECT group_concat(text, char(10)) FROM chunks WHERE document_id = ?1", ids[i]));
        const std::set<std::string> held(indexed.begin(), indexed.end());
        for (const std::string& word :
             searchTerms(text("SELECT group_concat(text, char(10)) FROM pages WHERE document_id = ?1", ids[i])))
            EXPECT_TRUE(held.contains(word)) << word << " of document " << ids[i] << " is not indexed";
    }
}

// The small set's files in a folder of their own, with one file standing in for another.
std::filesystem::path setFolder(const std::filesystem::path& models, const std::filesystem::path& to,
                                const std::string& replaced, const std::filesystem::path& by) {
    std::filesystem::create_directories(to);
    for (const std::string& pack : ModelCatalog::smallTestSet().allPacks())
        for (const std::string& name : ModelCatalog::files(pack))
            std::filesystem::create_symlink(name == replaced ? by : models / name, to / name);
    return to;
}

// A projector made for another model is the set's fault, not the document's: the document waits
// in the queue with its try given back, and the run says why.
TEST_F(RealModelChain, AProjectorOfAnotherModelLeavesTheDocumentWaiting) {
    const auto mixed =
        setFolder(*models, folder / "mixed", ModelCatalog::smallTestSet().projectorFile(), testModels().projector);
    library = std::make_shared<LibraryModels>(testing::smallSession(*inference, mixed), *inference, *pages);
    SamplePDF::write(utilityBill, folder / "northgrid.pdf");
    const std::vector<std::int64_t> ids = takeIn({folder / "northgrid.pdf"});
    testing::LogLines log;
    read();
    EXPECT_EQ(text("SELECT status || '|' || attempts FROM documents WHERE id = ?1", ids.at(0)), "queued|0")
        << text("SELECT error FROM documents WHERE id = ?1", ids.at(0));
    const std::vector<std::string> lines = log.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("projector") != std::string::npos;
    })) << ::testing::PrintToString(lines);
}

// A chat template the engine can't read, written over the start of the model's own: the model
// can't be loaded, which is the set's fault, not the document's.
TEST_F(RealModelChain, AChatTemplateTheEngineCannotReadLeavesTheDocumentWaiting) {
    const std::string name = ModelCatalog::smallTestSet().llmFiles().front();
    std::string model = readFile(*models / name);
    const std::string key = "tokenizer.chat_template";
    const std::size_t at = model.find(key);
    ASSERT_NE(at, std::string::npos);
    // The key is followed by its value's type (4 bytes) and length (8 bytes).
    const std::string broken = "{%- endif %}";
    model.replace(at + key.size() + 12, broken.size(), broken);
    std::filesystem::create_directories(folder / "templated");
    writeFile(folder / "templated" / name, model);
    model.clear();
    const auto set = setFolder(*models, folder / "broken", name, folder / "templated" / name);
    library = std::make_shared<LibraryModels>(testing::smallSession(*inference, set), *inference, *pages);
    SamplePDF::write(utilityBill, folder / "northgrid.pdf");
    const std::vector<std::int64_t> ids = takeIn({folder / "northgrid.pdf"});
    testing::LogLines log;
    read();
    EXPECT_EQ(text("SELECT status || '|' || attempts FROM documents WHERE id = ?1", ids.at(0)), "queued|0")
        << text("SELECT error FROM documents WHERE id = ?1", ids.at(0));
    const std::vector<std::string> lines = log.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("template") != std::string::npos;
    })) << ::testing::PrintToString(lines);
}

// A context smaller than the card's prompt fails the same way on every try: the document fails on
// its first, saying so.
TEST_F(RealModelChain, APromptLongerThanTheContextFailsTheDocumentOnItsFirstTry) {
    TierModels small = ModelCatalog::smallTestSet();
    small.contextLength = 1024;
    library =
        std::make_shared<LibraryModels>(ModelSession::make(*inference, small, {},
                                                           [folder = *models](const auto& names, const auto& pack) {
                                                               ModelStore files;
                                                               files.directory = folder;
                                                               return files.fileHandles(names, pack);
                                                           }),
                                        *inference, *pages);
    SamplePDF::write(utilityBill, folder / "northgrid.pdf");
    const std::vector<std::int64_t> ids = takeIn({folder / "northgrid.pdf"});
    read();
    EXPECT_EQ(text("SELECT status || '|' || attempts FROM documents WHERE id = ?1", ids.at(0)), "failed|1");
    EXPECT_THAT(text("SELECT error FROM documents WHERE id = ?1", ids.at(0)), HasSubstr("context"));
}

} // namespace
} // namespace qor::test
