// Time of one question over a library of 1,000 documents with the tiny models on the real
// inference service, split into planning, search, prompt building and generation, with the time
// to the first streamed piece; and the same question through Asker::ask end to end. The question
// is one the fixed rules plan, so planning is no model call.
//   bench_answers [runs]
#include "bench/BenchMedian.h"
#include "testing/ReadingTestSupport.h"

#include <answers/AnswerText.h>
#include <answers/Asker.h>
#include <answers/PassageBudget.h>
#include <base/HomeCurrency.h>
#include <store/ImportStore.h>
#include <reading/LibraryModels.h>
#include <search/LibrarySearch.h>
#include <QorPages/PagesClient.h>
#include <search/VectorIndex.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <unistd.h>

namespace {

using namespace qor;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Library {
    // The process id keeps runs at the same time in separate folders. The constructor still clears
    // the folder first, as a process that ended early may have left one under the same id.
    fs::path folder = fs::temp_directory_path() / ("qor-bench-answers-" + std::to_string(::getpid()));
    std::shared_ptr<LibraryDatabase> database;
    std::shared_ptr<ImportStore> store;
    Library() {
        fs::remove_all(folder);
        fs::create_directories(folder / "Files");
        database = std::make_shared<LibraryDatabase>(folder / "library.db", DatabaseKey(32, 7));
        store = std::make_shared<ImportStore>(database, folder / "Files", SymmetricKey{});
    }
    ~Library() {
        // The store is closed before its folder is removed. The members themselves are destroyed
        // only after this body has run.
        store->close();
        fs::remove_all(folder);
    }
};

// 1,000 saved documents with cards and ten chunks each, their vectors stored, so that only the
// question is embedded.
void fill(Library& library, std::size_t width) {
    // The seed is fixed, so each run of the program draws the same sequence and its texts and
    // vectors can be compared with the last run's.
    std::mt19937 random(5);
    std::normal_distribution<float> normal;
    const std::vector<std::string> words{"invoice", "water",  "bill",   "rent",     "lease",  "meter",  "coffee",
                                         "policy",  "refund", "market", "electric", "tenant", "deposit"};
    library.database->transaction([&](const SQLConnection& c) {
        for (int d = 1; d <= 1000; ++d) {
            c.execute("INSERT INTO documents (id, sha256, name, bytes, status, added_at, updated_at)\n"
                      "VALUES (?1, ?2, ?3, 1, 'saved', 0, 0)",
                      {d, "doc" + std::to_string(d), "Document " + std::to_string(d) + ".pdf"});
            // Every card has the issuer and the year that the question names, so filtering on
            // those two narrows nothing and the search faces the full library. Only the totals
            // differ, from 10.01 to 20.00.
            c.execute("INSERT INTO cards (document_id, type, date, total_cents, issuer, title, summary, key_numbers, "
                      "seconds) VALUES (?1, 'utility_bill', '2024-03-01', ?2, 'City Water', '', '', '[]', 0)",
                      {d, 1000 + d});
            for (int k = 0; k < 10; ++k) {
                std::string text;
                for (int w = 0; w < 60; ++w) text += words[random() % words.size()] + " ";
                std::vector<float> vector(width);
                // The numbers are random and have nothing to do with the text, so which chunks
                // come out nearest to the question says nothing about quality. Only the time is of
                // use.
                for (float& v : vector) v = normal(random);
                // The second value fills both ord and parent, so each chunk names its own position
                // as its parent.
                c.execute("INSERT INTO chunks (document_id, ord, kind, parent, section, context, text, vector) "
                          "VALUES (?1, ?2, 'text', ?2, 'Charges', 'Document', ?3, ?4)",
                          {d, k, text, vectorData(vector)});
            }
        }
    });
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    HomeCurrency::setCachedCode(std::string("USD"));
    testing::useTwoCores();
    testing::Folder folder;
    ::setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 1);
    InferenceClient inference;
    PagesClient unused("unused.pages");
    const auto models =
        std::make_shared<LibraryModels>(testing::tinySession(inference, folder.path, 32768), inference, unused);
    Library library;
    // One word is embedded just to learn how long the model's vectors are, so that the stored ones
    // match the question's in length.
    fill(library, models->embed({"width"}).front().size());
    Asker asker = Asker::library(library.store, models);
    // The random-weight model rarely stops by itself: every answer is cut at 128 tokens.
    asker.stream = [models](const GenerateRequest& request, const Asker::Pieces& pieces, std::stop_token stop) {
        // The request comes in as const, so the limit is set on a copy. The generation step below
        // calls this same function.
        GenerateRequest capped = request;
        capped.maxTokens = 128;
        return models->generate(capped, false, pieces, stop);
    };
    const std::string question = "How much did I pay for City Water bills in 2024?";
    const std::string today = "2024-03-05";
    asker.ask(question, {}, today, {}); // loads the models and the vector index
    const QuestionRoute route = asker.plan(question, today).route;
    // Stops here rather than report a planning time that would include a model call.
    if (route == QuestionRoute::planner) {
        std::cerr << "the question went to the model planner\n";
        return 1;
    }

