// An insight make through the scripted inference service: a period's 75 facts with their
// transactions go out, five notes come back and are checked, kept and shown on the insights card.
// Measured: the whole make, from the click to the repainted card, and, as the reference, the same
// request sent straight to the service and answered, in turns within one run. Our time is the
// difference: the prompt, the thread hand-over, the check, the cache and the card. Offscreen.

// The service's messages name a field "slots", which Qt's keyword macro would swallow: they come
// before any Qt header.
#include <QorInference/InferenceClient.h>
#include <reading/LibraryModels.h>
#include <QorInference/ModelCatalog.h>
#include <reading/ModelSession.h>
#include <QorPages/PagesClient.h>

#include "bench/BenchLibrary.h"
#include "bench/BenchMedian.h"

#include "appearance/AppStyle.h"
#include "accounting/insights/InsightCache.h"
#include "accounting/insights/LedgerInsightsCard.h"
#include "models/ModelsModel.h"

#include <QorInference/ModelStore.h>

#include <base/HomeCurrency.h>

#include <QApplication>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using namespace qor;
using Clock = std::chrono::steady_clock;
using Script = nlohmann::json;

// Also sets the length of the service's script, so both change together.
constexpr int rounds = 40;

// Amounts are in cents: 184250 is the $1,842.50 that the second note quotes. The figures here and
// the texts in notes() must change together.
std::vector<InsightFact> periodFacts() {
    std::vector<InsightFact> facts{{"Revenue, this period", InsightFact::Money{812000}, {}},
                                   {"Revenue, previous", InsightFact::Money{790000}, {}},
                                   {"Expenses, this period", InsightFact::Money{184250}, {}},
                                   {"Expenses, previous", InsightFact::Money{210600}, {}},
                                   {"Expenses in money vs previous", InsightFact::Change{-26350}, {}},
                                   {"Expenses vs previous", InsightFact::Percent{-12.5}, {}}};
    // The order counts: the index goes into each category's figures, and the notes quote those of
    // Groceries (0), Rent (1) and Dining (2).
    const char* const categories[] = {"Groceries", "Rent",  "Dining",    "Transport", "Utilities", "Insurance",
                                      "Software",  "Phone", "Household", "Travel",    "Health",    "Uncategorized"};
    for (int c = 0; c < 12; ++c) {
        // The same twelve rows go with all four facts of a category. Every third row, from the
        // first, has no value in its last field.
        std::vector<InsightRow> rows;
        for (int r = 0; r < 12; ++r)
            rows.push_back({"2026-03-" + std::to_string(10 + r),
                            std::string(categories[c]) + " Markt Nr. " + std::to_string(r), 1000 + 137 * r + c,
                            r % 3 ? std::optional<std::int64_t>(100 * c + r) : std::nullopt});
        const std::string label = std::string("Expenses: ") + categories[c];
        // For Rent, c = 1: 42010 - 2000 is 40010, 38000 - 1500 is 36500, the change is 4010 - 500
        // = 3510 and the percentage 10.6 - 1 = 9.6, as its note says.
        facts.push_back({label + ", this period", InsightFact::Money{42010 - 2000 * c}, rows});
        facts.push_back({label + ", previous", InsightFact::Money{38000 - 1500 * c}, rows});
        facts.push_back({label + " in money vs previous", InsightFact::Change{4010 - 500 * c}, rows});
        facts.push_back({label + " vs previous", InsightFact::Percent{10.6 - c}, rows});
    }
    for (int f = 0; f < 8; ++f)
        facts.push_back({"Finding, Fee Charged: Bank fee " + std::to_string(f) + " on Mar 5, 2026 (A fee)",
                         InsightFact::Money{350 + f},
                         {{"2026-03-05", "Bank fee", 350 + f, std::nullopt}}});
    for (const char* month : {"January 2026", "February 2026", "March 2026"})
        facts.push_back({std::string("Expenses in ") + month, InsightFact::Money{61000}, {}});
    return facts;
}

// The answer is JSON within JSON: "text" holds the dumped insights object as a string, not as a
// nested object.
Script notes() {
    Script list = Script::array();
    list.push_back({{"title", "Groceries came to $420.10"}, {"detail", "Up 10.6% against the previous period."}});
    list.push_back({{"title", "Spending fell 12.5%"}, {"detail", "Expenses fell by $263.50 to $1,842.50."}});
    list.push_back({{"title", "A fee of $3.50 may be worth a look"}, {"detail", "Bank fees may be avoidable."}});
    list.push_back({{"title", "Rent was $400.10"}, {"detail", "Rent rose 9.6% on $365.00 before."}});
    // No fact carries $999.99, unlike the amounts in the other four notes, so this one gives the
    // check a figure without a source.
    list.push_back({{"title", "Dining doubled"}, {"detail", "You spent $999.99 on dining."}});
    return {{"text", Script{{"insights", list}}.dump()}};
}

