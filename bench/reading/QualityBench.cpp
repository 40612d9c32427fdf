// Quality on the small real models of scripts/models: the known documents imported through the
// real pipeline (the page service, the inference service, the card, its checks, chunks and
// vectors) into a real encrypted library, then searched and asked. Prints the card fields read
// right per kind, the figure checks, recall at 5 of search by meaning for queries that share no
// word with their document, the reranker's gain over the order without it, and the answers that
// cite the right document.
//
// Run by hand, with QOR_SMALL_MODEL_FILES naming the folder scripts/models prints:
//   bench_quality [cores] [minutes] [documents]
// on two cores by default, as on the smallest machine. Each document is printed as it is read, so
// a run cut short still tells. With minutes, the import stops after that long and the search and
// the answers are measured over the documents saved by then. With documents, only the first that
// many of the queue are imported, a kind at a time in turn. With QOR_RERANK_DUMP naming a file, the
// search's rerank requests and the scores they got are written there, a JSON object a line, for
// scripts/rerank_check.py to score again with the reranker's original.
#include "bench/BenchSmallModels.h"
#include "bench/reading/KnownDocuments.h"

#include <answers/Asker.h>
#include <base/HomeCurrency.h>
#include <intake/ImportIntake.h>
#include <pipeline/Importer.h>
#include <pipeline/LibraryStages.h>
#include <reading/LibraryModels.h>
#include <reading/ReadingLog.h>
#include <search/LibrarySearch.h>
#include <storage/SealedFile.h>
#include <store/ImportStore.h>
#include <store/documents/DocumentStore.h>
#include <testing/ReadingTestSupport.h>

#include <QorPages/PagesClient.h>

#include <nlohmann/json.hpp>

#include <sched.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

namespace {

using namespace qor;
using bench::KnownDocument;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Keeps this process and the services it starts to the first `cores` of the cores it may use.
void useCores(int cores) {
    ::setenv("OMP_WAIT_POLICY", "passive", 0);
    cpu_set_t allowed, kept;
    CPU_ZERO(&kept);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) CPU_SET(cpu, &kept), ++taken;
    for (const auto& task : fs::directory_iterator("/proc/self/task"))
        ::sched_setaffinity(std::stoi(task.path().filename().string()), sizeof kept, &kept);
}

// Letters and digits only, lower-cased: "Oak & Iron" and "OAK AND IRON " differ, "Oak&Iron" does not.
std::string folded(const std::string& text) {
    std::string kept;
    for (unsigned char c : text)
        if (std::isalnum(c)) kept += static_cast<char>(std::tolower(c));
    return kept;
}

// The issuer is read right when one name holds the other whole ("Brightline Energy" and
// "Brightline Energy Ltd").
bool sameIssuer(const std::string& read, const std::string& known) {
    const std::string a = folded(read), b = folded(known);
    return !a.empty() && (a.find(b) != std::string::npos || b.find(a) != std::string::npos);
}

struct Row {
    std::string status, error, type, issuer, date, currency;
    std::optional<std::int64_t> total;
    bool checked = false;
    bool cut = false; // saved, with a page noted as read incompletely
};

struct Tally {
    int documents = 0, saved = 0, cut = 0, kind = 0, issuer = 0, date = 0, currency = 0, total = 0, totals = 0;
};

// The search with each of its rerank requests and the scores it got written to the file, one line each.
LibrarySearch withRerankingWritten(LibrarySearch search, const char* file) {
    if (!file || !search.rerank) return search;
    auto out = std::make_shared<std::ofstream>(file);
    search.rerank = [rerank = search.rerank, out](const std::string& query, const std::vector<std::string>& passages) {
        const std::vector<double> scores = rerank(query, passages);
        *out << nlohmann::json{{"query", query}, {"documents", passages}, {"scores", scores}}.dump() << '\n'
             << std::flush;
        return scores;
    };
    return search;
}

// The 1-based place of the document among the results; 0 when it is not among them.
std::size_t placeOf(const std::vector<SearchResult>& results, std::int64_t document) {
    for (std::size_t i = 0; i < results.size(); ++i)
        if (results[i].documentID == document) return i + 1;
    return 0;
}

struct Ranking {
    int atOne = 0, atFive = 0;
    double reciprocal = 0;
    void add(std::size_t place) {
        atOne += place == 1;
        atFive += place >= 1 && place <= 5;
        reciprocal += place ? 1.0 / static_cast<double>(place) : 0;
    }
};

