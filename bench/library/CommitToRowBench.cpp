// The delay from a document's commit to its row showing in the library window, with 100,000
// documents in the library (or as many as the first argument says), each with a card, pages and
// chunks of text in the full-text index with their vectors and a vector of its pages, as a person's
// library has: a thread finishes the document as the importer does (its index written by saveIndex,
// its pages' vector, then finishDocument), and the clock stops once the
// list shows the row as saved and has repainted. With two or four import workers the others save a
// page of their own documents just before the commit, as they do while one finishes. Nothing polls;
// the row comes with the store's change feed. The commits go in turns without a search, with a
// search that matches a few documents by their text ("harbour", which the committed document's text
// holds too), with one that most documents' text matches ("electricity"), and with one that every
// row matches by its name ("pdf"), each search typed before its commit's document is added. The
// committed card has no day, so its row goes from the waiting rows at the top to the end of the list.
// Last, a few commits with two workers go just after a search is typed, while its matches are
// read: the time from the typed search to its matches shown, the other worker's page and the
// commit show whether they wait for that read. Beside each such turn, in the same run, the two
// reads it is measured against: the whole list read alone, and the search's full-text match alone
// through SQLite on the same file. QOR_BENCH_TYPED_ONLY runs only those. Offscreen platform.

#include "bench/BenchEvents.h"
#include "bench/BenchMedian.h"
#include "bench/library/PaperworkText.h"
#include "appcore/AppTasks.h"
#include "library/ImportQueueModel.h"
#include "library/LibraryRows.h"
#include "librarywindow/LibraryWindow.h"

#include <custody/Custody.h>
#include <store/ImportStore.h>
#include <store/documents/DocumentStore.h>
#include <store/chunks/ChunkStore.h>
#include <store/documents/LibraryRowStore.h>
#include <store/documents/RowSearch.h>
#include <database/LibraryDatabase.h>
#include <base/Chunker.h>
#include <base/SearchTerms.h>
#include <cards/DocumentCard.h>

#include <QApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <QTreeView>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace qor;
using Clock = std::chrono::steady_clock;

int documentCount = 100000;
constexpr int runs = 20;
constexpr int typedRuns = 8;

class RepaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return QObject::eventFilter(watched, event);
    }
};

std::string digestOf(int n) {
    char text[65];
    std::snprintf(text, sizeof text, "%064x", n);
    return text;
}

// A vector of the small sentence encoder's width, drawn from the seed.
std::vector<float> vectorOf(unsigned seed) {
    std::vector<float> vector(384);
    for (float& value : vector) {
        seed = seed * 1103515245u + 12345u;
        value = static_cast<float>((seed >> 16) % 2001) / 1000.0f - 1.0f;
    }
    return vector;
}

// Each document's chunks are words of paperwork; "harbour" is in one document of two hundred.
std::string chunkText(int n, int part) {
    std::string text = bench::paperworkText(static_cast<unsigned>(n * 31 + part * 7 + 1), 60, 12);
    if (part == 0 && n % 200 == 0) text += "Harbour dues for the quarter.";
    return text;
}

// The library's documents, all saved with a card, two pages of text and a chunk of each, in one
// transaction. Their cards name issuers and titles that none of the searches' words are in.
void fillLibrary(ImportStore& store) {
    static const std::array<const char*, 4> issuers{"Northern Power Co", "City Water Works", "Telecom Plus",
                                                    "County Council"};
    store.database().withConnection([](const SQLConnection& c) {
        c.execute("BEGIN IMMEDIATE");
        c.execute("INSERT INTO chunk_embedding (id, version) VALUES (1, ?1)", {chunkEmbeddingVersion});
        for (int n = 0; n < documentCount; ++n) {
            auto outcome = DocumentStore::documentAddition(c, digestOf(n), "Document " + std::to_string(n) + ".pdf",
                                                           123456, "queued", "bench", {});
            appendCustodyEvents(outcome.events, c);
            const auto id = static_cast<std::int64_t>(n + 1);
            char day[11];
            std::snprintf(day, sizeof day, "20%02d-%02d-%02d", 18 + n % 8, 1 + n % 12, 1 + n % 28);
            c.execute("INSERT INTO cards (document_id, type, date, total_cents, issuer, title, summary, key_numbers, "
                      "seconds)\nVALUES (?1, 'invoice', ?2, ?3, ?4, ?5, '', '[]', 1)",
                      {id, std::string(day), static_cast<std::int64_t>(1000 + n % 90000),
                       std::string(issuers[static_cast<std::size_t>(n) % issuers.size()]),
                       "Statement " + std::to_string(n)});
            for (int part = 0; part < 2; ++part) {
                c.execute("INSERT INTO pages (document_id, page, text, seconds) VALUES (?1, ?2, ?3, 1)",
                          {id, static_cast<std::int64_t>(part), chunkText(n, part)});
                c.execute("INSERT INTO chunks (document_id, ord, kind, parent, section, context, text, vector)\n"
                          "VALUES (?1, ?2, 'text', 0, '', '', ?3, ?4)",
                          {id, static_cast<std::int64_t>(part), chunkText(n, part),
                           vectorData(vectorOf(static_cast<unsigned>(n * 4 + part)))});
            }
            c.execute("INSERT INTO document_vectors (document_id, vector) VALUES (?1, ?2)",
                      {id, vectorData(vectorOf(static_cast<unsigned>(n * 4 + 3)))});
        }
        c.execute("UPDATE documents SET status = 'saved'");
        c.execute("COMMIT");
    });
}

