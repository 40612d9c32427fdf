// The second half of model reading on a long statement: a 600-line card answer decoded, converted,
// checked against its 20 pages and its dates held against the page dates; and the figure check of
// a 20-page document's prose. The reference is the JSON parse alone of the same answer.
#include <benchmark/benchmark.h>

#include "reading/ReplyCard.h"
#include "cards/FigureCheck.h"
#include "base/DayReading.h"
#include "base/HomeCurrency.h"
#include "cards/DateRepairs.h"
#include "cards/ProseCheck.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace {

using namespace qor;

// Makes one invented card statement per benchmark, outside the timed loop, so that the reading
// steps can be timed alone and chained over the same data. The same 600 lines feed every form the
// steps take: the model's answer as JSON text, the pages joined into one text, the pages one by
// one, and prose sentences quoting every third line. A few amounts in the answer and in the prose
// differ from the pages, so the checks meet figures that agree and figures that do not.
struct Statement {
    std::string reply;
    std::string pages;
    std::vector<std::string> pageTexts;
    std::string prose;
};

Statement statement() {
    Statement s;
    nlohmann::json reply = {{"document_type", "card_statement"},
                            {"issuer", "Harborlight Bank"},
                            {"title", "Card statement"},
                            {"key_numbers", {"4,512.10"}},
                            {"summary", "A month of card purchases."},
                            {"date", "2025-03-31"},
                            {"total_amount", 4512.10}};
    reply["transactions"] = nlohmann::json::array();
    char line[160];
    for (int page = 0; page < 20; ++page) {
        std::string text = "HARBORLIGHT BANK   Statement period 03/01/2025 - 03/31/2025   Page " +
                           std::to_string(page + 1) + " of 20\n";
        for (int i = 0; i < 30; ++i) {
            const int n = page * 30 + i;
            const long long cents = 1000 + (n * 7919) % 250000;
            const int day = 1 + n % 28;
            std::snprintf(line, sizeof line, "03/%02d  POS PURCHASE MERCHANT %04d   %lld.%02lld\n", day, n, cents / 100,
                          cents % 100);
            text += line;
            // The buffer is free again because text already holds its copy of the page line. The
            // page rows print month and day only, while the answer gives the full date.
            std::snprintf(line, sizeof line, "2025-03-%02d", day);
            // Every fiftieth amount misread by the model.
            const double amount = static_cast<double>(n % 50 == 0 ? cents * 10 : cents) / 100.0;
            reply["transactions"].push_back({{"date", line},
                                             {"merchant", "Merchant " + std::to_string(n)},
                                             {"amount", amount},
                                             {"kind", "purchase"},
                                             {"post_date", nullptr},
                                             {"reference", nullptr},
                                             {"type", "pos"},
                                             {"balance", nullptr}});
            if (i % 3 == 0) {
                std::snprintf(line, sizeof line, "On 03/%02d/2025 merchant %04d took %lld.%02lld. ", day, n,
                              cents / 100 + (n % 40 == 0), cents % 100);
                s.prose += line;
            }
        }
        s.pageTexts.push_back(text);
        // The form feed goes between pages only, so the joined text neither starts nor ends with a
        // separator.
        s.pages += (page ? "\n\f\n" : "") + text;
    }
    s.reply = reply.dump();
    return s;
}

void BM_JsonParseOf600LineAnswer(benchmark::State& state) {
    const Statement s = statement();
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(s.reply));
}
BENCHMARK(BM_JsonParseOf600LineAnswer)->Unit(benchmark::kMillisecond);

void BM_CardOf600LineAnswerCheckedAndDated(benchmark::State& state) {
    // The benchmarks that build a card or check figures each set the currency themselves, so any
    // one of them can be run alone by a name filter.
    HomeCurrency::setCachedCode(std::string("USD"));
    const Statement s = statement();
    for (auto _ : state) {
        // The card is built anew in each pass because the loop below writes dates into it; a card
        // kept from the pass before would no longer need the same work.
        DocumentCard card = ReplyCard::card(s.reply);
        benchmark::DoNotOptimize(FigureCheck::check(card, s.pages));
        // Both lookups are made once per pass and serve all 600 transactions.
        const auto printed = DayReading::printed(s.pages);
        const auto pairs = DateRepairs::dayMonthPairs(s.pages);
        for (auto& t : card.transactions)
            if (t.date && !printed.count(t.date->text()))
                t.date = CardDay::fromText(DateRepairs::yearlessDate(t.date->text(), pairs, textOf(card.date)));
        benchmark::DoNotOptimize(card);
    }
}
BENCHMARK(BM_CardOf600LineAnswerCheckedAndDated)->Unit(benchmark::kMillisecond);

void BM_CardOf600LineAnswer(benchmark::State& state) {
    HomeCurrency::setCachedCode(std::string("USD"));
    const Statement s = statement();
    for (auto _ : state) benchmark::DoNotOptimize(ReplyCard::card(s.reply));
}
BENCHMARK(BM_CardOf600LineAnswer)->Unit(benchmark::kMillisecond);

void BM_FigureCheckOf600LineCard(benchmark::State& state) {
    HomeCurrency::setCachedCode(std::string("USD"));
    const Statement s = statement();
    // The card is const and built before the loop, so each pass checks the same card and its
    // conversion is not timed.
    const DocumentCard card = ReplyCard::card(s.reply);
    for (auto _ : state) benchmark::DoNotOptimize(FigureCheck::check(card, s.pages));
}
BENCHMARK(BM_FigureCheckOf600LineCard)->Unit(benchmark::kMillisecond);

void BM_PageDatesOf20Pages(benchmark::State& state) {
    const Statement s = statement();
    for (auto _ : state) benchmark::DoNotOptimize(DayReading::printed(s.pages));
}
BENCHMARK(BM_PageDatesOf20Pages)->Unit(benchmark::kMillisecond);

void BM_ProseFigureCheckOf20Pages(benchmark::State& state) {
    HomeCurrency::setCachedCode(std::string("USD"));
    const Statement s = statement();
    for (auto _ : state) benchmark::DoNotOptimize(ProseCheck::check(s.prose, s.pageTexts));
}
BENCHMARK(BM_ProseFigureCheckOf20Pages)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