std::map<std::int64_t, Row> readRows(ImportStore& store) {
    std::map<std::int64_t, Row> rows;
    store.database().withConnection([&](const SQLConnection& c) {
        for (const auto& r :
             c.query("SELECT d.id, d.status, coalesce(d.error, ''), coalesce(c.type, ''), coalesce(c.issuer, ''), "
                     "coalesce(c.date, ''), coalesce(c.currency, ''), c.total_cents, c.figures_checked, "
                     "EXISTS (SELECT 1 FROM pages p WHERE p.document_id = d.id AND p.note LIKE 'read incompletely%') "
                     "FROM documents d LEFT JOIN cards c ON c.document_id = d.id")) {
            Row row{r[1].textValue().value_or(""), r[2].textValue().value_or(""), r[3].textValue().value_or(""),
                    r[4].textValue().value_or(""), r[5].textValue().value_or(""), r[6].textValue().value_or("")};
            row.total = r[7].intValue();
            row.checked = r[8].intValue().has_value();
            row.cut = r[9].intValue().value_or(0) != 0;
            rows[r[0].intValue().value_or(0)] = row;
        }
    });
    return rows;
}

bool finished(const Row& row) { return row.status == "saved" || row.status == "failed"; }

// Which of the known values the card holds, as "kind issuer -date currency total checked".
std::string marks(const KnownDocument& d, const Row& row) {
    std::string line;
    const auto mark = [&](const char* name, bool right) { line += std::string(right ? " " : " -") + name; };
    mark("kind", row.type == d.kind);
    mark("issuer", sameIssuer(row.issuer, d.issuer));
    mark("date", row.date == d.date);
    if (!d.currency.empty()) mark("currency", row.currency == d.currency);
    if (d.totalCents) {
        mark("total", row.total == d.totalCents);
        mark("checked", row.checked);
    }
    return line;
}

} // namespace

