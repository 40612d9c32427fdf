// What a scanned or photographed page keeps as its text: the page service's recognised lines and
// the small reader's transcript of the quality bench's scans and photos, each held against the
// page's printed lines (the words held, the words that are not the page's, whether the first line
// survives), and what the page reader's keep rule makes of the two.
//
// Run by hand, pinned to its cores, with QOR_SMALL_MODEL_FILES set:
//   bench_page_keep read <folder> [reader pack [files]]   reads the pages of the folder's PDFs (of
//                                                 the files named, or all; written there where
//                                                 missing), and saves each read in
//                                                 <folder>/reads.jsonl as it goes
//   bench_page_keep keep <folder>                 the figures of the saved reads under the keep rule
//   bench_page_keep recognise <folder> [files]    recognition alone, as the page reader asks for it,
//                                                 per page and per source: the printed words and
//                                                 the printed words of four letters or more it
//                                                 holds, the printed characters it reads right
//                                                 (one less the edit distance over the printed
//                                                 length, blanks folded), and its time a page
// The reads are kept apart from the rule, so a changed rule is measured without reading again.

#include "bench/BenchSmallModels.h"
#include "bench/reading/KnownDocuments.h"
#include <base/ModelText.h>
#include <base/SearchTerms.h>
#include <reading/LibraryModels.h>
#include <reading/PageSecondLook.h>
#include <reading/ReadingLog.h>
#include <QorInference/ModelCatalog.h>
#include <QorInference/ModelStore.h>
#include <QorPages/PagesClient.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

namespace {

using namespace qor;
using bench::KnownDocument;
using nlohmann::json;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

json elementsJSON(const std::optional<std::vector<PageElement>>& elements) {
    json out = json::array();
    if (elements)
        for (const PageElement& e : *elements) {
            json one{{"text", e.text}, {"type", e.type}};
            if (e.box) one["box"] = *e.box;
            out.push_back(one);
        }
    return out;
}

std::vector<PageElement> elementsOf(const json& list) {
    std::vector<PageElement> out;
    for (const json& one : list) {
        PageElement e{one.at("text").get<std::string>(), std::nullopt, one.at("type").get<std::string>()};
        if (one.contains("box")) e.box = one.at("box").get<Box>();
        out.push_back(std::move(e));
    }
    return out;
}

std::string printedText(const KnownDocument::Lines& lines) {
    std::string text;
    for (std::string line : lines) {
        if (line.starts_with("# ")) line.erase(0, 2);
        std::replace(line.begin(), line.end(), '\t', ' ');
        text += line + "\n";
    }
    return text;
}

std::string joinedLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

struct Figures {
    std::size_t truth = 0, held = 0, words = 0, foreign = 0;
    bool firstLine = false;
};

// The truth's words the text holds, each as often as printed; the text's words the truth lacks.
Figures compare(const std::string& truth, const std::string& firstLine, const std::string& text) {
    const std::vector<std::string> wanted = foldedWords(truth);
    const std::vector<std::string> read = foldedWords(text);
    Figures f;
    f.truth = wanted.size();
    f.words = read.size();
    std::multiset<std::string> left(read.begin(), read.end());
    for (const std::string& w : wanted)
        if (const auto found = left.find(w); found != left.end()) left.erase(found), ++f.held;
    const std::set<std::string> truthWords(wanted.begin(), wanted.end());
    f.foreign = std::ranges::count_if(read, [&](const std::string& w) { return !truthWords.contains(w); });
    const std::set<std::string> readWords(read.begin(), read.end());
    const std::vector<std::string> first = foldedWords(firstLine);
    f.firstLine =
        !first.empty() && std::ranges::all_of(first, [&](const std::string& w) { return readWords.contains(w); });
    return f;
}

std::vector<KnownDocument> scansAndPhotos(std::vector<std::size_t>* indexes = nullptr) {
    std::vector<KnownDocument> out;
    const std::vector<KnownDocument> all = bench::knownDocuments();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].source != KnownDocument::Source::text) {
            out.push_back(all[i]);
            if (indexes) indexes->push_back(i);
        }
    return out;
}

