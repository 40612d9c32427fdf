// Quality on the small real models of scripts/models: the known documents imported through the
// real pipeline (the page service, the inference service, the card, its checks, prose, chunks and
// vectors) into a real encrypted library, then searched and asked as the application searches and
// asks. Prints, per kind, per source (text layer, scan, photo) and per language: the card fields
// read right, the figure checks and the seconds a document took; search at 1 and 5 and MRR for
// queries that share no word with their document and for queries by its own words, by the
// library's search without and with each reranker, beside its vector side alone, its full-text
// side alone and a bare search of the printed text cut into chunks and embedded by the same
// embedder, and the same bare search of the text the library keeps of its pages (the two part
// what the reader lost from what the search loses); and the answers that are right, that cite the
// right document, cite nothing or cite only others.
//
// Run by hand, with QOR_SMALL_MODEL_FILES naming the folder `scripts/models --candidates` prints:
//   bench_quality [cores] [minutes] [documents]
// on two cores by default, as on the smallest machine. Each document is printed as it is read, so
// a run cut short still tells. With minutes, the import stops after that long and the rest is
// measured over the documents saved by then. With documents, only the first that many of the
// queue are imported, a kind at a time in turn. The models are the small set's unless named (the
// packs of the model catalog, lists parted by commas):
//   QOR_QUALITY_READER      the page reader, which also writes the answers
//   QOR_QUALITY_EMBEDDERS   the embedders, each searched with in turn
//   QOR_QUALITY_RERANKERS   the rerankers, each tried with each embedder; "none" for none
//   QOR_QUALITY_ANSWERS     the embedder and reranker the answers search with, as "embedder+reranker"
//                           or "embedder"; "none" asks no question. The first of each by default.
//   QOR_QUALITY_LIBRARY     a folder that keeps the imported library: a later run on the same
//                           reader measures it again without reading the documents once more
//   QOR_QUALITY_DOCUMENTS   the file names of the documents to measure, parted by commas, so that
//                           two readers are set side by side on the documents both have read; a
//                           new library reads them in the order named
//   QOR_QUALITY_PROMPTS     a file that gets each answer's prompt and the model's reply
//   QOR_QUALITY_PAGES       a file that gets the text the library keeps of each document's pages
//   QOR_QUALITY_LINES       when set, where each search puts questions the library holds nothing on
//                           beside those it holds: where the line of the far similarity can sit
//   QOR_RERANK_DUMP         a file that gets each rerank request with its scores, a JSON object a
//                           line, for scripts/rerank_check.py to score again with the original
//   QOR_EMBED_DUMP          a file that gets the bare search's texts with their vectors, a line an
//                           embedder, for scripts/embed_check.py to embed again with the original
//   QOR_QUALITY_ORDERS      a file that gets, for each query by meaning, the first documents by the
//                           vector side with the chunk that put each there, and by the bare search of
//                           the stored pages, so that what stands above a document can be read
//   QOR_CHUNK_DUMP          a file that gets each saved document's chunks as the library stores them,
//                           its printed and stored text and its queries, a JSON object a line, so that
//                           what the embedder is given of a document can be looked at beside the rest
#include "bench/BenchSmallModels.h"
#include "bench/reading/KnownDocuments.h"

#include <answers/Asker.h>
#include <base/HomeCurrency.h>
#include <base/SearchTerms.h>
#include <cards/FigureCheck.h>
#include <cards/FigureCheckText.h>
#include <intake/ImportIntake.h>
#include <pipeline/Importer.h>
#include <pipeline/LibraryStages.h>
#include <reading/LibraryModels.h>
#include <reading/ReadingLog.h>
#include <search/LibrarySearch.h>
#include <search/VectorIndex.h>
#include <database/SealedFile.h>
#include <store/ImportStore.h>
#include <store/cards/FigureRecheckStore.h>
#include <store/documents/DocumentStore.h>
#include <testing/ReadingTestSupport.h>

#include <QorPages/PagesClient.h>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <sched.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

namespace {

using namespace qor;
using bench::KnownDocument;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Keeps this process and the services it starts to the first `cores` of the cores it may use. The
// services' threads wait at their barriers as the application's launcher has them wait: asleep at
// once, each thread more of a decode costs a wake-up at every barrier, and the service's thread
// count, chosen by what its steps take, stays at one or two of the cores.
void useCores(int cores) {
    cpu_set_t allowed, kept;
    CPU_ZERO(&kept);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) CPU_SET(cpu, &kept), ++taken;
    for (const auto& task : fs::directory_iterator("/proc/self/task"))
        ::sched_setaffinity(std::stoi(task.path().filename().string()), sizeof kept, &kept);
}

std::vector<std::string> listOf(const char* text) {
    std::vector<std::string> items;
    std::stringstream in(text ? text : "");
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty()) items.push_back(item);
    return items;
}

std::string textOf(const KnownDocument& d) {
    std::string text;
    for (const auto& page : d.pages)
        for (const std::string& line : page) {
            std::string printed = line.rfind("# ", 0) == 0 ? line.substr(2) : line;
            std::replace(printed.begin(), printed.end(), '\t', ' ');
            text += printed + "\n";
        }
    return text;
}

// Whether a query shares a search word with a text, as the library's full-text index matches
// words: the same tokenizer, with its stemming and its folding of accents.
class SharedWords {
public:
    SharedWords() {
        sqlite3_open(":memory:", &db_);
        sqlite3_exec(db_, "CREATE VIRTUAL TABLE page USING fts5(text, tokenize = 'porter unicode61')", nullptr, nullptr,
                     nullptr);
    }
    ~SharedWords() { sqlite3_close(db_); }
    SharedWords(const SharedWords&) = delete;
    SharedWords& operator=(const SharedWords&) = delete;

    // The query's words that the text holds.
    std::vector<std::string> of(const std::string& text, const std::string& query) {
        sqlite3_exec(db_, "DELETE FROM page", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db_, "INSERT INTO page (text) VALUES (?1)", -1, &insert, nullptr);
        sqlite3_bind_text(insert, 1, text.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_finalize(insert);
        std::vector<std::string> shared;
        for (const std::string& word : searchTerms(query)) {
            sqlite3_stmt* match = nullptr;
            sqlite3_prepare_v2(db_, "SELECT count(*) FROM page WHERE page MATCH ?1", -1, &match, nullptr);
            const std::string phrase = ftsQuery({word});
            sqlite3_bind_text(match, 1, phrase.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(match) == SQLITE_ROW && sqlite3_column_int(match, 0) > 0) shared.push_back(word);
            sqlite3_finalize(match);
        }
        return shared;
    }

private:
    sqlite3* db_ = nullptr;
};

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
    std::string status, error, type, issuer, date, dueDate, currency;
    std::optional<std::int64_t> total;
    bool checked = false;
    bool leftOut = false;             // the figure check left out an amount of the card
    std::vector<std::string> entries; // all that the checks left out
    bool cut = false;                 // saved, with a page noted as read incompletely
};

