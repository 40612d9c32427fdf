// The importer stopped inside each stage while the scripted inference service holds the stage's
// model call, with the real page service and a real encrypted library: the run ends, the request
// is cancelled at the service, the document goes back to the queue with its try given back (or,
// read already, keeps its people unread), its file is kept, and the library opens clean.
#include "ScriptedCardImport.h"

#include "pipeline/LibraryStages.h"
#include "reading/ReadingLog.h"
#include "database/SealedFile.h"
#include "store/cards/FigureRecheckStore.h"
#include "store/chunks/ChunkStore.h"
#include "store/documents/DocumentStore.h"
#include "store/cards/PeopleStore.h"

#include <QorPages/BenchPDFs.h>

#include <cairo-pdf.h>
#include <cairo.h>
#include <gmock/gmock.h>

#include <fstream>

namespace qor::test {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

enum class File { digital, scan, brochure };
enum class Index { read, blankCard, figuresLeftOut };

struct StopCase {
    std::string name;
    File file;
    // The replies before the one that hangs.
    std::vector<std::string> replies;
    bool prose = false;
    Index index = Index::read;
    // The log line of the stage before, "" for none.
    std::string after;
    // Stopped in the people pass, after the document was saved.
    bool saved = false;
};

// The stage's name stands for the case in the test's name and its messages.
void PrintTo(const StopCase& stage, std::ostream* out) { *out << stage.name; }

const char* const transcript = "10 20 300 40 print|Total 12.50 paid to Jane Smith";

// The scanned statement page read whole, so that the model's read stands over the page's
// recognised lines and the page goes to a second look.
std::string wholeScanRead() {
    std::string read;
    for (const std::string& line : BenchPDFs::lines(0)) read += "10 20 900 40 print|" + line + "\n";
    return read;
}

const std::vector<StopCase> stopCases{
    {"PageRead", File::scan, {}, false, Index::read, ""},
    {"Transcription", File::scan, {""}, false, Index::read, ""},
    {"PictureDescriptions", File::brochure, {""}, false, Index::read, "0 more pages"},
    {"Prose", File::digital, {""}, true, Index::read, "pictures"},
    {"Index", File::digital, {""}, false, Index::read, "prose"},
    {"SecondLook", File::scan, {"", wholeScanRead()}, false, Index::figuresLeftOut, "card and index"},
    {"People", File::scan, {"", transcript}, false, Index::blankCard, "saved,", true},
};

// A text-layer page with a picture of about a fifth of the page, worth describing.
void writeBrochure(const std::filesystem::path& to) {
    cairo_surface_t* surface = cairo_pdf_surface_create(to.c_str(), 612, 792);
    cairo_t* pdf = cairo_create(surface);
    // A face from its file: a toy face looked up by name leaves fontconfig's matches unfreed.
    cairo_set_font_face(pdf, helveticaFace());
    cairo_set_font_size(pdf, 14);
    const char* lines[] = {"Garden club, quarterly letter", "Members paid their dues for the spring season.",
                           "The chart below shows the plots taken each month."};
    for (int i = 0; i < 3; ++i) {
        cairo_move_to(pdf, 72, 100 + 24 * i);
        cairo_show_text(pdf, lines[i]);
    }
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 300, 300);
    cairo_t* draw = cairo_create(picture);
    cairo_set_source_rgb(draw, 0.2, 0.5, 0.8);
    cairo_paint(draw);
    cairo_destroy(draw);
    cairo_set_source_surface(pdf, picture, 150, 300);
    cairo_paint(pdf);
    cairo_surface_destroy(picture);
    cairo_show_page(pdf);
    cairo_destroy(pdf);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
}

class ImporterStop : public ScriptedCardImport, public ::testing::WithParamInterface<StopCase> {
protected:
    void SetUp() override {
        ScriptedCardImport::SetUp();
        Json script = Json::array();
        for (const std::string& text : GetParam().replies)
            script.push_back(Json{{"text", text}, {"stop", "endOfText"}});
        script.push_back(Json{{"hang", true}});
        replies = script.size();
        readWith(script);
    }