// Each page of the scans and photos (of the files named, or all) with its document and the PDF's
// bytes, the PDF written in the folder where missing.
template <class Page>
void eachPage(const fs::path& folder, const std::set<std::string>& only, Page page) {
    std::vector<std::size_t> indexes;
    const std::vector<KnownDocument> documents = scansAndPhotos(&indexes);
    for (std::size_t n = 0; n < documents.size(); ++n) {
        const KnownDocument& d = documents[n];
        if (!only.empty() && !only.contains(d.file)) continue;
        const fs::path file = folder / d.file;
        if (!fs::exists(file)) bench::writeDocument(d, indexes[n], file);
        std::ifstream in(file, std::ios::binary);
        const SharedBytes pdf(std::string{std::istreambuf_iterator<char>(in), {}});
        for (std::size_t index = 0; index < d.pages.size(); ++index) page(d, pdf, index);
    }
}

int readPages(const fs::path& folder, const std::string& pack, const std::set<std::string>& only) {
    const auto models = smallModelFolderOrSay();
    if (!models) return 2;
    if (ModelCatalog::files(pack).empty()) {
        std::fprintf(stderr, "the model catalog has no pack \"%s\"\n", pack.c_str());
        return 2;
    }
    ::setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 0);
    ::setenv("OMP_WAIT_POLICY", "passive", 0);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::set<std::string> done;
    {
        std::ifstream in(folder / "reads.jsonl");
        for (std::string line; std::getline(in, line);)
            if (!line.empty())
                done.insert(json::parse(line).at("file").get<std::string>() + "#" +
                            std::to_string(json::parse(line).at("page").get<int>()));
    }
    TierModels set = ModelCatalog::smallSet();
    set.llmPack = pack;
    InferenceClient inference;
    PagesClient pages;
    auto session = ModelSession::make(inference, set, {}, [models = *models](const auto& names, const auto& p) {
        ModelStore store;
        store.directory = models;
        return store.fileHandles(names, p);
    });
    session->loadLanguageModel();
    auto library = std::make_shared<LibraryModels>(session, inference, pages);
    ModelPageReader reader = LibraryModels::pageReader(library);
    // The page's kind is not asked: every page here has no text layer and goes to the model.
    reader.classify = {};
    ReadingLog::setRecorder([](int, const std::string& category, const std::string& line) {
        std::fprintf(stderr, "%s: %s\n", category.c_str(), line.c_str());
    });
    std::ofstream out(folder / "reads.jsonl", std::ios::app);
    eachPage(folder, only, [&](const KnownDocument& d, const SharedBytes& pdf, std::size_t page) {
        if (done.contains(d.file + "#" + std::to_string(page))) return;
        const auto start = Clock::now();
        const PageReply pending = reader.readPage(pdf, std::int64_t(page));
        const double recognised = std::chrono::duration<double>(Clock::now() - start).count();
        json row{{"file", d.file},
                 {"page", page},
                 {"reader", pack},
                 {"source", bench::sourceName(d.source)},
                 {"recognised", elementsJSON(pending.visionLines)},
                 {"routed", pending.source}};
        if (pending.source == "pending") {
            // The transcript as the model wrote it, before any rule keeps other lines.
            PageReply bare = pending;
            bare.visionLines = std::vector<PageElement>{};
            try {
                const PageReply read = reader.transcribe(bare, std::int64_t(page));
                row["transcript"] = elementsJSON(read.elements);
                row["note"] = read.note.value_or("");
            } catch (const std::exception& error) {
                row["transcript"] = json::array();
                row["error"] = error.what();
            }
        }
        row["seconds"] = std::chrono::duration<double>(Clock::now() - start).count();
        row["recognisedSeconds"] = recognised;
        row["load"] = loadAverageNow();
        out << row.dump() << "\n" << std::flush;
        std::printf("%s page %zu: %.0f s (recognised in %.0f s), load %.1f\n", d.file.c_str(), page + 1,
                    row["seconds"].get<double>(), recognised, loadAverageNow());
    });
    return 0;
}

void printRow(const char* what, const Figures& f) {
    std::printf("  %-11s recall %5.3f  noise %5.3f  (%zu of %zu words held, %zu of %zu read not printed)  first "
                "line %s\n",
                what, f.truth ? double(f.held) / double(f.truth) : 0.0,
                f.words ? double(f.foreign) / double(f.words) : 0.0, f.held, f.truth, f.foreign, f.words,
                f.firstLine ? "yes" : "no");
}

