// What recognition and the small page reader read of hard pictures of pages: phone photos lying a
// quarter or a half turn off upright, photos taken in a dim room, against the same photos upright
// and well lit. Each figure is the share of the printed characters read right (one less the edit
// distance from the printed text to the read one, over the printed text's length, spaces folded).
//
// Run by hand, pinned to its cores:
//   bench_hard_pictures recognise          recognition alone, through the page service
//   bench_hard_pictures read               the same, and the small reader's transcript of the
//                                          picture it is handed and of the picture as it lies
//                                          (QOR_SMALL_MODEL_FILES set)
// A second argument names the takings to make, as "|upright|dim|", all of them when missing.

#include "bench/BenchSmallModels.h"
#include "QorPages/tests/PhotoPDF.h"

#include <QorInference/ModelCatalog.h>
#include <QorInference/ModelStore.h>
#include <QorPages/PagesClient.h>
#include <reading/LibraryModels.h>
#include <reading/ReadingLog.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace qor;
using namespace qor::test;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A page of known text. `lines` is both what gets drawn into the photo and what the reading is
// scored against; `name` labels the table row and names the PDF file.
struct Document {
    const char* name;
    std::vector<std::string> lines;
};

// Paperwork of this probe's own, none of it the tests' or the quality bench's.
const std::vector<Document>& documents() {
    static const std::vector<Document> all{
        {"receipt",
         {"HARBOUR STREET PHARMACY", "14 Harbour Street, Whitby YO21 3PU", "12/02/2026  16:20  Till 1",
          "Vitamin D tablets       6.49", "Plasters assorted        2.15", "Hand cream               4.80",
          "TOTAL                   13.44", "VISA                    13.44", "Thank you, see you again"}},
        {"letter",
         {"Stadtwerke Ostfeld GmbH", "Am Wasserturm 3, 39104 Magdeburg", "Sehr geehrter Herr Brandt,",
          "Ihre Abschlagszahlung steigt ab", "dem 01.04.2026 auf 64,00 EUR.", "Zahlbar bis 15.04.2026.",
          "Mit freundlichen Grüßen"}},
        {"bill",
         {"Eaux du Val Fleuri", "12 rue des Tanneurs, 21000 Dijon", "Facture n° 2026-00318",
          "Période du 01/01/2026 au 31/03/2026", "Consommation 18 m3       41,22", "Abonnement               9,80",
          "Total à payer            51,02 EUR", "Échéance le 20/04/2026"}},
    };
    return all;
}

// `name` is the table label and also what the second program argument is matched against; `photo`
// goes unchanged to `writePhotoPDF`.
struct Taking {
    const char* name;
    PhotoTaking photo;
};

const std::vector<Taking>& takings() {
    // Rows are meant to be compared in pairs: "left" and "right" differ from "upright" in the
    // first figure alone, and "dim, left" differs from "dim" in the same way, so a gap in their
    // scores comes from that figure. Changing another figure in one row breaks its pair.
    static const std::vector<Taking> all{
        {"upright", {1.5, 0.7, true}},
        {"left", {90, 0.7, true}},
        {"upside down", {180, 0.7, false}},
        {"right", {270, 0.7, true}},
        {"dim", {1.5, 0.6, true, 0.42, 0.2}},
        {"dimmer", {-2, 0.55, false, 0.3, 0.16}},
        {"dim, left", {90, 0.6, true, 0.42, 0.2}},
    };
    return all;
}

// Lays the lines out from 90 downwards in steps of 19, so the receipt's nine lines lie at 90 to
// 242. The first line is set larger, 14 against 11, as a heading.
std::vector<TextRun> runsOf(const Document& d) {
    std::vector<TextRun> runs;
    double y = 90;
    for (std::size_t i = 0; i < d.lines.size(); ++i) {
        runs.push_back({d.lines[i], 150, y, i == 0 ? 14.0 : 11.0, i == 0});
        y += 19;
    }
    return runs;
}

// Decodes UTF-8 so that an accented letter misread costs one edit, not one for each of its bytes.
// For "ü", bytes C3 BC, C3 >> 5 is 6, so the length is 2; C3 & 1F gives 3, and (3 << 6) | 3C gives
// FC. The bound on `k` keeps a sequence cut off at the end of the text from being read past it.
std::u32string codePoints(const std::string& text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        // Unsigned first: where `char` is signed, a byte of 0x80 or more would be negative and
        // pass for ASCII below.
        const auto byte = static_cast<unsigned char>(text[i]);
        const int length = byte < 0x80 ? 1 : byte >> 5 == 6 ? 2 : byte >> 4 == 14 ? 3 : 4;
        char32_t ch = length == 1 ? byte : byte & (0x3f >> (length - 1));
        for (int k = 1; k < length && i + std::size_t(k) < text.size(); ++k)
            ch = (ch << 6) | (static_cast<unsigned char>(text[i + std::size_t(k)]) & 0x3f);
        out.push_back(ch);
        i += std::size_t(length);
    }
    return out;
}