int main(int argc, char** argv) {
    const auto folder = smallModelFolderOrSay();
    if (!folder) return 2;
    useCores(argc > 1 ? std::max(1, std::atoi(argv[1])) : 2);
    const std::optional<std::chrono::minutes> budget =
        argc > 2 ? std::optional(std::chrono::minutes(std::max(1, std::atoi(argv[2])))) : std::nullopt;
    const std::size_t taken = argc > 3 ? static_cast<std::size_t>(std::max(1, std::atoi(argv[3]))) : SIZE_MAX;
    // Read while it runs, also from a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    ::setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 0);
    HomeCurrency::setCachedCode(std::string("USD"));
    const std::vector<KnownDocument> known = bench::knownDocuments();

    // A query that shares a search word with its document measures words, not meaning.
    bool shared = false;
    for (const KnownDocument& d : known) {
        std::string page;
        for (const auto& line : d.lines) page += line + "\n";
        const auto words = LibrarySearch::terms(page);
        const std::set<std::string> pageWords(words.begin(), words.end());
        for (const std::string& word : LibrarySearch::terms(d.query))
            if (pageWords.contains(word)) {
                std::fprintf(stderr, "%s: the query \"%s\" shares \"%s\" with it\n", d.file.c_str(), d.query.c_str(),
                             word.c_str());
                shared = true;
            }
    }
    if (shared) return 1;

    testing::Folder work;
    fs::create_directories(work.path / "Files");
    auto store =
        std::make_shared<ImportStore>(std::make_shared<LibraryDatabase>(work.path / "library.db", DatabaseKey(32, 7)),
                                      work.path / "Files", SymmetricKey{});
    std::map<std::string, std::int64_t> idOf;
    // Queued a kind at a time in turn, so that a run cut short has read some of every kind.
    std::vector<const KnownDocument*> queue;
    std::map<std::string, int> seen;
    std::vector<std::pair<int, std::size_t>> turns;
    for (std::size_t i = 0; i < known.size(); ++i) turns.emplace_back(seen[known[i].kind]++, i);
    std::stable_sort(turns.begin(), turns.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [turn, i] : turns) queue.push_back(&known[i]);
    if (queue.size() > taken) queue.resize(taken);
    std::vector<KnownDocument> measured;
    for (const KnownDocument& d : known)
        if (std::find(queue.begin(), queue.end(), &d) != queue.end()) measured.push_back(d);
    for (const KnownDocument* document : queue) {
        const KnownDocument& d = *document;
        const fs::path file = work.path / d.file;
        bench::writeDocument(d, file);
        const auto [sha256, size] = ImportIntake::sha256(file);
        store->documents().addDocument(sha256, d.file, size, "queued", "bench", {});
        SealedFile::write(file, store->sealedFileURL(sha256), sha256, SymmetricKey{});
    }
    store->database().withConnection([&](const SQLConnection& c) {
        for (const auto& row : c.query("SELECT id, name FROM documents"))
            idOf[row[1].textValue().value_or("")] = row[0].intValue().value_or(0);
    });

    // The figure check's notices, by document.
    std::mutex lock;
    std::set<std::int64_t> dropped;
    const auto start = Clock::now();
    const auto previous = ReadingLog::setRecorder([&](int, const std::string& category, const std::string& line) {
        // What the model did at each stage, as it goes: a long run is read while it lasts.
        std::fprintf(stderr, "%.0f %s: %s\n", since(start), category.c_str(), line.c_str());
        static const std::regex notice(R"(document (\d+): \d+ unprinted amounts dropped)");
        std::smatch found;
        if (!std::regex_search(line, found, notice)) return;
        std::lock_guard guard(lock);
        dropped.insert(std::stoll(found[1]));
    });

    InferenceClient inference;
    PagesClient pages;
    auto session = testing::smallSession(inference, *folder);
    auto models = std::make_shared<LibraryModels>(session, inference, pages);
    Importer::Stages stages = LibraryStages::make(models);
    // People and descriptions are not measured here and would double the model's work.
    stages.people = {};
    stages.describe = {};
    stages.settings = [] { return SettingsPipeline{.markdown = false, .receiptProse = false}; };
    const double importLoad = loadAverageNow();
    const auto importStart = Clock::now();
    {
        Importer importer(store, stages);
        importer.start();
        std::set<std::int64_t> told;
        bool cut = false;
        const auto tell = [&] {
            const auto now = readRows(*store);
            for (const KnownDocument& d : measured) {
                const std::int64_t id = idOf[d.file];
                const auto row = now.find(id);
                if (row == now.end() || !finished(row->second) || !told.insert(id).second) continue;
                const Row& r = row->second;
                if (r.status == "saved")
                    std::printf("%4.0f s  %zu/%zu  %-28s %-15s %-24s %-10s %-4s %9s %s\n", since(importStart),
                                told.size(), measured.size(), d.file.c_str(), r.type.c_str(),
                                r.issuer.substr(0, 24).c_str(), r.date.c_str(), r.currency.c_str(),
                                r.total ? std::to_string(*r.total).c_str() : "-", marks(d, r).c_str());
                else
                    std::printf("%4.0f s  %zu/%zu  %-28s %s: %s\n", since(importStart), told.size(), measured.size(),
                                d.file.c_str(), r.status.c_str(), r.error.c_str());
            }
        };
        while (importer.isRunning()) {
            std::this_thread::sleep_for(std::chrono::seconds(5));
            tell();
            if (budget && !cut && Clock::now() - importStart > *budget) {
                std::printf("%.0f s: the import's %lld minutes are up; the documents under way go back to the queue\n",
                            since(importStart), static_cast<long long>(budget->count()));
                importer.cancel();
                cut = true;
            }
        }
        importer.waitUntilFinished();
        tell();
    }
    const double importSeconds = since(importStart);

    std::map<std::int64_t, Row> rows = readRows(*store);

    std::printf("%zu documents (%zd pictures without a text layer), imported in %.0f s on the small set "
                "(load %.1f at the start, %.1f at the end)\n",
                measured.size(),
                std::count_if(measured.begin(), measured.end(), [](const auto& d) { return d.picture; }), importSeconds,
                importLoad, loadAverageNow());
    std::map<std::string, Tally> byKind;
    int checked = 0, kept = 0, keptRight = 0, withMoney = 0;
    for (const KnownDocument& d : measured) {
        const std::int64_t id = idOf[d.file];
        const Row& row = rows[id];
        Tally& t = byKind[d.kind];
        ++t.documents;
        if (row.status != "saved") {
            std::printf("  %s: %s %s\n", d.file.c_str(), row.status.c_str(), row.error.c_str());
            continue;
        }
        ++t.saved;
        t.cut += row.cut;
        t.kind += row.type == d.kind;
        t.issuer += sameIssuer(row.issuer, d.issuer);
        t.date += row.date == d.date;
        t.currency += !d.currency.empty() && row.currency == d.currency;
        if (d.totalCents) {
            ++t.totals;
            t.total += row.total == d.totalCents;
            ++withMoney;
            if (row.checked) {
                ++checked;
                if (!dropped.contains(id)) {
                    ++kept;
                    keptRight += row.total == d.totalCents;
                }
            }
        }
        std::printf("  %-28s %-15s %-34s %-10s %-4s %10s\n", d.file.c_str(), row.type.c_str(),
                    row.issuer.substr(0, 34).c_str(), row.date.c_str(), row.currency.c_str(),
                    row.total ? std::to_string(*row.total).c_str() : "-");
    }
    std::printf("\nfields read right, by kind (saved of documents, of them read incompletely; kind, issuer, date, "
                "currency, total)\n");
    for (const auto& [kind, t] : byKind) {
        const bool hasCurrency = kind != "letter";
        std::printf("  %-15s saved %d/%d  cut %d  kind %d  issuer %d  date %d  currency %s  total %s\n", kind.c_str(),
                    t.saved, t.documents, t.cut, t.kind, t.issuer, t.date,
                    hasCurrency ? std::to_string(t.currency).c_str() : "n/a",
                    t.totals ? (std::to_string(t.total) + "/" + std::to_string(t.totals)).c_str() : "n/a");
    }
    std::printf("\nfigure checks: computed on %d of %d saved cards with a known total; %d kept every figure, "
                "%d of those with the right total\n",
                checked, withMoney, kept, keptRight);

    // Search by meaning, with the reranker and without it.
    const LibrarySearch withReranker =
        withRerankingWritten(LibrarySearch::library(store, models), std::getenv("QOR_RERANK_DUMP"));
    LibrarySearch withoutReranker = withReranker;
    withoutReranker.rerank = {};
    Ranking reranked, plain;
    const double searchLoad = loadAverageNow();
    const auto searchStart = Clock::now();
    // A document that was not saved has no passages to find: its query is left out.
    int queries = 0;
    for (const KnownDocument& d : measured) {
        const std::int64_t id = idOf[d.file];
        if (rows[id].status != "saved") continue;
        ++queries;
        const std::size_t before = placeOf(withoutReranker.search(d.query, std::nullopt, std::nullopt, 10), id);
        const std::size_t after = placeOf(withReranker.search(d.query, std::nullopt, std::nullopt, 10), id);
        plain.add(before);
        reranked.add(after);
        std::printf("  %-28s \"%s\": place %zu without the reranker, %zu with it\n", d.file.c_str(), d.query.c_str(),
                    before, after);
    }
    const auto n = static_cast<double>(std::max(queries, 1));
    std::printf("\nsearch by meaning, %d queries sharing no word with their saved document, of %zu "
                "(load %.1f, %.0f s):\n",
                queries, measured.size(), searchLoad, since(searchStart));
    std::printf("  %-20s recall@1 %5.2f  recall@5 %5.2f  MRR %5.3f\n", "without reranker", plain.atOne / n,
                plain.atFive / n, plain.reciprocal / n);
    std::printf("  %-20s recall@1 %5.2f  recall@5 %5.2f  MRR %5.3f\n", "with reranker", reranked.atOne / n,
                reranked.atFive / n, reranked.reciprocal / n);

    // Questions answered with citations.
    const Asker asker = Asker::library(store, models);
    int asked = 0, citedRight = 0, firstRight = 0, uncited = 0;
    const double askLoad = loadAverageNow();
    const auto askStart = Clock::now();
    for (const KnownDocument& d : measured) {
        const std::int64_t id = idOf[d.file];
        if (d.question.empty() || rows[id].status != "saved") continue;
        ++asked;
        try {
            const Answer answer = asker.ask(d.question, {}, "2025-01-31", [](const std::string&) {});
            const bool any = std::any_of(answer.citations.begin(), answer.citations.end(),
                                         [&](const Citation& c) { return c.documentID == id; });
            citedRight += any;
            firstRight += !answer.citations.empty() && answer.citations.front().documentID == id;
            uncited += answer.citations.empty();
            std::string answerText = answer.answer.substr(0, 100);
            std::replace(answerText.begin(), answerText.end(), '\n', ' ');
            std::printf("  %-28s %s, %zu citations: %s\n", d.file.c_str(), any ? "cites it" : "does not cite it",
                        answer.citations.size(), answerText.c_str());
        } catch (const std::exception& error) {
            std::printf("  %-28s failed: %s\n", d.file.c_str(), error.what());
        }
    }
    std::printf("\ncited answers: %d of %d cite the right document (%d first), %d cite nothing (load %.1f, %.0f s)\n",
                citedRight, asked, firstRight, uncited, askLoad, since(askStart));
    ReadingLog::setRecorder(previous);
    inference.quit();
    pages.quit();
    store->close();
    return 0;
}