int keepFigures(const fs::path& folder) {
    std::map<std::string, KnownDocument> byFile;
    json truths;
    for (const KnownDocument& d : scansAndPhotos()) {
        byFile[d.file] = d;
        for (const auto& lines : d.pages) truths[d.file].push_back(printedText(lines));
    }
    // The printed text of each page, for looking at the reads by other means.
    std::ofstream(folder / "truth.json") << truths.dump(1) << "\n";
    struct Sum {
        Figures f;
        int firstLines = 0, pages = 0, kept = 0, added = 0;
        void add(const Figures& one, bool keptRecognition = false, bool addedLines = false) {
            f.truth += one.truth, f.held += one.held, f.words += one.words, f.foreign += one.foreign;
            firstLines += one.firstLine;
            kept += keptRecognition;
            added += addedLines;
            ++pages;
        }
    };
    std::map<std::string, std::map<std::string, Sum>> sums; // reader and source, then text
    std::ifstream in(folder / "reads.jsonl");
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        const json row = json::parse(line);
        const std::string file = row.at("file");
        const auto found = byFile.find(file);
        if (found == byFile.end() || !row.contains("transcript")) continue;
        const KnownDocument& d = found->second;
        const std::size_t page = row.at("page");
        const std::string truth = printedText(d.pages.at(page));
        const std::string first = printedText({d.pages.at(page).front()});
        const std::vector<PageElement> recognised = elementsOf(row.at("recognised"));
        PageReply read;
        read.elements = elementsOf(row.at("transcript"));
        for (const PageElement& e : *read.elements) read.lines.push_back(e.text);
        read.source = "model";
        const std::string transcript = joinedLines(read.lines);
        ModelPageReader::keepRecognitionOverAShorterRead(read, recognised, std::int64_t(page));
        // Recognition may be kept with some of the read's lines, under the read's source.
        const bool keptRecognition = joinedLines(read.lines) != transcript;
        const std::size_t readLines = read.lines.size();
        ModelPageReader::keepRecognisedLinesTheReadLacks(read, recognised, std::int64_t(page));
        const bool added = read.lines.size() != readLines;
        std::vector<std::string> recognisedLines;
        for (const PageElement& e : recognised) recognisedLines.push_back(e.text);
        const Figures r = compare(truth, first, joinedLines(recognisedLines));
        const Figures t = compare(truth, first, transcript);
        const Figures k = compare(truth, first, joinedLines(read.lines));
        std::printf("%s page %zu (%s, %s), kept: %s%s\n", file.c_str(), page + 1,
                    row.at("reader").get<std::string>().c_str(), row.at("source").get<std::string>().c_str(),
                    !keptRecognition          ? "transcript"
                    : read.source == "vision" ? "recognition"
                                              : "recognition with lines of the read",
                    added ? " with recognised lines it lacks" : "");
        printRow("recognised", r);
        printRow("transcript", t);
        printRow("kept", k);
        const std::string key = row.at("reader").get<std::string>() + " " + row.at("source").get<std::string>();
        sums[key]["recognised"].add(r);
        sums[key]["transcript"].add(t);
        sums[key]["kept"].add(k, keptRecognition, added);
    }
    std::printf("\nby reader and source: recall, noise, first lines kept (pages)\n");
    for (const auto& [key, texts] : sums)
        for (const auto& [text, s] : texts)
            std::printf("  %-22s %-11s recall %5.3f  noise %5.3f  first line %2d/%-2d%s\n", key.c_str(), text.c_str(),
                        s.f.truth ? double(s.f.held) / double(s.f.truth) : 0.0,
                        s.f.words ? double(s.f.foreign) / double(s.f.words) : 0.0, s.firstLines, s.pages,
                        text == "kept" ? ("  recognition kept on " + std::to_string(s.kept) +
                                          ", recognised lines added on " + std::to_string(s.added))
                                             .c_str()
                                       : "");
    return 0;
}