// The text with every run of spaces, tabs and line feeds one space.
std::u32string folded(const std::string& text) {
    std::u32string out;
    for (const char32_t ch : codePoints(text)) {
        const bool space = ch == ' ' || ch == '\t' || ch == '\n';
        // An empty `out` counts as ending in a space, which drops leading blanks. The padding in
        // "TOTAL      13.44" shrinks to one space, so column widths don't affect the score.
        if (space && (out.empty() || out.back() == ' ')) continue;
        out.push_back(space ? U' ' : ch);
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Edit distance kept in one row: after pass `i`, `row[j]` is the cost of turning the first `i`
// printed characters into the first `j` read ones. "TOTAL 13.44" read as "TOTAL 13.4" is one edit
// in 11 characters, so 0.909. A reading much longer than the print can need more edits than the
// print has characters, hence the floor at 0; an empty print gives 0 instead of a division by
// zero.
double charactersRight(const std::string& printed, const std::string& read) {
    const std::u32string a = folded(printed), b = folded(read);
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // `diagonal` is the previous pass's value at `j - 1`. It has to be saved, as `up`, before
        // `row[j]` is overwritten, or a substitution would be priced from the current pass.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return a.empty() ? 0 : std::max(0.0, 1.0 - double(row[b.size()]) / double(a.size()));
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

// Missing elements give an empty text, which scores 0 against any printed page. Each element ends
// in a line feed, as in `joined`, so both sides fold alike.
std::string elementsText(const std::optional<std::vector<PageElement>>& elements) {
    std::string text;
    if (elements)
        for (const auto& e : *elements) text += e.text + "\n";
    return text;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "recognise";
    if (mode != "recognise" && mode != "read") {
        std::fprintf(stderr, "usage: bench_hard_pictures recognise|read\n");
        return 2;
    }
    ::setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 0);
    ::setenv("OMP_WAIT_POLICY", "passive", 0);
    // Line buffering shows each row as it is finished, even when the output goes to a file or a
    // pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const bool reading = mode == "read";
    std::optional<fs::path> models;
    if (reading && !(models = smallModelFolderOrSay())) return 2;
    // Declared ahead of `session` and `reader`, which are built with these clients, so that both
    // clients are destroyed after them.
    InferenceClient inference;
    PagesClient pages;
    std::shared_ptr<ModelSession> session;
    std::optional<ModelPageReader> reader;
    if (reading) {
        session = ModelSession::make(inference, ModelCatalog::smallSet(), {},
                                     [folder = *models](const auto& names, const auto& pack) {
                                         ModelStore store;
                                         store.directory = folder;
                                         return store.fileHandles(names, pack);
                                     });
        session->loadLanguageModel();
        reader = LibraryModels::pageReader(std::make_shared<LibraryModels>(session, inference, pages));
        reader->classify = {};
        // Drops whatever the reading log hands it, keeping it out of the table.
        ReadingLog::setRecorder([](int, const std::string&, const std::string&) {});
    }
    const fs::path folder = fs::temp_directory_path() / ("hard-pictures-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::printf("load %.1f at the start\n", loadAverageNow());
    std::printf("%-12s %-12s %6s %11s %6s %12s %12s\n", "document", "taking", "turns", "recognised", "secs",
                "model given", "model as is");
    const std::string only = argc > 2 ? argv[2] : "";
    for (const Taking& taking : takings()) {
        // The bars on both sides make the match exact: "|dim|" picks neither "dimmer" nor "dim,
        // left". An argument without the outer bars, such as "dim", picks nothing.
        if (!only.empty() && only.find("|" + std::string(taking.name) + "|") == std::string::npos) continue;
        double sums[3] = {0, 0, 0};
        for (const Document& d : documents()) {
            const fs::path file = folder / (std::string(d.name) + ".pdf");
            writePhotoPDF(file, runsOf(d), taking.photo);
            std::ifstream in(file, std::ios::binary);
            const SharedBytes pdf(std::string{std::istreambuf_iterator<char>(in), {}});
            const std::string printed = joined(d.lines);
            const auto start = Clock::now();
            // Only this request is timed; the model's transcripts and the second request below
            // stay out of the "secs" column.
            const PageReply lined = pages.read(PageRequest{0, 200, false, false, std::nullopt, true}, pdf);
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            if (lined.error) {
                std::printf("%-12s %-12s failed: %s\n", d.name, taking.name, lined.error->c_str());
                continue;
            }
            const double recognised = charactersRight(printed, elementsText(lined.visionLines));
            // -1 marks a figure not measured. In recognise mode both model columns, and their
            // means, print -1.000.
            double given = -1, asIs = -1;
            if (reader) {
                // Scores the model on one picture. The reply is copied and its recognised lines
                // emptied, so the transcript isn't given the text recognition has already found. A
                // transcription that throws scores 0 and the run goes on.
                const auto transcript = [&](const Bytes& png) {
                    PageReply pending = lined;
                    pending.png = png;
                    pending.source = "pending";
                    pending.visionLines = std::vector<PageElement>{};
                    try {
                        return charactersRight(printed, elementsText(reader->transcribe(pending, 0).elements));
                    } catch (const std::exception&) {
                        return 0.0;
                    }
                };
                const PageReply lying = pages.read(PageRequest{0, 200, true, false, std::nullopt, false}, pdf);
                if (lying.png) asIs = transcript(*lying.png);
                // Without a picture in the first reply, the page as it lies stands for the one
                // given, and its score is reused without a second transcription.
                given = lined.png ? transcript(*lined.png) : asIs;
            }
            sums[0] += recognised, sums[1] += given, sums[2] += asIs;
            // A reply with no `upright` value prints 0 turns, the same as one that reports 0.
            std::printf("%-12s %-12s %6lld %11.3f %6.1f %12.3f %12.3f\n", d.name, taking.name,
                        static_cast<long long>(lined.upright.value_or(0)), recognised, seconds, given, asIs);
        }
        const double n = double(documents().size());
        std::printf("%-12s %-12s %6s %11.3f %6s %12.3f %12.3f   load %.1f\n", "mean", taking.name, "", sums[0] / n, "",
                    sums[1] / n, sums[2] / n, loadAverageNow());
    }
    fs::remove_all(folder);
    return 0;
}