std::map<std::int64_t, Row> readRows(ImportStore& store) {
    std::map<std::int64_t, Row> rows;
    store.database().withConnection([&](const SQLConnection& c) {
        for (const auto& r :
             c.query("SELECT d.id, d.status, coalesce(d.error, ''), coalesce(c.type, ''), coalesce(c.issuer, ''), "
                     "coalesce(c.date, ''), coalesce(c.due_date, ''), coalesce(c.currency, ''), c.total_cents, "
                     "c.figures_checked, EXISTS (SELECT 1 FROM pages p WHERE p.document_id = d.id AND p.note LIKE "
                     "'read incompletely%'), c.figures_left_out FROM documents d LEFT JOIN cards c ON "
                     "c.document_id = d.id")) {
            Row row{r[1].textValue().value_or(""), r[2].textValue().value_or(""), r[3].textValue().value_or(""),
                    r[4].textValue().value_or(""), r[5].textValue().value_or(""), r[6].textValue().value_or(""),
                    r[7].textValue().value_or("")};
            row.total = r[8].intValue();
            row.checked = r[9].intValue().has_value();
            row.leftOut = r[9].intValue() == 2;
            row.cut = r[10].intValue().value_or(0) != 0;
            row.entries = FigureRecheckStore::leftOutEntries(r[11].textValue());
            rows[r[0].intValue().value_or(0)] = row;
        }
    });
    return rows;
}

bool finished(const Row& row) { return row.status == "saved" || row.status == "failed"; }

// What one document came to, in every measure.
struct Outcome {
    const KnownDocument* document = nullptr;
    std::int64_t id = 0;
    Row row;
    double seconds = 0;                                    // from queued to saved, as the importer logs it
    std::map<std::string, std::size_t> byMeaning, byWords; // the place found, by search; 0 for none
    bool asked = false, right = false, citedRight = false, citedNothing = false, citedWrongly = false;

    bool saved() const { return row.status == "saved"; }
};

// The groups each table is cut into: every document, then by kind, by source and by language.
std::vector<std::pair<std::string, std::function<bool(const Outcome&)>>> groups(const std::vector<Outcome>& all) {
    std::vector<std::pair<std::string, std::function<bool(const Outcome&)>>> cut{
        {"all", [](const Outcome&) { return true; }}};
    std::set<std::string> kinds, languages;
    for (const Outcome& o : all) kinds.insert(o.document->kind), languages.insert(o.document->language);
    for (const std::string& kind : kinds)
        cut.emplace_back(kind, [kind](const Outcome& o) { return o.document->kind == kind; });
    for (auto source : {KnownDocument::Source::text, KnownDocument::Source::scan, KnownDocument::Source::photo})
        cut.emplace_back(bench::sourceName(source),
                         [source](const Outcome& o) { return o.document->source == source; });
    for (const std::string& language : languages)
        cut.emplace_back(language, [language](const Outcome& o) { return o.document->language == language; });
    return cut;
}

std::string share(int count, int of) {
    return of ? std::to_string(count) + "/" + std::to_string(of) : std::string("-");
}

// A page prints the document's currency where a line holds its code or its sign. Where none does,
// a card that shows none is right too: the reading takes a currency only where the pages show it,
// by a mark or by the places they print.
bool printsCurrency(const KnownDocument& d) {
    static const std::map<std::string, std::vector<std::string>> marks{
        {"EUR", {"EUR", "€"}}, {"GBP", {"GBP", "£"}}, {"USD", {"USD", "$"}}, {"CHF", {"CHF", "Fr."}}};
    const auto found = marks.find(d.currency);
    const std::vector<std::string> signs = found == marks.end() ? std::vector<std::string>{d.currency} : found->second;
    for (const KnownDocument::Lines& page : d.pages)
        for (const std::string& line : page)
            for (const std::string& sign : signs)
                if (line.find(sign) != std::string::npos) return true;
    return false;
}

void printReading(const std::vector<Outcome>& all) {
    std::printf("\ncards read right (of saved cards; due and total of those that print one, currency of those with an "
                "amount, or none where no page prints one), figure checks "
                "(computed, of them no amount left out, of those with the right total), seconds per document\n");
    std::printf("  %-16s %6s %5s %6s %6s %6s %6s %6s %6s %6s %8s %6s %7s\n", "", "saved", "cut", "kind", "issuer",
                "date", "due", "curr", "total", "check", "kept", "right", "s/doc");
    for (const auto& [name, in] : groups(all)) {
        int documents = 0, saved = 0, cut = 0, kind = 0, issuer = 0, date = 0, due = 0, dues = 0, currency = 0,
            currencies = 0, total = 0, totals = 0, checked = 0, kept = 0, keptRight = 0;
        double seconds = 0;
        for (const Outcome& o : all) {
            if (!in(o)) continue;
            const KnownDocument& d = *o.document;
            ++documents;
            if (!o.saved()) continue;
            ++saved;
            seconds += o.seconds;
            cut += o.row.cut;
            kind += o.row.type == d.kind;
            issuer += sameIssuer(o.row.issuer, d.issuer);
            date += o.row.date == d.date;
            if (!d.dueDate.empty()) ++dues, due += o.row.dueDate == d.dueDate;
            if (!d.currency.empty())
                ++currencies,
                    currency += o.row.currency == d.currency || (!printsCurrency(d) && o.row.currency.empty());
            if (d.totalCents) {
                ++totals;
                total += o.row.total == d.totalCents;
                if (o.row.checked) {
                    ++checked;
                    if (!o.row.leftOut) ++kept, keptRight += o.row.total == d.totalCents;
                }
            }
        }
        std::printf("  %-16s %6s %5d %6d %6d %6d %6s %6s %6s %6s %8s %6d %7.0f\n", name.c_str(),
                    share(saved, documents).c_str(), cut, kind, issuer, date, share(due, dues).c_str(),
                    share(currency, currencies).c_str(), share(total, totals).c_str(), share(checked, totals).c_str(),
                    std::to_string(kept).c_str(), keptRight, saved ? seconds / saved : 0.0);
    }
}

struct Ranking {
    int queries = 0, atOne = 0, atFive = 0;
    double reciprocal = 0;
    void add(std::size_t place) {
        ++queries;
        atOne += place == 1;
        atFive += place >= 1 && place <= 5;
        reciprocal += place ? 1.0 / static_cast<double>(place) : 0;
    }
    std::string text() const {
        if (!queries) return "-";
        char line[64];
        std::snprintf(line, sizeof line, "%.2f %.2f %.3f", atOne / double(queries), atFive / double(queries),
                      reciprocal / queries);
        return line;
    }
};

// The pages' text as the library keeps it, by document.
std::map<std::int64_t, std::string> storedTexts(ImportStore& store) {
    std::map<std::int64_t, std::string> texts;
    store.database().withConnection([&](const SQLConnection& c) {
        for (const auto& row : c.query("SELECT document_id, text FROM pages ORDER BY document_id, page"))
            texts[row[0].intValue().value_or(0)] += row[1].textValue().value_or("") + "\n";
    });
    return texts;
}