// The text with each run of blanks one space, trimmed.
std::string foldedBlanks(const std::string& text) {
    std::string out;
    for (const char ch : text) {
        const bool blank = ch == ' ' || ch == '\t' || ch == '\n';
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out.push_back(blank ? ' ' : ch);
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// The share of the printed characters read right: one less the edit distance over the printed length.
double charactersRight(const std::string& printed, const std::string& read) {
    const std::string a = foldedBlanks(printed);
    const std::size_t length = characterCount(a);
    if (length == 0) return 0;
    const double distance = double(PageSecondLook::editDistance(a, foldedBlanks(read)));
    return std::max(0.0, 1.0 - distance / double(length));
}

// The printed words of four letters or more.
std::string longWords(const std::string& text) {
    std::string out;
    for (const std::string& w : foldedWords(text))
        if (characterCount(w) >= 4) out += w + " ";
    return out;
}

int recognisePages(const fs::path& folder, const std::set<std::string>& only) {
    ::setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 0);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    PagesClient pages;
    struct Sum {
        Figures all, long4;
        int firstLines = 0, pages = 0, short50 = 0;
        double seconds = 0, right = 0;
    };
    std::map<std::string, Sum> sums;
    eachPage(folder, only, [&](const KnownDocument& d, const SharedBytes& pdf, std::size_t page) {
        // As the page reader asks for a page that goes to the model: its lines at 200 dpi.
        const PageRequest request{std::int64_t(page), 200, false, false, std::nullopt, true};
        const auto start = Clock::now();
        const PageReply reply = pages.read(request, pdf, std::chrono::seconds(300));
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::string read;
        std::size_t characters = 0;
        if (reply.visionLines)
            for (const PageElement& e : *reply.visionLines) read += e.text + "\n", characters += characterCount(e.text);
        const std::string truth = printedText(d.pages[page]);
        const std::string first = printedText({d.pages[page].front()});
        const Figures all = compare(truth, first, read);
        const Figures long4 = compare(longWords(truth), longWords(first), longWords(read));
        const double right = charactersRight(truth, read);
        std::printf("%s page %zu: %zu characters, words %zu/%zu, long words %zu/%zu, characters right %.3f, first "
                    "line %s, %.0f ms%s%s\n",
                    d.file.c_str(), page + 1, characters, all.held, all.truth, long4.held, long4.truth, right,
                    all.firstLine ? "yes" : "no", 1000 * seconds, reply.error ? ", error: " : "",
                    reply.error ? reply.error->c_str() : "");
        if (std::getenv("QOR_PROBE_LINES")) std::printf("%s", read.c_str());
        // By source, and by source and language.
        for (const std::string& key :
             {std::string(bench::sourceName(d.source)), std::string(bench::sourceName(d.source)) + " " + d.language}) {
            Sum& s = sums[key];
            s.all.truth += all.truth, s.all.held += all.held;
            s.long4.truth += long4.truth, s.long4.held += long4.held;
            s.long4.words += long4.words, s.long4.foreign += long4.foreign;
            s.firstLines += all.firstLine;
            s.short50 += characters < 50;
            s.seconds += seconds;
            s.right += right;
            ++s.pages;
        }
    });
    std::printf("\nby source: recall of words, of long words, long words read not printed, characters right, first "
                "lines, pages under 50 characters, ms a page (load %.1f)\n",
                loadAverageNow());
    for (const auto& [source, s] : sums)
        std::printf(
            "  %-9s words %5.3f  long %5.3f  noise %5.3f  right %5.3f  first line %2d/%-2d  short %d  %.0f ms\n",
            source.c_str(), s.all.truth ? double(s.all.held) / double(s.all.truth) : 0.0,
            s.long4.truth ? double(s.long4.held) / double(s.long4.truth) : 0.0,
            s.long4.words ? double(s.long4.foreign) / double(s.long4.words) : 0.0, s.right / std::max(1, s.pages),
            s.firstLines, s.pages, s.short50, 1000 * s.seconds / std::max(1, s.pages));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (argc < 3 || (mode != "read" && mode != "keep" && mode != "recognise")) {
        std::fprintf(stderr, "usage: bench_page_keep read <folder> [reader pack [files]] | keep <folder> | "
                             "recognise <folder> [files]\n");
        return 2;
    }
    const fs::path folder = argv[2];
    fs::create_directories(folder);
    std::set<std::string> only;
    for (int i = mode == "recognise" ? 3 : 4; i < argc; ++i) only.insert(argv[i]);
    if (mode == "recognise") return recognisePages(folder, only);
    if (mode == "read") return readPages(folder, argc > 3 ? argv[3] : ModelCatalog::smallSet().llmPack, only);
    return keepFigures(folder);
}