bool showsSaved(const LibraryRows& rows, std::int64_t id) {
    const int index = rows.indexOf(id);
    return index >= 0 && rows.row(index)->status == ImportStatus::saved;
}

// The load averages over 1, 5 and 15 minutes.
std::string loadAverage() {
    double one = 0, five = 0, fifteen = 0;
    std::FILE* file = std::fopen("/proc/loadavg", "r");
    const bool read = file && std::fscanf(file, "%lf %lf %lf", &one, &five, &fifteen) == 3;
    if (file) std::fclose(file);
    if (!read) return "unknown";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", one, five, fifteen);
    return text;
}

struct Case {
    const char* name;
    const char* query;
    int workers;
    std::vector<double> delays;
    std::vector<double> commits; // the commit alone, on the importer's thread
    std::vector<double> after;   // from the commit's end to the row shown
    std::vector<double> saving;  // the other workers' pages and the commit, on the importer's thread
    std::vector<double> pages;   // the other workers' pages alone
};

// The search's full-text match with the ranks of the chunks it matched, the least any search of
// the words asks of SQLite; their documents, and every row's fields, are the list's own work.
std::size_t fullTextMatches(ImportStore& store, const std::string& query) {
    std::string joined;
    for (const std::string& phrase : RowSearch::phrases(searchTerms(query)))
        joined += (joined.empty() ? "" : " OR ") + phrase;
    return store.database().withConnection([&](const SQLConnection& c) {
        std::size_t matched = 0;
        c.each("SELECT rowid, bm25(chunks_fts, 2.0, 1.0) FROM chunks_fts WHERE chunks_fts MATCH ?1", {joined},
               [&](const SQLStep&) { ++matched; });
        return matched;
    });
}

double since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double worst(const std::vector<double>& values) { return *std::max_element(values.begin(), values.end()); }

} // namespace