    std::vector<double> planning, search, prompt, first, generation, total, askFirst, askTotal;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        // The three steps depend on each other: the plan is made, then limited, then refined
        // against the store, and the search below uses the refined one.
        QuestionPlan plan = Spending::refinedPlan(asker.limit(asker.plan(question, today)), question, *asker.store);
        planning.push_back(since(start));

        auto step = Clock::now();
        // The documents the plan selects are found first, and their ids go into the search as a
        // set. Both parts count as search time.
        const std::vector<std::int64_t> candidates = Spending::documentIDs(plan, true, *asker.store);
        const std::vector<SearchResult> hits = SearchResult::keepStrong(asker.search->search(
            question, plan.search, std::set<std::int64_t>(candidates.begin(), candidates.end()), Asker::searchHits));
        search.push_back(since(step));

        step = Clock::now();
        std::vector<std::string> passages;
        for (const SearchResult& hit : hits) passages.push_back(asker.passage(hit));
        // From here passages, counts and shares run parallel to hits: the same index means the
        // same hit in each.
        std::vector<std::int64_t> counts = asker.count(passages, {});
        std::vector<std::int64_t> shares;
        std::int64_t left = asker.budget.tokens(Asker::searchBudget);
        // Hands out the budget in the order of the hits. Each passage gets the least of its own
        // length, what is left and the limit for one passage. With 1,000 tokens left, a limit of
        // 400 and lengths of 300, 500 and 600, the shares are 300, 400 and 300, and a fourth
        // passage gets none.
        for (std::size_t i = 0; i < counts.size() && left > 0; ++i) {
            shares.push_back(std::min({counts[i], left, asker.budget.tokens(Asker::passageTokens)}));
            left -= shares.back();
        }
        // Passages that got no share are dropped, so that the three lists passed to cutToShares
        // are equally long.
        passages.resize(shares.size());
        counts.resize(shares.size());
        const std::vector<Asker::ReadText> fitted = PassageBudget(asker).cutToShares(passages, counts, shares);
        std::vector<Citation> citations;
        // Index i ties the cut text to the hit it came from, so this relies on cutToShares keeping
        // the order. Citation numbers start at 1.
        for (std::size_t i = 0; i < fitted.size(); ++i)
            citations.push_back({static_cast<std::int64_t>(i) + 1,
                                 hits[i].documentID,
                                 hits[i].name,
                                 hits[i].section,
                                 fitted[i].text,
                                 hits[i].score,
                                 {},
                                 {},
                                 {},
                                 {}});
        const GenerateRequest request = AnswerText::prompt(question, citations, false, today);
        prompt.push_back(since(step));

        step = Clock::now();
        std::optional<double> firstPiece;
        asker.stream(request,
                     [&](const std::string&) {
                         // Measured from the start of the question and not of this step, so it
                         // includes planning, search and prompt building. Later pieces leave it as
                         // it is.
                         if (!firstPiece) firstPiece = since(start);
                     },
                     {});
        generation.push_back(since(step));
        total.push_back(since(start));
        // If nothing was streamed, the total stands in, so that the list still gets one value for
        // each run.
        first.push_back(firstPiece.value_or(total.back()));

        // The whole question is asked again on a clock of its own, so these figures share no time
        // with the split ones above.
        const auto asked = Clock::now();
        std::optional<double> askPiece;
        asker.ask(question, {}, today, [&](const std::string&) {
            if (!askPiece) askPiece = since(asked);
        });
        askTotal.push_back(since(asked));
        askFirst.push_back(askPiece.value_or(askTotal.back()));
    }
    // This adds up medians, and the percentage below divides by the same sum plus median
    // generation, not by the median total. With 10, 20 and 10 ms outside and 360 ms of generation
    // it is 40 of 400, or 10%.
    const double outside = median(planning) + median(search) + median(prompt);
    std::cout << "question over 1000 documents (10000 chunks), tiny models, planned by route \"" << rawValue(route)
              << "\", median of " << runs << " runs:\n"
              << "  planning " << median(planning) << " ms, search " << median(search) << " ms, prompt building "
              << median(prompt) << " ms, generation " << median(generation) << " ms\n"
              << "  first streamed piece " << median(first) << " ms, total " << median(total) << " ms\n"
              << "  outside generation " << outside << " ms = " << 100 * outside / (outside + median(generation))
              << "% of the total\n"
              << "  Asker::ask end to end: first piece " << median(askFirst) << " ms, total " << median(askTotal)
              << " ms\n";
}
