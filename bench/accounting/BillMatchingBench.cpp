// Bill payment selection over the payment lines of the store figures: every open bill compared
// with every remaining line, against the lines indexed by amount. Both must pick the same lines.
//   bench_bill_matching [payment lines] [bills]
#include "bench/accounting/CoverageData.h"

#include <money/EventPaymentMatch.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>

namespace {

using namespace qor;
using Clock = std::chrono::steady_clock;

// Builds payment lines and bills from one set of generated bank lines, then times two ways of
// giving each bill a line. Both ways take the bills in order and drop a line once it is picked, so
// an early pick narrows what later bills can get. The two lists of picks are then compared in
// full, and the exit code says whether they agree.
double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Each bill's line in bill order, or none.
using Picks = std::vector<std::optional<PaymentLine>>;

Picks allPairs(std::vector<PaymentLine> lines, const std::vector<EventCandidate>& bills) {
    Picks picks;
    for (const EventCandidate& bill : bills) {
        // An empty list is answered here with none, so the matcher is asked only while lines
        // remain.
        const auto best = lines.empty() ? std::nullopt : EventPaymentMatch::bestPayment(bill, lines);
        picks.push_back(best ? std::optional(best->first) : std::nullopt);
        // Erases one line equal to the pick, so a duplicate of it stays available to later bills.
        if (best) lines.erase(std::find(lines.begin(), lines.end(), best->first));
    }
    return picks;
}

Picks indexed(std::vector<PaymentLine> lines, const std::vector<EventCandidate>& bills) {
    PaymentLinePool pool(std::move(lines));
    Picks picks;
    for (const EventCandidate& bill : bills) {
        const auto best = pool.empty() ? std::nullopt : pool.best(bill);
        // The line is stored before remove is called, because the position in best refers to the
        // pool as it stands now.
        picks.push_back(best ? std::optional(pool[*best]) : std::nullopt);
        if (best) pool.remove(*best);
    }
    return picks;
}

} // namespace

int main(int argc, char** argv) {
    const std::size_t lineCount = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10000;
    const std::size_t billCount = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 500;
    const auto data = bench::coverageData(lineCount, 5000);
    std::vector<PaymentLine> lines;
    for (std::size_t i = 0; i < data.bank.size(); ++i)
        lines.push_back({std::nullopt, data.bank[i].date, "SHOP " + std::to_string(i % 300), -data.bank[i].cents,
                         i % 5 == 0 ? std::optional(CardTransaction::Kind::payment) : std::nullopt});
    std::vector<EventCandidate> bills;
    for (std::size_t b = 0; b < billCount; ++b) {
        const BankLine& line = data.bank[(b * 7) % data.bank.size()];
        bills.emplace_back(EventKey{std::int64_t(100 + b), line.date}, "Shop " + std::to_string((b * 7) % 300),
                           std::vector<std::string>{}, -line.cents, line.date, true, b % 3 == 0);
    }
    auto start = Clock::now();
    // Both functions take the lines by value, so each timing includes a copy, and the second also
    // the building of the pool.
    const Picks reference = allPairs(lines, bills);
    const double before = millisecondsSince(start);
    start = Clock::now();
    const Picks picks = indexed(lines, bills);
    const double after = millisecondsSince(start);
    const auto paid = std::count_if(picks.begin(), picks.end(), [](const auto& p) { return p.has_value(); });
    std::cout << lineCount << " payment lines, " << billCount << " bills, " << paid << " paid: all pairs " << before
              << " ms, indexed by amount " << after << " ms (" << before / after << "x)"
              << (picks == reference ? "" : "; THE PICKS DIFFER") << "\n";
    return picks == reference ? 0 : 1;
}