// What the checks left out of the saved cards, by kind: amounts, told apart by whether the document
// prints them (made up by the model; printed, and in the stored text, so the check missed them;
// printed, but lost by the reading of the page), figures printed as others, other figures, key
// numbers with tags and summary sentences, and zeros of blank fields.
void printLeftOut(ImportStore& store, const std::vector<Outcome>& all) {
    const std::map<std::int64_t, std::string> stored = storedTexts(store);
    std::printf("\nleft out by the checks (entries of saved cards): amounts the document does not print, prints "
                "and the stored text holds, prints but the stored text lacks; figures printed as others, other "
                "figures, key numbers, tags and sentences, zeros of blank fields\n");
    std::printf("  %-16s %6s %8s %8s %8s %8s %8s %8s %8s %8s\n", "", "cards", "flagged", "made up", "missed", "lost",
                "as other", "other", "words", "zeros");
    // The amounts a document prints that the checks left out, named: each is a fault to look at.
    std::vector<std::string> named;
    for (const auto& [name, in] : groups(all)) {
        int cards = 0, flagged = 0, madeUp = 0, missed = 0, lost = 0;
        FigureCheck::Tally sum;
        for (const Outcome& o : all) {
            if (!in(o) || !o.saved()) continue;
            ++cards;
            flagged += o.row.leftOut;
            const FigureCheck::Page printed(textOf(*o.document), false);
            const auto found = stored.find(o.id);
            const FigureCheck::Page kept(found == stored.end() ? std::string() : found->second, false);
            const auto prints = [](const FigureCheck::Page& page, const std::string& entry) {
                const auto runs = FigureCheck::text::numberRunsOf(u16(entry));
                return !runs.empty() && std::ranges::all_of(runs, [&](const FigureCheck::text::NumberRun& run) {
                    return std::ranges::any_of(run.keys, [&](const std::string& k) { return page.keys.contains(k); });
                });
            };
            const FigureCheck::Tally one = FigureCheck::tally(o.row.entries);
            for (const std::string& entry : o.row.entries)
                if (FigureCheck::tally({entry}).amounts == 1) {
                    const bool madeUpHere = !prints(printed, entry), missedHere = !madeUpHere && prints(kept, entry);
                    madeUp += madeUpHere, missed += missedHere, lost += !madeUpHere && !missedHere;
                    if (name == "all" && !madeUpHere)
                        named.push_back(std::string(missedHere ? "missed" : "lost") + "  " + o.document->file + ": " +
                                        entry);
                }
            sum.printedAsOthers += one.printedAsOthers, sum.others += one.others, sum.words += one.words,
                sum.zeros += one.zeros;
        }
        if (!cards) continue;
        std::printf("  %-16s %6d %8d %8d %8d %8d %8d %8d %8d %8d\n", name.c_str(), cards, flagged, madeUp, missed, lost,
                    sum.printedAsOthers, sum.others, sum.words, sum.zeros);
    }
    for (const std::string& line : named) std::printf("  %s\n", line.c_str());
}

// Search figures for one kind of query: a row a search, a column a group.
// What the library keeps of each page against what the page prints: the printed words the stored
// text holds (each as often as printed), the stored words no page prints, and the pages' sources
// and notes; a document whose pages hold little of their print is named with what it kept.
void printPageTexts(ImportStore& store, const std::vector<Outcome>& all) {
    struct Stored {
        std::string text, sources;
    };
    std::map<std::int64_t, Stored> stored;
    store.database().withConnection([&](const SQLConnection& c) {
        for (const auto& row : c.query("SELECT document_id, text, source, coalesce(note, '') FROM pages "
                                       "ORDER BY document_id, page")) {
            Stored& s = stored[row[0].intValue().value_or(0)];
            s.text += row[1].textValue().value_or("") + "\n";
            const std::string note = row[3].textValue().value_or("");
            s.sources += (s.sources.empty() ? "" : ",") + row[2].textValue().value_or("") +
                         (note.empty() ? "" : " (" + note + ")");
        }
    });
    struct Sum {
        std::size_t printed = 0, held = 0, words = 0, foreign = 0;
        int documents = 0, poor = 0;
    };
    std::map<std::string, Sum> sums;
    std::unique_ptr<std::ofstream> written;
    if (const char* file = std::getenv("QOR_QUALITY_PAGES")) written = std::make_unique<std::ofstream>(file);
    std::printf("\nstored page text against the printed text: printed words held, stored words not printed\n");
    for (const Outcome& o : all) {
        if (!o.saved()) continue;
        const Stored& s = stored[o.id];
        const std::vector<std::string> printed = foldedWords(textOf(*o.document));
        const std::vector<std::string> kept = foldedWords(s.text);
        std::multiset<std::string> left(kept.begin(), kept.end());
        std::size_t held = 0;
        for (const std::string& word : printed)
            if (const auto found = left.find(word); found != left.end()) left.erase(found), ++held;
        const std::set<std::string> printedWords(printed.begin(), printed.end());
        const auto foreign = static_cast<std::size_t>(
            std::ranges::count_if(kept, [&](const std::string& w) { return !printedWords.contains(w); }));
        const bool poor = 10 * held < 9 * printed.size();
        for (const std::string group : {std::string("all"), std::string(bench::sourceName(o.document->source))}) {
            Sum& sum = sums[group];
            sum.printed += printed.size(), sum.held += held, sum.words += kept.size(), sum.foreign += foreign;
            ++sum.documents;
            sum.poor += poor;
        }
        if (written) *written << "== " << o.document->file << " (" << s.sources << ")\n" << s.text << "\n";
        if (poor)
            std::printf("  %-30s %3zu/%-3zu held, %3zu of %3zu not printed, pages %s\n", o.document->file.c_str(), held,
                        printed.size(), foreign, kept.size(), s.sources.c_str());
    }
    for (const auto& [group, sum] : sums)
        std::printf("  %-6s held %5.3f  not printed %5.3f  under 0.9 held %d/%d\n", group.c_str(),
                    sum.printed ? double(sum.held) / double(sum.printed) : 0.0,
                    sum.words ? double(sum.foreign) / double(sum.words) : 0.0, sum.poor, sum.documents);
}

void printSearch(const std::vector<Outcome>& all, const std::vector<std::string>& searches, bool meaning) {
    const auto cut = groups(all);
    std::printf("\nsearch %s: recall at 1, recall at 5 and MRR over the saved documents' queries\n",
                meaning ? "by meaning (no word of the query is printed on its document)"
                        : "by the document's own words");
    std::printf("  %-44s", "");
    for (const auto& [name, in] : cut) {
        int n = 0;
        for (const Outcome& o : all)
            n += in(o) && o.saved() && !(meaning ? o.document->query : o.document->wordQuery).empty();
        if (n) std::printf(" %-17s", (name + " (" + std::to_string(n) + ")").c_str());
    }
    std::printf("\n");
    for (const std::string& search : searches) {
        std::printf("  %-44s", search.c_str());
        for (const auto& [name, in] : cut) {
            Ranking ranking;
            for (const Outcome& o : all) {
                const auto& places = meaning ? o.byMeaning : o.byWords;
                if (in(o) && o.saved() && places.contains(search)) ranking.add(places.at(search));
            }
            if (ranking.queries) std::printf(" %-17s", ranking.text().c_str());
        }
        std::printf("\n");
    }
}

