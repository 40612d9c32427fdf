// The figure check on a long document: a 20-page statement with 600 lines.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "cards/DocumentCard.h"
#include "cards/FigureCheck.h"
#include "base/HomeCurrency.h"

namespace {

using namespace qor;

// Times the figure check, the page model it offers, and the arithmetic check of a bank statement,
// each on 600 generated lines. statement() writes the page text and the matching card side by side
// from the same amounts, and the first two benchmarks use that pair; the third fills a card of its
// own and needs no text. Inputs come from fixed formulas, so runs are comparable.
struct Statement {
    std::string pages;
    DocumentCard card;
};

// 600 money movements over 20 pages in the usual statement layout; every
// tenth line printed in a European format, and a few amounts misread.
Statement statement() {
    Statement s;
    s.card.type = DocumentKind::invoice;
    Cents balance = 500000, sum = 0;
    char line[160];
    for (int page = 0; page < 20; ++page) {
        // The separator goes between pages, so 20 pages get 19.
        if (page > 0) s.pages += FigureCheck::pageSeparator;
        s.pages += "FIRST HARBOR BANK   Statement period 03/01/2025 - 03/31/2025   Page " + std::to_string(page + 1) +
                   " of 20\n";
        s.pages += "Date   Description                         Amount      Balance\n";
        for (int i = 0; i < 30; ++i) {
            int n = page * 30 + i;
            // Spreads amounts between 10.00 and 2,509.99 without a random source: n = 0 gives
            // 1000, n = 1 gives 8919.
            Cents cents = 1000 + (n * 7919) % 250000;
            balance -= cents;
            sum += cents;
            // These lines use a decimal comma and no minus sign: 10,00 EUR for n = 0, against
            // -89.19 for n = 1.
            if (n % 10 == 0)
                std::snprintf(line, sizeof line, "03/%02d  Kartenzahlung Laden %04d   %lld,%02lld EUR   %lld.%02lld\n",
                              1 + n % 28, n, static_cast<long long>(cents / 100), static_cast<long long>(cents % 100),
                              static_cast<long long>(balance / 100), static_cast<long long>(balance % 100));
            else
                std::snprintf(line, sizeof line, "03/%02d  POS PURCHASE MERCHANT %04d   -%lld.%02lld   %lld.%02lld\n",
                              1 + n % 28, n, static_cast<long long>(cents / 100), static_cast<long long>(cents % 100),
                              static_cast<long long>(balance / 100), static_cast<long long>(balance % 100));
            s.pages += line;
            CardItem item;
            item.description = "Merchant " + std::to_string(n);
            // Hits n = 0, 97, 194 and so on, seven items in all. For n = 97 the page says 191.43
            // and the card 1914.30, while sum keeps the printed amount.
            item.cents = n % 97 == 0 ? cents * 10 : cents; // a moved decimal point now and then
            s.card.items.push_back(item);
        }
    }
    // Adding 100 and dropping the first digit keeps two places: 5 cents become 105, then "05".
    s.pages += "Total purchases " + std::to_string(sum / 100) + "." + std::to_string(100 + sum % 100).substr(1) + "\n";
    s.card.subtotalCents = sum;
    s.card.totalCents = sum;
    s.card.keyNumbers = {"Total purchases", "03/31/2025"};
    s.card.summary = "A month of card purchases. The largest was 2,499.99 at a shop.";
    return s;
}

void BM_FigureCheckOf600Lines(benchmark::State& state) {
    // Set in each benchmark, so results do not depend on which ones run before it.
    HomeCurrency::setCachedCode(std::string("USD"));
    auto s = statement();
    // The card and text are built above the loop and stay out of the timing. DoNotOptimize keeps
    // the unused result from being removed.
    for (auto _ : state) benchmark::DoNotOptimize(FigureCheck::check(s.card, s.pages));
    state.SetLabel("one card per iteration");
}
BENCHMARK(BM_FigureCheckOf600Lines)->Unit(benchmark::kMillisecond);

void BM_PageModelOf20Pages(benchmark::State& state) {
    HomeCurrency::setCachedCode(std::string("USD"));
    auto s = statement();
    for (auto _ : state) benchmark::DoNotOptimize(FigureCheck::Page(s.pages, false));
}
BENCHMARK(BM_PageModelOf20Pages)->Unit(benchmark::kMillisecond);

void BM_StatementArithmeticOf600Lines(benchmark::State& state) {
    HomeCurrency::setCachedCode(std::string("USD"));
    DocumentCard card;
    card.type = DocumentKind::bankStatement;
    card.statement = CardStatement{};
    card.statement->openingCents = 500000;
    Cents balance = 500000;
    for (int n = 0; n < 600; ++n) {
        CardTransaction t;
        t.cents = 1000 + n;
        t.kind = CardTransaction::Kind::purchase;
        t.date = CardDay::fromText("2025-03-15");
        // Subtracted before it is stored, so each line holds the balance after its own purchase:
        // 499000 for the first, -279700 for the last, which also becomes closingCents.
        balance -= t.cents;
        t.balanceCents = balance;
        card.transactions.push_back(t);
    }
    card.statement->closingCents = balance;
    for (auto _ : state) benchmark::DoNotOptimize(card.problems());
}
BENCHMARK(BM_StatementArithmeticOf600Lines)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