// Gives each name a descriptor of its own, duplicated from standard input, so the list has the
// length asked for without any model file being opened.
std::vector<UniqueFd> noFiles(const std::vector<std::string>& names, const std::string&) {
    std::vector<UniqueFd> files;
    for (std::size_t i = 0; i < names.size(); ++i) files.emplace_back(::dup(STDIN_FILENO));
    return files;
}

} // namespace

int main(int argc, char** argv) {
    // Qt picks its platform when QApplication is constructed, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    registerAppFonts();
    HomeCurrency::setCachedCode(std::string("USD"));
    BenchLibrary library("insights");
    const std::filesystem::path service = library.folder / "service";
    std::filesystem::create_directories(service);
    std::filesystem::create_symlink(QOR_SCRIPTED_INFERENCE, service / "quorrel-inference");
    // One request warms up, then each round sends one directly and one through the make: 1 + 2 *
    // 40 = 81 answers, and the script holds 82. The parentheses around the count matter, as braces
    // would make a list of two elements.
    std::ofstream(service / "script.json") << Script(std::vector<Script>(2 * rounds + 2, notes())).dump();
    ::setenv("QOR_SERVICE_DIR", service.c_str(), 1);
    ::setenv("QOR_READING_SCRIPT", (service / "script.json").c_str(), 1);
    ::setenv("QOR_READING_RECORD", "/dev/null", 1);
    // A make waits for the model files: stand-ins by their names, which the scripted service never reads.
    const std::filesystem::path modelFiles = library.folder / "models";
    std::filesystem::create_directories(modelFiles);
    for (const std::string& file : ModelStore::files(ModelsModel::modelSet()))
        std::ofstream(modelFiles / file) << "GGUF";
    ::setenv("QOR_TEST_MODELS", modelFiles.c_str(), 1);
    ModelsModel::shared().check(false);
    // Polls while handling events, and gives up with exit code 1 after a minute rather than
    // hanging.
    for (const auto limit = Clock::now() + std::chrono::minutes(1); !ModelsModel::shared().ready();) {
        if (Clock::now() > limit) {
            std::printf("the stand-in model files weren't found ready\n");
            return 1;
        }
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }

    // Declared outside the block below, since the results are printed after the client and the
    // store are gone.
    double total = 0, alone = 0;
    std::vector<double> makes, requests, ours;
    std::size_t kept = 0;
    {
        InferenceClient client;
        PagesClient pages("unused.pages");
        // Built on client and pages, so it is declared after them and this reference to it goes
        // before they do.
        const auto models = std::make_shared<LibraryModels>(
            ModelSession::make(client, ModelCatalog::row(MemoryTier::lite), {}, noFiles), client, pages);
        // Moves the store out of the library: library.store must not be used from here on.
        const std::shared_ptr<ImportStore> store(std::move(library.store));
        InsightCache& cache = InsightCache::shared();
        // The lambda refers to the local store and models while the cache is a shared object that
        // outlives this block, so opened is cleared before the block ends.
        cache.opened = [&] { return InsightCache::Opened{store, models}; };
        const std::vector<InsightFact> facts = periodFacts();
        LedgerInsightsCard card(facts, [](std::int64_t) {});
        card.resize(560, 900);
        card.show();
        QApplication::processEvents();
        // The first request starts the service and loads the model.
        models->generate(LedgerInsights::request(facts), true);

        // The direct request and the make alternate, so a drift in the machine's speed touches
        // both about equally.
        for (int round = 0; round < rounds; ++round) {
            auto start = Clock::now();
            models->generate(LedgerInsights::request(facts), true);
            requests.push_back(millisecondsSince(start));

            start = Clock::now();
            // The make goes on after this call returns. The loop below handles events until the
            // cache is no longer working, so the wait is part of the measured time.
            cache.make(facts);
            while (cache.working()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            // repaint() paints before it returns, where update() would only schedule it, so the
            // painting falls within the time.
            card.repaint();
            makes.push_back(millisecondsSince(start));
            // The difference is taken within each round. The median printed later is that of these
            // differences, not the difference of the two medians.
            ours.push_back(makes.back() - requests.back());
        }
        // Counts the notes kept from the last make only, and 0 if the cache has none for these
        // facts.
        kept = cache.made(facts) ? cache.made(facts)->insights.size() : 0;
        total = median(makes);
        alone = median(requests);
        // Drops the references to store and models before they go out of scope.
        cache.opened = {};
        client.quit();
    }
    ::unsetenv("QOR_SERVICE_DIR");
    // The facts are built anew for their count, because the list used above has gone with its
    // block.
    std::printf("insight make through the scripted service, %d facts, 5 notes (%zu kept), %d rounds:\n",
                static_cast<int>(periodFacts().size()), kept, rounds);
    std::printf("  whole make to repainted card: median %.2f ms\n", total);
    std::printf("  the same request to the service alone (reference): median %.2f ms\n", alone);
    std::printf("  our time outside the service: median %.2f ms\n", median(ours));
    std::printf("  ratio make / service alone (medians): %.2f\n", alone > 0 ? total / alone : 0.0);
    return 0;
}