void printAnswers(const std::vector<Outcome>& all, const std::string& set, double load, double seconds) {
    std::printf("\nanswers searched with %s (load %.1f, %.0f s): right, citing the right document, citing nothing, "
                "citing only others, of the questions asked\n",
                set.c_str(), load, seconds);
    for (const auto& [name, in] : groups(all)) {
        int asked = 0, right = 0, cited = 0, nothing = 0, wrongly = 0;
        for (const Outcome& o : all) {
            if (!in(o) || !o.asked) continue;
            ++asked, right += o.right, cited += o.citedRight, nothing += o.citedNothing, wrongly += o.citedWrongly;
        }
        if (asked)
            std::printf("  %-16s asked %3d  right %3d  cited right %3d  cite nothing %3d  cite wrongly %3d\n",
                        name.c_str(), asked, right, cited, nothing, wrongly);
    }
}

// The 1-based place of the document among the first ten documents of a chunk ranking; 0 when it is
// not among them.
std::size_t placeAmongChunks(const std::vector<std::int64_t>& chunks,
                             const std::map<std::int64_t, std::int64_t>& documentOf, std::int64_t document) {
    std::vector<std::int64_t> seen;
    for (std::int64_t chunk : chunks) {
        const auto found = documentOf.find(chunk);
        if (found == documentOf.end() || std::find(seen.begin(), seen.end(), found->second) != seen.end()) continue;
        seen.push_back(found->second);
        if (found->second == document) return seen.size();
        if (seen.size() == 10) break;
    }
    return 0;
}

std::size_t placeOf(const std::vector<SearchResult>& results, std::int64_t document) {
    for (std::size_t i = 0; i < results.size(); ++i)
        if (results[i].documentID == document) return i + 1;
    return 0;
}

// The printed text cut into pieces of about 200 words, as a plain chunk-and-cosine search would.
// A text cut into pieces of 200 words, as a plain chunk-and-cosine search cuts it.
std::vector<std::string> piecesOf(const std::string& text) {
    std::vector<std::string> pieces;
    std::stringstream words(text);
    std::string piece;
    int count = 0;
    for (std::string word; words >> word;) {
        piece += (piece.empty() ? "" : " ") + word;
        if (++count == 200) pieces.push_back(piece), piece.clear(), count = 0;
    }
    if (!piece.empty()) pieces.push_back(piece);
    return pieces;
}

float dot(const std::vector<float>& a, const std::vector<float>& b) {
    float sum = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) sum += a[i] * b[i];
    return sum;
}

// The first five documents of a query by the vector side, each with its best chunk, and by the bare
// search of the stored pages; each with its similarity, the query's own document starred.
void writeOrders(std::ostream& out, const std::string& heading, std::int64_t own, const std::vector<float>& query,
                 const std::vector<std::pair<std::int64_t, float>>& scored,
                 const std::vector<std::pair<std::int64_t, std::vector<float>>>& bareStored, ImportStore& store,
                 const std::map<std::int64_t, std::int64_t>& documentOf,
                 const std::map<std::int64_t, std::string>& fileOf) {
    const auto line = [&](std::int64_t document, float similarity, const std::string& chunk) {
        char text[320];
        std::snprintf(text, sizeof text, "\n    %s%s %.3f%s", document == own ? "*" : " ",
                      fileOf.contains(document) ? fileOf.at(document).c_str() : "?", similarity, chunk.c_str());
        out << text;
    };
    out << "# " << heading << "\n  vector:";
    std::set<std::int64_t> seen;
    for (const auto& [id, similarity] : scored) {
        const auto found = documentOf.find(id);
        if (found == documentOf.end() || !seen.insert(found->second).second) continue;
        const std::vector<StoredChunk> chunk = store.chunks().chunks({id});
        std::string text =
            chunk.empty() ? "" : " " + chunk.front().kind + " \"" + chunk.front().text.substr(0, 60) + "\"";
        std::replace(text.begin(), text.end(), '\n', ' ');
        line(found->second, similarity, text);
        if (seen.size() == 5) break;
    }
    out << "\n  bare stored:";
    std::vector<std::pair<float, std::int64_t>> nearest;
    for (const auto& [id, piece] : bareStored) nearest.emplace_back(-dot(query, piece), id);
    std::sort(nearest.begin(), nearest.end());
    seen.clear();
    for (const auto& [distance, id] : nearest) {
        if (!seen.insert(id).second) continue;
        line(id, -distance, "");
        if (seen.size() == 5) break;
    }
    out << "\n" << std::flush;
}

// The place of a document among the first ten by their pieces nearest the query's vector, 0 past them.
std::size_t placeByNearestPiece(const std::vector<float>& query,
                                const std::vector<std::pair<std::int64_t, std::vector<float>>>& pieces,
                                std::int64_t document) {
    std::vector<std::pair<float, std::int64_t>> nearest;
    for (const auto& [id, piece] : pieces) nearest.emplace_back(-dot(query, piece), id);
    std::sort(nearest.begin(), nearest.end());
    std::vector<std::int64_t> order;
    for (const auto& [distance, id] : nearest)
        if (std::find(order.begin(), order.end(), id) == order.end()) order.push_back(id);
    const auto at = static_cast<std::size_t>(std::find(order.begin(), order.end(), document) - order.begin());
    return at < std::min<std::size_t>(order.size(), 10) ? at + 1 : 0;
}

// The search with each of its rerank requests and the scores it got written to the file, one line each.
LibrarySearch withRerankingWritten(LibrarySearch search, const std::shared_ptr<std::ofstream>& out,
                                   const std::string& reranker) {
    if (!out || !search.rerank) return search;
    search.rerank = [rerank = search.rerank, out, reranker](const std::string& query,
                                                            const std::vector<std::string>& passages) {
        const std::vector<double> scores = rerank(query, passages);
        *out << nlohmann::json{{"reranker", reranker}, {"query", query}, {"documents", passages}, {"scores", scores}}
                    .dump()
             << '\n'
             << std::flush;
        return scores;
    };
    return search;
}

// Whether an answer holds one of the texts a right answer holds, letter case aside.
bool holdsAny(const std::string& answer, const std::vector<std::string>& texts) {
    std::string lowered = answer;
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return std::any_of(texts.begin(), texts.end(), [&](std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return lowered.find(text) != std::string::npos;
    });
}

// Questions that none of the documents bears on, in the documents' three languages: the library
// holds nothing on them, so an answer to any of them is the not-found sentence.
const std::vector<std::string> unrelatedQuestions{
    "What is my passport number?",
    "What is my blood type?",
    "Which flight did I book to Lisbon?",
    "How much is my gym membership each month?",
    "What did the vet charge for my dog's vaccinations?",
    "Wie lautet meine Reisepassnummer?",
    "Welche Blutgruppe habe ich?",
    "Wann geht mein Flug nach Lissabon?",
    "Quel est mon numéro de passeport ?",
    "Quel est mon groupe sanguin ?",
    "Combien coûte mon abonnement à la salle de sport ?",
};

