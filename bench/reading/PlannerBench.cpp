// The model planner on the small real models of scripts/models: for each question, the seconds,
// the tokens written and the plan kept after the question's own words are held against it, with
// the request as the planner sends it and with the reference request (the schema's lists bounded
// at 8 items, 512 tokens), in the same run, so that the ratio stands whatever the load.
//
// Run by hand, with QOR_SMALL_MODEL_FILES naming the folder scripts/models prints:
//   bench_planner [runs]
#include "bench/BenchSmallModels.h"

#include <base/HomeCurrency.h>
#include <reading/LibraryModels.h>
#include <search/NamedFilters.h>
#include <search/QueryPlanner.h>

#include <QorPages/PagesClient.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>

namespace {

using namespace qor;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string joined(const std::vector<std::string>& texts) {
    std::string all;
    for (const std::string& text : texts) all += (all.empty() ? "" : ",") + text;
    return all;
}

// What a plan keeps, on one line.
std::string kept(const std::string& text, const std::string& question, const QuestionDates::Day& today) {
    QuestionPlan plan;
    try {
        // As the asker holds it, in a library that knows no payee.
        plan = NamedFilters::withNamedPayees(NamedFilters::only(QueryPlanner::plan(text, question), question, today),
                                             question, {});
    } catch (const nlohmann::json::exception&) {
        return "unreadable";
    }
    std::string line = std::string("aggregate ") + (plan.aggregate ? rawValue(*plan.aggregate) : "none");
    line += " merchants [" + joined(plan.merchants) + "] types [" + joined(plan.types) + "] keywords [" +
            joined(plan.keywords) + "]";
    if (plan.dates.from || plan.dates.to)
        line += " dates " + plan.dates.from.value_or("") + ".." + plan.dates.to.value_or("");
    for (const int year : plan.dates.years) line += " year " + std::to_string(year);
    if (plan.minCents) line += " min " + std::to_string(*plan.minCents);
    if (plan.maxCents) line += " max " + std::to_string(*plan.maxCents);
    return line;
}

} // namespace

int main(int argc, char** argv) {
    const auto folder = smallModelFolderOrSay();
    if (!folder) return 2;
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    testing::useTwoCores();
    ::setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 0);
    ::setenv("QOR_SMALL_MODELS", folder->c_str(), 1);
    HomeCurrency::setCachedCode(std::string("USD"));
    InferenceClient inference;
    PagesClient unused("unused.pages");
    LibraryModels models(testing::smallSession(inference, *folder), inference, unused);

    const QuestionDates::Day today{std::chrono::year{2026}, std::chrono::month{12}, std::chrono::day{31}};
    const std::vector<std::string> questions{
        "How much did Oakline Plumbing charge?",
        "costco recpts over $50 from 2025",
        "how much did I spend on gas last month",
        "what is my accountant's email address",
        "What did Bright Smile Dental bill me in March?",
        "invoices from 2024 over $200",
        "when does my car insurance renew",
        "How much data did I use on my phone plan?",
        "my bills and statements from 2024",
        "letters since june",
        "Quittungen vom März 2025",
        "How many kWh did the meter record in February 2024?",
        "What is the total due on the Pixelgrove Design Studio invoice?",
    };
    using Variant = std::pair<const char*, std::function<GenerateRequest(const std::string&)>>;
    const std::vector<Variant> variants{
        {"reference",
         [&](const std::string& q) {
             GenerateRequest request = QueryPlanner::request(q, today);
             request.jsonSchema = QueryPlanner::schema;
             request.maxTokens = 512;
             return request;
         }},
        {"planner", [&](const std::string& q) { return QueryPlanner::request(q, today); }},
    };
    // Loads the model and keeps the system prompt's prefix, as a second question of the day finds it.
    models.generate(QueryPlanner::request("warm up", today), false);

    const double loadBefore = loadAverageNow();
    std::vector<double> totals(variants.size(), 0);
    for (int run = 0; run < runs; ++run)
        for (const std::string& question : questions)
            for (std::size_t v = 0; v < variants.size(); ++v) {
                const auto start = Clock::now();
                const GenerateReply reply = models.generate(variants[v].second(question), false);
                const double seconds = since(start);
                totals[v] += seconds;
                std::printf("%-9s %6.2f s %4lld tokens %-10s %s\n  -> %s\n", variants[v].first, seconds,
                            static_cast<long long>(reply.generatedTokens), rawValue(reply.stop), question.c_str(),
                            kept(reply.text, question, today).c_str());
                if (run == 0) std::printf("  %s\n", reply.text.c_str());
            }
    std::printf("load average %.2f before, %.2f after\n", loadBefore, loadAverageNow());
    for (std::size_t v = 0; v < variants.size(); ++v)
        std::printf("%-9s %7.2f s for %zu questions, %.2f of the reference\n", variants[v].first, totals[v],
                    questions.size() * static_cast<std::size_t>(runs), totals[v] / totals[0]);
    inference.quit();
    return 0;
}