    std::int64_t addDocument(File file) {
        const auto plain = folder / "document.pdf";
        if (file == File::brochure) {
            writeBrochure(plain);
        } else {
            BenchPDFs::write(1, file == File::scan ? BenchPDFs::Kind::scan : BenchPDFs::Kind::digital, plain);
        }
        std::ifstream in(plain, std::ios::binary);
        bytes = std::string{std::istreambuf_iterator<char>(in), {}};
        sha = sha256Hex(bytes);
        store->documents().addDocument(sha, "document.pdf", static_cast<std::int64_t>(bytes.size()), "queued", "test",
                                       {});
        SealedFile::write(plain, store->sealedFileURL(sha), sha, filesKey());
        return scalar(store->database(), "SELECT id FROM documents WHERE sha256 = ?1", {sha});
    }

    Importer::Stages stages(const StopCase& c) {
        Importer::Stages s = LibraryStages::make(models);
        s.settings = [prose = c.prose] { return SettingsPipeline{.markdown = prose, .receiptProse = true}; };
        if (c.index != Index::read)
            s.index = [left = c.index == Index::figuresLeftOut](const LanedStore& st, std::int64_t id, Gate&,
                                                                std::stop_token) {
                st([&](ImportStore& library) {
                    library.chunks().saveIndex(DocumentCard::blank(), {}, {}, std::nullopt, id, 0);
                });
                if (left) st([&](ImportStore& library) { library.figureRechecks().markFiguresLeftOut(id); });
            };
        return s;
    }

    std::string row(std::int64_t id) {
        std::string found;
        store->database().withConnection([&](const SQLConnection& c) {
            const auto rows = c.query("SELECT status || '|' || attempts || '|' || ifnull(error, '-') FROM documents "
                                      "WHERE id = ?1",
                                      {id});
            if (!rows.empty()) found = rows[0][0].textValue().value_or("");
        });
        return found;
    }

    bool waitsForPeople(std::int64_t id) {
        const auto waiting = store->people().documentsWaitingForPeople(8);
        return std::find(waiting.begin(), waiting.end(), id) != waiting.end();
    }

    std::size_t replies = 0;
    std::string bytes;
    std::string sha;
};

TEST_P(ImporterStop, EndsTheRunAndKeepsTheDocument) {
    const StopCase& c = GetParam();
    const std::int64_t id = addDocument(c.file);
    auto importer =
        std::make_unique<Importer>(std::shared_ptr<ImportStore>(store.get(), [](ImportStore*) {}), stages(c));
    importer->retryDelay = 0s;
    importer->sweepPause = 10ms;
    importer->start();
    ASSERT_TRUE(testing::becomesTrue([&] { return service->calls("generate").size() == replies; }, 60s))
        << service->calls("generate").size() << " model calls";
    if (!c.after.empty()) {
        EXPECT_TRUE(logged("document " + std::to_string(id) + ": " + c.after));
    }
    const std::size_t pagesBefore = store->documents().storedPageNumbers(id).size();

    testing::endsWithin(10s, [&] {
        importer->cancel();
        importer->waitUntilFinished();
        importer.reset();
    });

    const Json hanging = service->calls("generate").back().at("request").at("id");
    EXPECT_TRUE(testing::becomesTrue(
        [&] {
            const auto cancels = service->calls("cancel");
            return std::any_of(cancels.begin(), cancels.end(),
                               [&](const Json& call) { return call.at("id") == hanging; });
        },
        10s));
    const std::string expected = c.saved ? "saved|1|-" : "queued|0|-";
    EXPECT_EQ(row(id), expected);
    if (c.saved) {
        EXPECT_TRUE(waitsForPeople(id));
    }
    const std::vector<std::uint8_t> kept = store->fileData(sha);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), bytes);

    store.reset();
    store = openStore();
    EXPECT_EQ(row(id), expected);
    EXPECT_EQ(store->documents().counts().reading, 0);
    EXPECT_EQ(store->documents().storedPageNumbers(id).size(), pagesBefore);
    if (c.saved) {
        EXPECT_TRUE(waitsForPeople(id));
    }
    std::string integrity;
    store->database().withConnection([&](const SQLConnection& conn) {
        integrity = conn.query("PRAGMA integrity_check")[0][0].textValue().value_or("");
    });
    EXPECT_EQ(integrity, "ok");
}

INSTANTIATE_TEST_SUITE_P(EachStage, ImporterStop, ::testing::ValuesIn(stopCases),
                         [](const ::testing::TestParamInfo<StopCase>& stage) { return stage.param.name; });

} // namespace
} // namespace qor::test