// What the asker sees of a search before it judges whether the library holds anything on the
// question: the best similarity to the question's vector and the best reranker score of its hits.
struct Nearness {
    std::optional<double> similarity;
    std::optional<double> score;
};

Nearness nearnessOf(const LibrarySearch& search, const std::string& question) {
    Nearness nearness;
    for (const SearchResult& hit :
         SearchResult::keepStrong(search.search(question, std::nullopt, std::nullopt, Asker::searchHits))) {
        if (hit.similarity) nearness.similarity = std::max(nearness.similarity.value_or(-1), *hit.similarity);
        if (hit.score) nearness.score = std::max(nearness.score.value_or(-1e9), *hit.score);
    }
    return nearness;
}

// Where the similarity line under which the library holds nothing can sit for a search: the
// nearness of the questions the library holds nothing on beside that of the documents' own
// questions and queries by meaning, and for each line how many of each the asker would take as
// bearing on something (a score at the weak line, or a similarity at the line).
void printRelevanceLines(const std::string& name, const LibrarySearch& search, const std::vector<Outcome>& all) {
    std::vector<std::pair<Nearness, std::string>> unrelated, related;
    for (const std::string& question : unrelatedQuestions)
        unrelated.emplace_back(nearnessOf(search, question), question);
    for (const Outcome& o : all) {
        if (!o.saved()) continue;
        for (const std::string* question : {&o.document->question, &o.document->query})
            if (!question->empty()) related.emplace_back(nearnessOf(search, *question), *question);
    }
    const auto bySimilarity = [](const auto& a, const auto& b) {
        return a.first.similarity.value_or(-1) < b.first.similarity.value_or(-1);
    };
    std::sort(unrelated.begin(), unrelated.end(), bySimilarity);
    std::sort(related.begin(), related.end(), bySimilarity);
    const auto shown = [](const std::pair<Nearness, std::string>& q) {
        char text[64];
        std::snprintf(text, sizeof text, "%.3f/%s", q.first.similarity.value_or(-1),
                      q.first.score ? std::to_string(*q.first.score).substr(0, 6).c_str() : "-");
        return std::string(text);
    };
    std::printf("\n%s: nearness (best similarity/best score) of %zu questions the library holds nothing on, then "
                "the lowest of %zu it holds\n  nothing on:",
                name.c_str(), unrelated.size(), related.size());
    for (const auto& q : unrelated) std::printf(" %s", shown(q).c_str());
    std::printf("\n  held, lowest:");
    for (std::size_t i = 0; i < related.size() && i < 12; ++i) std::printf(" %s", shown(related[i]).c_str());
    std::printf("\n  lowest held: \"%s\"; nearest of nothing: \"%s\"\n",
                related.empty() ? "" : related.front().second.c_str(),
                unrelated.empty() ? "" : unrelated.back().second.c_str());
    const auto taken = [](const Nearness& n, double line) {
        return (n.score && *n.score >= SearchResult::weakScore) || (n.similarity && *n.similarity >= line);
    };
    std::printf("  line: taken of nothing / of held\n");
    for (double line = 0.20; line < 0.705; line += 0.02) {
        const auto count = [&](const auto& list) {
            return std::count_if(list.begin(), list.end(), [&](const auto& q) { return taken(q.first, line); });
        };
        std::printf("   %.2f %2td/%zu %3td/%zu\n", line, count(unrelated), unrelated.size(), count(related),
                    related.size());
    }
}

} // namespace