int main(int argc, char** argv) {
    if (argc > 1) documentCount = std::max(1, std::atoi(argv[1]));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    std::filesystem::create_directories(folder / "Files");
    SymmetricKey filesKey{};
    filesKey.fill(7);
    auto store = std::make_shared<ImportStore>(
        std::make_shared<LibraryDatabase>(folder / "library.db", DatabaseKey(32, 9)), folder / "Files", filesKey);
    fillLibrary(*store);
    AppTasks::shared().openLibrary(store);

    std::vector<Case> cases;
    for (int workers : {1, 2, 4})
        for (const auto& [name, query] :
             {std::pair{"without a search", ""}, std::pair{"with a search a few documents' text matches", "harbour"},
              std::pair{"with a search most documents' text matches", "electricity"},
              std::pair{"with a search every row's name matches", "pdf"}})
            cases.push_back({name, query, workers, {}, {}, {}, {}, {}});
    Case typedCase{"with a search typed as the document commits", "", 2, {}, {}, {}, {}, {}};
    // Each typed search's query, the time to its matches shown, and the references of its turn.
    struct Typed {
        std::string query;
        double shown;
        double wholeRead;
        double fullText;
    };
    std::vector<Typed> typed;
    const std::string loadBefore = loadAverage();
    {
        LibraryWindow window(store, nullptr);
        ImportQueueModel& model = *window.model();
        LibraryRows rows(&model);
        QTreeView view;
        view.setModel(&rows);
        view.setUniformRowHeights(true);
        view.resize(1000, 700);
        view.show();
        RepaintWatch paint;
        view.viewport()->installEventFilter(&paint);
        runEventsUntil([&] { return !model.busy() && rows.rowCount() == documentCount && paint.painted; });

        // The documents the other workers are reading, one page saved after another.
        std::vector<std::int64_t> others;
        for (int worker = 0; worker < 3; ++worker) {
            const std::string name = "Being read " + std::to_string(worker) + ".pdf";
            store->documents().addDocument(digestOf(2 * documentCount + worker), name, 2048, "queued", "bench", {});
            others.push_back(*store->database().withConnection([&](const SQLConnection& c) {
                return c.query("SELECT id FROM documents WHERE name = ?1", {name})[0][0].intValue();
            }));
            store->documents().setPageCount(500, others.back());
        }
        std::int64_t pageSaved = 0;
        // Read and waiting to be saved, as the importer leaves a document before its last step.
        // Its name matches the text searches too, so that its queued row is listed before it is read.
        const auto arrive = [&](int turn) {
            const std::string name = "Arrived harbour and electricity dues " + std::to_string(turn) + ".pdf";
            store->documents().addDocument(digestOf(documentCount + turn), name, 2048, "queued", "bench", {});
            const std::int64_t id = *store->database().withConnection([&](const SQLConnection& c) {
                return c.query("SELECT id FROM documents WHERE name = ?1", {name})[0][0].intValue();
            });
            store->documents().setPageCount(1, id);
            store->documents().savePage(id, 0, "Harbour Authority", std::nullopt, std::nullopt, "text", std::nullopt, 0,
                                        std::nullopt);
            runEventsUntil([&] { return !model.busy() && rows.indexOf(id) >= 0; });
            return id;
        };
        // The document's index and its end, as the importer commits them, on a thread of their own;
        // the clock runs until its row shows as saved and the list has repainted.
        const auto commit = [&](int turn, std::int64_t id, int workers, Case& into) {
            DocumentCard card;
            card.type = DocumentKind::invoice;
            card.issuer = "Harbour Authority";
            card.title = "Harbour dues";
            card.totalCents = 12000 + turn;
            const std::vector<Chunk> chunks = Chunker::chunks(chunkText(turn, 0) + "\n\nHarbour dues.", card.title);
            Clock::time_point saving, committing, committed;
            std::thread importer([&] {
                saving = Clock::now();
                // The other workers' pages land just before this document's commit.
                for (int worker = 0; worker + 1 < workers; ++worker)
                    store->documents().savePage(others[static_cast<std::size_t>(worker)], pageSaved++ % 500,
                                                chunkText(turn, worker), std::nullopt, std::nullopt, "text",
                                                std::nullopt, 0, std::nullopt);
                committing = Clock::now();
                std::vector<std::vector<float>> vectors;
                for (std::size_t i = 0; i < chunks.size(); ++i) vectors.push_back(vectorOf(static_cast<unsigned>(i)));
                store->chunks().saveIndex(card, chunks, vectors, std::nullopt, id, 1.0);
                store->chunks().setDocumentVector(vectorOf(static_cast<unsigned>(turn)), id);
                store->documents().finishDocument(id);
                committed = Clock::now();
            });
            paint.painted = false;
            runEventsUntil([&] { return showsSaved(rows, id) && paint.painted; });
            const auto shown = Clock::now();
            importer.join();
            into.delays.push_back(std::chrono::duration<double, std::milli>(shown - committing).count());
            into.commits.push_back(std::chrono::duration<double, std::milli>(committed - committing).count());
            into.after.push_back(std::chrono::duration<double, std::milli>(shown - committed).count());
            into.saving.push_back(std::chrono::duration<double, std::milli>(committed - saving).count());
            into.pages.push_back(std::chrono::duration<double, std::milli>(committing - saving).count());
            if (std::getenv("QOR_BENCH_EACH"))
                std::fprintf(stderr, "turn %d, %d workers, %s: %.1f ms, commit %.1f ms\n", turn, workers, into.name,
                             into.delays.back(), into.commits.back());
        };
        int turn = 0;
        // QOR_BENCH_TYPED_ONLY leaves out every case but the last.
        const int caseTurns = std::getenv("QOR_BENCH_TYPED_ONLY") ? 0 : runs * static_cast<int>(cases.size());
        for (; turn < caseTurns; ++turn) {
            Case& now = cases[static_cast<std::size_t>(turn) % cases.size()];
            const QString query = QString::fromUtf8(now.query);
            if (model.query() != query) {
                model.setQuery(query);
                runEventsUntil([&] { return !model.busy() && !model.searchingByMeaning(); });
            }
            const std::int64_t id = arrive(turn);
            commit(turn, id, now.workers, now);
        }
        // A search typed as a document commits: its matches are read meanwhile, and the importer's
        // commit goes on beside that read. The search goes in 20 ms before the commit, so that its
        // read has begun. Its matches count as shown once the list holds as many rows as the store's
        // own search of the whole library finds, the committed document among them by its name.
        for (int run = 0; run < typedRuns; ++run, ++turn) {
            const std::int64_t id = arrive(turn);
            const std::string query = run % 2 ? "harbour" : "electricity";
            auto start = Clock::now();
            const LibraryRowList whole(store->rows().libraryRows());
            const double wholeRead = since(start);
            start = Clock::now();
            if (fullTextMatches(*store, query) == 0 || whole.size() < static_cast<std::size_t>(documentCount)) return 1;
            const double fullText = since(start);
            const std::size_t expected = store->rows().libraryRows(query).size();
            std::optional<double> shownAfter;
            const auto typedAt = Clock::now();
            const QMetaObject::Connection watch = QObject::connect(&model, &ImportQueueModel::rowsChanged, [&] {
                if (!shownAfter && model.rows().size() == expected) shownAfter = since(typedAt);
            });
            model.setQuery(QString::fromStdString(query));
            runEventsUntil([&] { return Clock::now() - typedAt >= std::chrono::milliseconds(20); });
            commit(turn, id, 2, typedCase);
            runEventsUntil([&] { return shownAfter && !model.busy() && !model.searchingByMeaning(); });
            QObject::disconnect(watch);
            typed.push_back({query, *shownAfter, wholeRead, fullText});
            if (std::getenv("QOR_BENCH_EACH"))
                std::fprintf(stderr,
                             "typed \"%s\": matches shown after %.1f ms; whole list %.1f ms, full text %.1f ms\n",
                             query.c_str(), *shownAfter, wholeRead, fullText);
        }
    }
    // The reference: the whole-list read that each commit's refresh did before, the same store and size.
    std::vector<double> reloads;
    for (int run = 0; run < 9; ++run) {
        const auto start = Clock::now();
        const LibraryRowList list(store->rows().libraryRows());
        reloads.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (list.size() < static_cast<std::size_t>(documentCount)) return 1;
    }
    std::printf("documents: %d, runs: %d of each case, in turns; load average %s before, %s after\n", documentCount,
                runs, loadBefore.c_str(), loadAverage().c_str());
    for (const Case& c : cases) {
        if (c.delays.empty()) continue;
        const Case& plain =
            *std::find_if(cases.begin(), cases.end(), [&](const Case& other) { return other.workers == c.workers; });
        const std::string title = *c.query ? std::string(c.name) + ", \"" + c.query + "\"" : c.name;
        std::printf("%d import worker%s, %s:\n", c.workers, c.workers == 1 ? "" : "s", title.c_str());
        std::printf("  commit to the saved row shown and repainted: %.1f ms (median; best %.1f ms, worst %.1f ms)",
                    median(c.delays), *std::min_element(c.delays.begin(), c.delays.end()), worst(c.delays));
        if (&c != &plain)
            std::printf("; %.2fx the median, %.2fx the worst without a search", median(c.delays) / median(plain.delays),
                        worst(c.delays) / worst(plain.delays));
        std::printf("\n  the commit alone: %.1f ms (median; worst %.1f ms)\n", median(c.commits), worst(c.commits));
        std::printf("  from the commit's end to the row shown: %.1f ms (median; worst %.1f ms)\n", median(c.after),
                    worst(c.after));
    }
    std::printf("2 import workers, %s (%d runs, its matches read meanwhile):\n", typedCase.name, typedRuns);
    std::printf("  the commit alone: %.1f ms (median; worst %.1f ms)\n", median(typedCase.commits),
                worst(typedCase.commits));
    std::printf("  the other worker's page: %.1f ms (median; worst %.1f ms)\n", median(typedCase.pages),
                worst(typedCase.pages));
    std::printf("  the other worker's page and the commit: %.1f ms (median; worst %.1f ms)\n", median(typedCase.saving),
                worst(typedCase.saving));
    std::printf("  commit to the saved row shown and repainted: %.1f ms (median; worst %.1f ms)\n",
                median(typedCase.delays), worst(typedCase.delays));
    for (const char* query : {"electricity", "harbour"}) {
        std::vector<double> shown, wholeReads, fullTexts;
        for (const Typed& t : typed)
            if (t.query == query) {
                shown.push_back(t.shown);
                wholeReads.push_back(t.wholeRead);
                fullTexts.push_back(t.fullText);
            }
        std::printf("  \"%s\" typed to its matches shown: %.1f ms (median; worst %.1f ms); in the same turns the whole "
                    "list read alone %.1f ms, the full-text match alone %.1f ms: %.2fx the whole list, %.2fx the "
                    "full-text match\n",
                    query, median(shown), worst(shown), median(wholeReads), median(fullTexts),
                    median(shown) / median(wholeReads), median(shown) / median(fullTexts));
    }
    std::printf("reference, the whole list read again: %.1f ms (median; worst %.1f ms)\n", median(reloads),
                *std::max_element(reloads.begin(), reloads.end()));
    AppTasks::shared().closeLibrary();
    runEventsUntil([] { return !AppTasks::shared().hasLibrary(); });
    return 0;
}
