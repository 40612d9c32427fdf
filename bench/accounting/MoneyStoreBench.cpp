// Statement coverage and bill payment matching through the store, on a library of 10,000 or
// 50,000 bank lines against one statement of 5,000 transactions (a run of 1,000 of one amount
// among them) and 500 open bills:
//   bench_money_store [bank lines]
// The matching alone, against a plain Hopcroft-Karp over the same pairs: bench_coverage_matching
// and bench_hopcroft_karp.
#include "bench/accounting/CoverageData.h"

#include <store/ImportStore.h>
#include <store/money/BillPaymentStore.h>
#include <store/money/CoverageStore.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <unistd.h>

namespace {

using namespace qor;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Takes the start from the caller, so the result of the timed call can be kept in a variable and
// freed outside the measured time.
double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Turns the generated statement and bank lines into rows: one card statement as document 1, the
// bank lines on account 14, and the bills as documents from 100 up.
void fill(LibraryDatabase& database, const bench::CoverageData& data, int bills) {
    database.transaction([&](const SQLConnection& c) {
        c.execute("INSERT INTO documents (id, sha256, name, bytes, status, added_at, updated_at)\n"
                  "VALUES (1, 'statement', 'statement.pdf', 1, 'saved', 0, 0)");
        c.execute("INSERT INTO cards (document_id, type, date, issuer, title, summary, key_numbers, seconds, "
                  "account_number) VALUES (1, 'card_statement', '2025-12-31', 'Chase', '', '', '[]', 0, '1234')");
        // Ties the Chase card to account 14, the account the bank lines below are put on. The
        // literal breaks before 1234 so that the digits are not read as part of the hex escape.
        c.execute("INSERT INTO funding_accounts (source, issuer, account_id) VALUES ('card', ?1, 14)",
                  {"chase \xE2\x80\xA2\xE2\x80\xA2"
                   "1234"});
        // The sign is turned round, as a purchase is stored here as a positive amount: a generated
        // line of -2,500 cents becomes a purchase of 2,500.
        for (std::size_t i = 0; i < data.statement.size(); ++i)
            c.execute(
                "INSERT INTO transactions (document_id, ord, date, merchant, cents, kind) "
                "VALUES (1, ?1, ?2, ?3, ?4, 'purchase')",
                {std::int64_t(i), data.statement[i].date, "Shop " + std::to_string(i % 300), -data.statement[i].cents});
        // Bank amounts keep their sign. The index as occurrence tells apart lines that agree in
        // date, text and amount, which the long run of one amount makes likely.
        for (std::size_t i = 0; i < data.bank.size(); ++i)
            c.execute("INSERT INTO bank_imports (account_id, date, description, cents, occurrence, imported_at) "
                      "VALUES (14, ?1, ?2, ?3, ?4, 0)",
                      {data.bank[i].date, "SHOP " + std::to_string(i % 300), data.bank[i].cents, std::int64_t(i)});
        for (int b = 0; b < bills; ++b) {
            const std::int64_t id = 100 + b;
            c.execute("INSERT INTO documents (id, sha256, name, bytes, status, added_at, updated_at)\n"
                      "VALUES (?1, ?2, 'bill.pdf', 1, 'saved', 0, 0)",
                      {id, "bill" + std::to_string(b)});
            c.execute("INSERT INTO cards (document_id, type, date, total_cents, issuer, title, summary, key_numbers, "
                      "seconds, due_date) VALUES (?1, 'utility_bill', ?2, ?3, ?4, '', '', '[]', 0, ?2)",
                      {id, data.bank[std::size_t(b) * 7].date, -data.bank[std::size_t(b) * 7].cents,
                       "Shop " + std::to_string((b * 7) % 300)});
        }
    });
}

} // namespace

int main(int argc, char** argv) {
    // The argument changes the bank side alone; the statement and the bills keep their size, so
    // runs at 10,000 and 50,000 show how the time grows with bank lines.
    const std::size_t bankCount = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10000;
    const int bills = 500;
    const fs::path folder = fs::temp_directory_path() / ("qor-bench-money-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "Files");
    {
        auto database = std::make_shared<LibraryDatabase>(folder / "library.db", DatabaseKey(32, 7));
        ImportStore store(database, folder / "Files", SymmetricKey{});
        const auto data = bench::coverageData(bankCount, 5000);
        fill(*database, data, bills);
        std::vector<EventCandidate> candidates;
        // Builds the candidates in memory from the same lines as the stored bills. The id 100 + b,
        // the step of 7 and the shop name must stay in line with fill, or a candidate would no
        // longer describe the bill stored under its id.
        for (int b = 0; b < bills; ++b) {
            const auto& line = data.bank[std::size_t(b) * 7];
            candidates.emplace_back(EventKey{100 + b, line.date}, "Shop " + std::to_string((b * 7) % 300),
                                    std::vector<std::string>{}, -line.cents, line.date, true, false);
        }
        // Both calls are timed once, with no median, so small differences between runs mean
        // little. The clock starts afresh for the second, which leaves the coverage time out of
        // the matching.
        auto start = Clock::now();
        const auto covered = store.coverage().coveredLines();
        const double coverage = millisecondsSince(start);
        start = Clock::now();
        const auto paid = store.billPayments().matchBillPayments(candidates);
        const double matching = millisecondsSince(start);
        std::cout << bankCount << " bank lines, 5000 statement lines: coverage " << covered.size() << " lines in "
                  << coverage << " ms; bill matching " << paid << " of " << bills << " bills in " << matching
                  << " ms\n";
    }
    // Runs once the block above has closed the store and the database.
    fs::remove_all(folder);
}