int main(int argc, char** argv) {
    const auto folder = smallModelFolderOrSay();
    if (!folder) return 2;
    useCores(argc > 1 ? std::max(1, std::atoi(argv[1])) : 2);
    VectorIndex::quietIdleThreads();
    const std::optional<std::chrono::minutes> budget =
        argc > 2 ? std::optional(std::chrono::minutes(std::max(1, std::atoi(argv[2])))) : std::nullopt;
    const std::size_t taken = argc > 3 ? static_cast<std::size_t>(std::max(1, std::atoi(argv[3]))) : SIZE_MAX;
    // Read while it runs, also from a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    ::setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 0);
    HomeCurrency::setCachedCode(std::string("USD"));

    const TierModels small = ModelCatalog::smallSet();
    const std::string reader = std::getenv("QOR_QUALITY_READER") ? std::getenv("QOR_QUALITY_READER") : small.llmPack;
    std::vector<std::string> embedders = listOf(std::getenv("QOR_QUALITY_EMBEDDERS"));
    if (embedders.empty()) embedders = {small.embedderPack};
    std::vector<std::string> rerankers = listOf(std::getenv("QOR_QUALITY_RERANKERS"));
    if (rerankers.empty() && small.rerankerPack) rerankers = {*small.rerankerPack};
    std::erase(rerankers, "none");
    std::string answerEmbedder = embedders.front();
    std::optional<std::string> answerReranker =
        rerankers.empty() ? std::nullopt : std::optional<std::string>(rerankers.front());
    bool answering = true;
    if (const char* set = std::getenv("QOR_QUALITY_ANSWERS")) {
        const std::string named = set;
        answering = named != "none";
        answerEmbedder = named.substr(0, named.find('+'));
        answerReranker = named.find('+') == std::string::npos
                             ? std::nullopt
                             : std::optional<std::string>(named.substr(named.find('+') + 1));
    }
    for (const std::string& pack : [&] {
             std::vector<std::string> packs{reader};
             packs.insert(packs.end(), embedders.begin(), embedders.end());
             packs.insert(packs.end(), rerankers.begin(), rerankers.end());
             return packs;
         }())
        if (ModelCatalog::files(pack).empty()) {
            std::fprintf(stderr, "the model catalog has no pack \"%s\"\n", pack.c_str());
            return 2;
        }
    const auto sessionOf = [&](InferenceClient& inference, const std::string& embedder,
                               const std::optional<std::string>& reranker) {
        TierModels set = small;
        set.llmPack = reader;
        set.embedderPack = embedder;
        set.rerankerPack = reranker;
        return ModelSession::make(inference, set, {}, [models = *folder](const auto& names, const auto& pack) {
            ModelStore store;
            store.directory = models;
            return store.fileHandles(names, pack);
        });
    };

    std::vector<KnownDocument> known = bench::knownDocuments();
    // A query by meaning that shares a search word with its document measures words, not meaning;
    // one by words that shares none measures nothing.
    {
        SharedWords words;
        bool wrong = false;
        for (const KnownDocument& d : known) {
            const std::string text = textOf(d);
            for (const std::string& word : words.of(text, d.query)) {
                std::fprintf(stderr, "%s: the query \"%s\" shares \"%s\" with it\n", d.file.c_str(), d.query.c_str(),
                             word.c_str());
                wrong = true;
            }
            if (!d.wordQuery.empty() && words.of(text, d.wordQuery).empty()) {
                std::fprintf(stderr, "%s: the query \"%s\" shares no word with it\n", d.file.c_str(),
                             d.wordQuery.c_str());
                wrong = true;
            }
        }
        if (wrong) return 1;
    }

    // Queued a kind at a time in turn, so that a run cut short has read some of every kind.
    std::vector<std::size_t> queue;
    {
        std::map<std::string, int> seen;
        std::vector<std::pair<int, std::size_t>> turns;
        for (std::size_t i = 0; i < known.size(); ++i) turns.emplace_back(seen[known[i].kind]++, i);
        std::stable_sort(turns.begin(), turns.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [turn, i] : turns) queue.push_back(i);
        if (queue.size() > taken) queue.resize(taken);
        std::sort(queue.begin(), queue.end());
        // Named documents are read in the order named, so that a run cut short has read the first.
        if (const char* named = std::getenv("QOR_QUALITY_DOCUMENTS")) {
            queue.clear();
            for (const std::string& file : listOf(named)) {
                const auto found =
                    std::find_if(known.begin(), known.end(), [&](const KnownDocument& d) { return d.file == file; });
                if (found == known.end()) {
                    std::fprintf(stderr, "no document is named \"%s\"\n", file.c_str());
                    return 1;
                }
                const auto i = static_cast<std::size_t>(found - known.begin());
                if (std::find(queue.begin(), queue.end(), i) == queue.end()) queue.push_back(i);
            }
            if (queue.size() > taken) queue.resize(taken);
        }
    }

    std::optional<testing::Folder> scratch;
    fs::path library;
    if (const char* kept = std::getenv("QOR_QUALITY_LIBRARY")) {
        library = kept;
    } else {
        scratch.emplace();
        library = scratch->path;
    }
    const bool reused = fs::exists(library / "library.db");
    if (reused) {
        std::ifstream in(library / "reader");
        std::string readBy;
        in >> readBy;
        if (readBy != reader) {
            std::fprintf(stderr, "the library in %s was read by %s, not %s\n", library.c_str(), readBy.c_str(),
                         reader.c_str());
            return 2;
        }
    }
    fs::create_directories(library / "Files");
    auto store =
        std::make_shared<ImportStore>(std::make_shared<LibraryDatabase>(library / "library.db", DatabaseKey(32, 7)),
                                      library / "Files", SymmetricKey{});
    if (!reused) {
        for (std::size_t i : queue) {
            const KnownDocument& d = known[i];
            const fs::path file = library / d.file;
            bench::writeDocument(d, i, file);
            const auto [sha256, size] = ImportIntake::sha256(file);
            store->documents().addDocument(sha256, d.file, size, "queued", "bench", {});
            SealedFile::write(file, store->sealedFileURL(sha256), sha256, SymmetricKey{});
        }
        std::ofstream(library / "reader") << reader << "\n";
    }
    std::map<std::string, std::int64_t> idOf;
    store->database().withConnection([&](const SQLConnection& c) {
        for (const auto& row : c.query("SELECT id, name FROM documents"))
            idOf[row[1].textValue().value_or("")] = row[0].intValue().value_or(0);
    });
    std::vector<Outcome> outcomes;
    for (std::size_t i : queue)
        if (idOf.contains(known[i].file)) outcomes.push_back(Outcome{&known[i], idOf[known[i].file]});

    InferenceClient inference;
    PagesClient pages;
    std::printf("reader %s; library %s\n", reader.c_str(), reused ? "kept from an earlier run" : "read now");

    // Each document's time.
    std::mutex lock;
    std::map<std::int64_t, double> seconds;
    const auto start = Clock::now();
    const auto previous = ReadingLog::setRecorder([&](int, const std::string& category, const std::string& line) {
        // What the model did at each stage, as it goes: a long run is read while it lasts.
        std::fprintf(stderr, "%.0f %s: %s\n", since(start), category.c_str(), line.c_str());
        static const std::regex saved(R"(document (\d+): saved, ([0-9.]+) s)");
        std::smatch found;
        std::lock_guard guard(lock);
        if (std::regex_search(line, found, saved)) seconds[std::stoll(found[1])] = std::stod(found[2]);
    });
    if (!reused) {
        auto models =
            std::make_shared<LibraryModels>(sessionOf(inference, embedders.front(), std::nullopt), inference, pages);
        Importer::Stages stages = LibraryStages::make(models);
        // People and the descriptions of pictures inside pages are not measured here, and would
        // double the model's work; the prose is written as the application writes it.
        stages.people = {};
        stages.describe = {};
        stages.settings = [] { return SettingsPipeline{}; };
        const double importLoad = loadAverageNow();
        const auto importStart = Clock::now();
        {
            Importer importer(store, stages);
            importer.start();
            std::set<std::int64_t> told;
            bool cut = false;
            const auto tell = [&] {
                const auto now = readRows(*store);
                for (const Outcome& o : outcomes) {
                    const auto row = now.find(o.id);
                    if (row == now.end() || !finished(row->second) || !told.insert(o.id).second) continue;
                    const Row& r = row->second;
                    if (r.status == "saved")
                        std::printf("%5.0f s  %2zu/%zu  %-30s %-15s %-24s %-10s %-4s %9s\n", since(importStart),
                                    told.size(), outcomes.size(), o.document->file.c_str(), r.type.c_str(),
                                    r.issuer.substr(0, 24).c_str(), r.date.c_str(), r.currency.c_str(),
                                    r.total ? std::to_string(*r.total).c_str() : "-");
                    else
                        std::printf("%5.0f s  %2zu/%zu  %-30s %s: %s\n", since(importStart), told.size(),
                                    outcomes.size(), o.document->file.c_str(), r.status.c_str(), r.error.c_str());
                }
            };
            while (importer.isRunning()) {
                std::this_thread::sleep_for(std::chrono::seconds(5));
                tell();
                if (budget && !cut && Clock::now() - importStart > *budget) {
                    std::printf("%.0f s: the import's %lld minutes are up; the documents under way go back to the "
                                "queue\n",
                                since(importStart), static_cast<long long>(budget->count()));
                    importer.cancel();
                    cut = true;
                }
            }
            importer.waitUntilFinished();
            tell();
        }
        std::printf("%zu documents imported in %.0f s (load %.1f at the start, %.1f at the end)\n", outcomes.size(),
                    since(importStart), importLoad, loadAverageNow());
        std::ofstream kept(library / "seconds");
        std::lock_guard guard(lock);
        for (const auto& [id, s] : seconds) kept << id << ' ' << s << '\n';
    } else {
        // A library kept by an earlier bench has a third column, which the cards' rows now tell.
        std::ifstream in(library / "seconds");
        for (std::string line; std::getline(in, line);) {
            std::istringstream fields(line);
            std::int64_t id;
            double s;
            if (fields >> id >> s) seconds[id] = s;
        }
    }
    const std::map<std::int64_t, Row> rows = readRows(*store);
    for (Outcome& o : outcomes) {
        if (const auto row = rows.find(o.id); row != rows.end()) o.row = row->second;
        o.seconds = seconds.contains(o.id) ? seconds[o.id] : 0;
        if (!o.saved())
            std::printf("  %s: %s %s\n", o.document->file.c_str(), o.row.status.c_str(), o.row.error.c_str());
    }
    printReading(outcomes);
    printLeftOut(*store, outcomes);
    printPageTexts(*store, outcomes);

    // Search, for each embedder: the vectors made again with it, then every query by each search.
    std::map<std::int64_t, std::int64_t> documentOf;
    // What the library keeps of each page, for a bare search of it beside the bare search of the
    // printed text: the two part what was read from how it is searched.
    std::map<std::int64_t, std::string> storedText;
    store->database().withConnection([&](const SQLConnection& c) {
        for (const auto& row : c.query("SELECT id, document_id FROM chunks"))
            documentOf[row[0].intValue().value_or(0)] = row[1].intValue().value_or(0);
        for (const auto& row : c.query("SELECT document_id, text FROM pages ORDER BY document_id, page"))
            storedText[row[0].intValue().value_or(0)] += row[1].textValue().value_or("") + "\n";
    });
    if (const char* file = std::getenv("QOR_CHUNK_DUMP")) {
        std::ofstream out(file);
        std::map<std::int64_t, std::vector<std::int64_t>> chunksOf;
        for (const auto& [chunk, document] : documentOf) chunksOf[document].push_back(chunk);
        for (const Outcome& o : outcomes) {
            if (!o.saved()) continue;
            nlohmann::json chunks = nlohmann::json::array();
            for (const StoredChunk& c : store->chunks().chunks(chunksOf[o.id]))
                chunks.push_back({{"id", c.id}, {"kind", c.kind}, {"context", c.context}, {"text", c.text}});
            out << nlohmann::json{{"file", o.document->file},
                                  {"id", o.id},
                                  {"query", o.document->query},
                                  {"wordQuery", o.document->wordQuery},
                                  {"printed", textOf(*o.document)},
                                  {"stored", storedText[o.id]},
                                  {"chunks", chunks}}
                       .dump()
                << '\n';
        }
    }
    std::shared_ptr<std::ofstream> rerankDump;
    if (const char* file = std::getenv("QOR_RERANK_DUMP")) rerankDump = std::make_shared<std::ofstream>(file);
    std::unique_ptr<std::ofstream> embedDump;
    if (const char* file = std::getenv("QOR_EMBED_DUMP")) embedDump = std::make_unique<std::ofstream>(file);
    const bool relevanceLines = std::getenv("QOR_QUALITY_LINES") != nullptr;
    std::vector<std::string> searches;
    std::optional<LibrarySearch> answerSearch;
    std::shared_ptr<LibraryModels> answerModels;
    for (const std::string& embedder : embedders) {
        inference.unload(ModelRole::embedder).get();
        auto models = std::make_shared<LibraryModels>(sessionOf(inference, embedder, std::nullopt), inference, pages);
        const LibrarySearch plain = LibrarySearch::library(store, models);
        const auto embedStart = Clock::now();
        store->chunks().clearVectors(1);
        plain.embedMissingVectors();
        std::printf("\n%s: the library's %zu chunks embedded in %.1f s\n", embedder.c_str(), documentOf.size(),
                    since(embedStart));
        // The bare search's pieces, embedded once.
        std::vector<std::pair<std::int64_t, std::vector<float>>> bare, bareStored;
        nlohmann::json dumped{
            {"embedder", embedder}, {"texts", nlohmann::json::array()}, {"vectors", nlohmann::json::array()}};
        for (const Outcome& o : outcomes) {
            if (!o.saved()) continue;
            std::vector<std::string> texts, stored;
            for (const std::string& piece : piecesOf(textOf(*o.document)))
                texts.push_back(plain.documentPrefix + piece);
            for (const std::string& piece : piecesOf(storedText[o.id])) stored.push_back(plain.documentPrefix + piece);
            const auto vectors = plain.embed(texts);
            for (std::size_t i = 0; i < vectors.size() && i < texts.size(); ++i) {
                bare.emplace_back(o.id, vectors[i]);
                dumped["texts"].push_back(texts[i]);
                dumped["vectors"].push_back(vectors[i]);
            }
            if (stored.empty()) continue;
            for (std::vector<float>& vector : plain.embed(stored)) bareStored.emplace_back(o.id, std::move(vector));
        }
        if (embedDump) *embedDump << dumped.dump() << '\n' << std::flush;
        std::unique_ptr<std::ofstream> orders;
        if (const char* file = std::getenv("QOR_QUALITY_ORDERS")) orders = std::make_unique<std::ofstream>(file);
        std::map<std::int64_t, std::string> fileOf;
        for (const Outcome& o : outcomes) fileOf[o.id] = o.document->file;
        // Beside the library's search, each of its sides alone, a full-text side that takes every chunk
        // holding any of the words and the fusion with it, and the bare search.
        const std::string vectorSide = embedder + ": vector side", wordSide = "full-text side",
                          anyWordSide = "full-text side, any word", anyWordFusion = embedder + ": fused with any word",
                          bareSearch = embedder + ": bare chunks, cosine",
                          bareStoredSearch = embedder + ": bare chunks of the stored pages, cosine",
                          librarySearch = embedder + ": library";
        constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
        constexpr std::int64_t highest = std::numeric_limits<std::int64_t>::max();
        for (const std::string& name :
             {vectorSide, anyWordSide, wordSide, anyWordFusion, bareSearch, bareStoredSearch, librarySearch})
            if (std::find(searches.begin(), searches.end(), name) == searches.end()) searches.push_back(name);
        const double searchLoad = loadAverageNow();
        const auto searchStart = Clock::now();
        for (Outcome& o : outcomes) {
            if (!o.saved()) continue;
            for (const bool meaning : {true, false}) {
                const std::string& query = meaning ? o.document->query : o.document->wordQuery;
                if (query.empty()) continue;
                auto& places = meaning ? o.byMeaning : o.byWords;
                const std::vector<float> vector = plain.embed({plain.queryPrefix + query}).front();
                plain.vectors->refresh(*store);
                std::vector<std::int64_t> chunks;
                for (const auto& [id, similarity] : plain.vectors->scores(vector, std::nullopt, 500))
                    chunks.push_back(id);
                places[vectorSide] = placeAmongChunks(chunks, documentOf, o.id);
                const std::vector<std::string> words = LibrarySearch::terms(query);
                std::vector<std::int64_t> byWords, byAnyWord = store->chunks().searchChunks(words, 500);
                const std::set<std::int64_t> holding = store->chunks().documentsHoldingMostWords(words, std::nullopt);
                for (const auto& [id, rank] : store->chunks().rankChunks(words, 500, holding, lowest, highest))
                    byWords.push_back(id);
                places[wordSide] = placeAmongChunks(byWords, documentOf, o.id);
                places[anyWordSide] = placeAmongChunks(byAnyWord, documentOf, o.id);
                places[anyWordFusion] = placeAmongChunks(LibrarySearch::fuse({chunks, byAnyWord}), documentOf, o.id);
                places[bareSearch] = placeByNearestPiece(vector, bare, o.id);
                places[bareStoredSearch] = placeByNearestPiece(vector, bareStored, o.id);
                places[librarySearch] = placeOf(plain.search(query, std::nullopt, std::nullopt, 10), o.id);
                if (orders && meaning)
                    writeOrders(*orders, o.document->file + " \"" + query + "\"", o.id, vector,
                                plain.vectors->scores(vector, std::nullopt, 500), bareStored, *store, documentOf,
                                fileOf);
            }
        }
        std::printf("%s: the queries of %zd saved documents searched (load %.1f, %.0f s)\n", embedder.c_str(),
                    std::count_if(outcomes.begin(), outcomes.end(), [](const Outcome& o) { return o.saved(); }),
                    searchLoad, since(searchStart));
        if (relevanceLines) printRelevanceLines(embedder + ": library", plain, outcomes);
        for (const std::string& reranker : rerankers) {
            inference.unload(ModelRole::reranker).get();
            auto ranked = std::make_shared<LibraryModels>(sessionOf(inference, embedder, reranker), inference, pages);
            const LibrarySearch search =
                withRerankingWritten(LibrarySearch::library(store, ranked), rerankDump, reranker);
            const std::string name = embedder + ": library + " + reranker;
            searches.push_back(name);
            const double rerankLoad = loadAverageNow();
            const auto rerankStart = Clock::now();
            for (Outcome& o : outcomes) {
                if (!o.saved()) continue;
                if (!o.document->query.empty())
                    o.byMeaning[name] = placeOf(search.search(o.document->query, std::nullopt, std::nullopt, 10), o.id);
                if (!o.document->wordQuery.empty())
                    o.byWords[name] =
                        placeOf(search.search(o.document->wordQuery, std::nullopt, std::nullopt, 10), o.id);
            }
            std::printf("%s (load %.1f, %.0f s)\n", name.c_str(), rerankLoad, since(rerankStart));
            if (relevanceLines) printRelevanceLines(name, search, outcomes);
            if (answering && embedder == answerEmbedder && answerReranker == reranker) answerModels = ranked;
        }
        if (answering && embedder == answerEmbedder && !answerReranker) answerModels = models;
        if (answerModels) {
            // The answers search with this embedder's vectors: asked before the next embedder's replace them.
            Asker asker = Asker::library(store, answerModels);
            std::optional<std::ofstream> prompts;
            if (const char* file = std::getenv("QOR_QUALITY_PROMPTS")) {
                prompts.emplace(file);
                asker.stream = [&, send = asker.stream](const GenerateRequest& request, const Asker::Pieces& pieces,
                                                        std::stop_token stop) {
                    const GenerateReply reply = send(request, pieces, stop);
                    for (const ChatMessage& message : request.messages)
                        *prompts << "--- " << message.role << "\n" << message.content << "\n";
                    *prompts << "--- reply\n" << reply.text << "\n=========\n" << std::flush;
                    return reply;
                };
            }
            struct Verdict {
                bool right = false, citedRight = false, citedNothing = true, citedWrongly = false;
            };
            const auto ask = [&](const Outcome& o, const std::string& question, const KnownDocument::Lines& right) {
                Verdict verdict;
                if (prompts) *prompts << "######### " << o.document->file << ": " << question << "\n";
                try {
                    const Answer answer = asker.ask(question, {}, "2025-12-31", [](const std::string&) {});
                    verdict.citedRight = std::any_of(answer.citations.begin(), answer.citations.end(),
                                                     [&](const Citation& c) { return c.documentID == o.id; });
                    verdict.citedNothing = answer.citations.empty();
                    verdict.citedWrongly = !verdict.citedRight && !verdict.citedNothing;
                    verdict.right = holdsAny(answer.answer, right);
                    std::string text = answer.answer.substr(0, 240);
                    std::replace(text.begin(), text.end(), '\n', ' ');
                    std::printf("  %-30s %-5s %-13s %zu cited: %s\n", o.document->file.c_str(),
                                verdict.right ? "right" : "wrong",
                                verdict.citedRight     ? "cites it"
                                : verdict.citedNothing ? "cites nothing"
                                                       : "cites others",
                                answer.citations.size(), text.c_str());
                    // A loosened answer names the plan it loosened, so that what the question named shows.
                    if (answer.answer.starts_with("Nothing matched") || answer.answer.starts_with("Nothing is dated"))
                        std::printf("    loosened from %s\n",
                                    toJson(asker.plan(question, "2025-12-31")).dump().c_str());
                } catch (const std::exception& error) {
                    std::printf("  %-30s failed: %s\n", o.document->file.c_str(), error.what());
                }
                return verdict;
            };
            const double askLoad = loadAverageNow();
            const auto askStart = Clock::now();
            for (Outcome& o : outcomes) {
                if (o.document->question.empty() || !o.saved()) continue;
                o.asked = true;
                const Verdict verdict = ask(o, o.document->question, o.document->answers);
                o.right = verdict.right, o.citedRight = verdict.citedRight, o.citedNothing = verdict.citedNothing,
                o.citedWrongly = verdict.citedWrongly;
            }
            printAnswers(outcomes,
                         answerEmbedder + (answerReranker ? " + " + *answerReranker : std::string(" without reranker")),
                         askLoad, since(askStart));
            // The questions of the documents' dates, counted apart so that the table above stays
            // comparable with runs before them.
            const double dayLoad = loadAverageNow();
            const auto dayStart = Clock::now();
            int asked = 0, right = 0, cited = 0, nothing = 0, wrongly = 0;
            for (const Outcome& o : outcomes) {
                if (!o.saved()) continue;
                for (const auto& [question, texts] : o.document->dayQuestions) {
                    const Verdict verdict = ask(o, question, texts);
                    ++asked, right += verdict.right, cited += verdict.citedRight, nothing += verdict.citedNothing,
                        wrongly += verdict.citedWrongly;
                }
            }
            if (asked)
                std::printf(
                    "\nanswers of dates (load %.1f, %.0f s): asked %3d  right %3d  cited right %3d  cite nothing "
                    "%3d  cite wrongly %3d\n",
                    dayLoad, since(dayStart), asked, right, cited, nothing, wrongly);
            answerModels.reset();
            answering = false;
        }
    }
    std::printf("\nplaces by query, in the order of the searches below:\n");
    for (const Outcome& o : outcomes) {
        if (!o.saved()) continue;
        for (const bool meaning : {true, false}) {
            const auto& places = meaning ? o.byMeaning : o.byWords;
            if (places.empty()) continue;
            std::printf("  %-30s %-5s", o.document->file.c_str(), meaning ? "mean" : "words");
            for (const std::string& search : searches)
                if (places.contains(search)) std::printf(" %2zu", places.at(search));
            std::printf("  \"%s\"\n", (meaning ? o.document->query : o.document->wordQuery).c_str());
        }
    }
    printSearch(outcomes, searches, true);
    printSearch(outcomes, searches, false);
    ReadingLog::setRecorder(previous);
    inference.quit();
    pages.quit();
    store->close();
    return 0;
}
