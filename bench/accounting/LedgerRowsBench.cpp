// The ledger row loader against the store reads it makes, timed alone, over a library of 2,000
// documents of 50 transactions each and 50,000 bank lines:
//   bench_ledger_rows [documents] [bank lines]
// Prints the median of five runs of each and their ratio, then each read's own median.
#include "bench/BenchMedian.h"
#include <store/ImportStore.h>
#include <store/cards/CardStore.h>
#include <store/money/CategoryStore.h>
#include <store/money/CoverageStore.h>
#include <store/books/BankLineStore.h>
#include <store/books/ChartOfAccountsStore.h>
#include <store/books/BookRecordStore.h>
#include <ledger/LedgerTransaction.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <unistd.h>

namespace {

using namespace qor;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Day n counts through 2025 in months of 28 days, so the result is a real date whatever the month,
// and it starts again after 336 days. day(0) is 2025-01-01, day(30) is 2025-02-03, day(335) is
// 2025-12-28 and day(336) is 2025-01-01 again. Callers can therefore pass sums such as d + t
// without checking a range, as long as n is not negative.
std::string day(int n) {
    const int month = 1 + (n / 28) % 12, date = 1 + n % 28;
    char text[11];
    std::snprintf(text, sizeof text, "2025-%02d-%02d", month, date);
    return text;
}

// Indexed by the document number modulo 10, so the mix is fixed: half receipts, a fifth card
// statements, and a tenth each of bank statements, bills and invoices. Document 12 takes entry 2,
// a card statement.
const char* const types[] = {"receipt", "receipt", "card_statement", "bank_statement", "bill",
                             "invoice", "receipt", "card_statement", "receipt",        "receipt"};

// Writes the whole library in one transaction, so the rows are committed once and not one by one.
// Everything is worked out from the loop counters, with no random source, so two runs with the
// same arguments time the same rows.
void fill(LibraryDatabase& database, int documents, int bankLines) {
    database.transaction([&](const SQLConnection& c) {
        // The issuer text is lower case, then two bullets and the last four digits, to go with the
        // Chase statements below, whose account number ends in 1234. The literal is split before
        // 1234 because a hex escape takes in every hex digit that follows it, and the digits would
        // otherwise become part of the last bullet byte.
        c.execute("INSERT INTO funding_accounts (source, issuer, account_id) VALUES ('card', ?1, 14)",
                  {"chase \xE2\x80\xA2\xE2\x80\xA2"
                   "1234"});
        // Numbering starts at 1 because d is also the document id that cards, transactions and the
        // category rows further down refer to.
        for (int d = 1; d <= documents; ++d) {
            const std::string type = types[d % 10];
            c.execute("INSERT INTO documents (id, sha256, name, bytes, status, added_at, updated_at)\n"
                      "VALUES (?1, ?2, ?3, 1, 'saved', ?1, 0)",
                      {std::int64_t(d), "doc" + std::to_string(d), type + std::to_string(d) + ".pdf"});
            // Card statements share the issuer Chase, while the other types get a shop name of
            // their own. The date is bound once and serves as the due date too.
            c.execute(
                "INSERT INTO cards (document_id, type, date, issuer, title, summary, key_numbers, seconds, "
                "account_number, category, due_date) VALUES (?1, ?2, ?3, ?4, '', '', '[]', 0, '4111 1234', "
                "'Groceries', ?3)",
                {std::int64_t(d), type, day(d), type == "card_statement" ? "Chase" : "Shop " + std::to_string(d)});
            // Amounts run from 100 to 9,099 cents, and the shop moves on with d + t, so
            // neighbouring documents share merchants and dates. Every eleventh transaction from
            // the first is a refund: t = 0, 11, 22, 33 and 44, five in each document.
            for (int t = 0; t < 50; ++t)
                c.execute("INSERT INTO transactions (document_id, ord, date, merchant, cents, kind) "
                          "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                          {std::int64_t(d), std::int64_t(t), day(d + t), "Shop " + std::to_string((d + t) % 300),
                           std::int64_t(100 + (d * 50 + t) % 9000), t % 11 == 0 ? "refund" : "purchase"});
        }
        // Seven lines share a day, a third of them go to account 14 and every fifth is a deposit
        // of 2,500 cents. The occurrence is the line's own number, which keeps lines apart even
        // where the other values repeat. A quarter carry a category: i is then a multiple of 4, so
        // 1 + i % 10 gives 1, 3, 5, 7 or 9.
        for (int i = 0; i < bankLines; ++i)
            c.execute("INSERT INTO bank_imports (account_id, date, description, cents, occurrence, imported_at, "
                      "category_id) VALUES (?1, ?2, ?3, ?4, ?5, 0, ?6)",
                      {std::int64_t(i % 3 == 0 ? 14 : 1), day(i / 7), "SHOP " + std::to_string(i % 300) + " FEE",
                       std::int64_t(i % 5 == 0 ? 2500 : -(100 + i % 9000)), std::int64_t(i),
                       i % 4 == 0 ? SQLValue(std::int64_t(1 + i % 10)) : SQLValue()});
        // The class keys step by 20, from import:1 to import:39981, and are written only if class
        // 1 exists, so a chart without it leaves that table empty and raises no error. With fewer
        // than 2,000 documents the ids in the category rows come round again, but the cents still
        // differ by k.
        for (int k = 0; k < 2000; ++k) {
            c.execute("INSERT OR IGNORE INTO transaction_classes (key, class_id) SELECT ?1, 1 "
                      "WHERE EXISTS (SELECT 1 FROM classes WHERE id = 1)",
                      {"import:" + std::to_string(k * 20 + 1)});
            c.execute("INSERT OR IGNORE INTO transaction_categories (document_id, date, merchant, cents, category_id) "
                      "SELECT ?1, ?2, ?3, ?4, 2",
                      {std::int64_t(1 + k % documents), day(1 + k % documents), "Shop " + std::to_string(k % 300),
                       std::int64_t(100 + k)});
        }
        c.execute("INSERT INTO merchant_rules (merchant, category_id) VALUES ('shop 1', 3), ('shop 29', 4)");
    });
}

// What the work returns is dropped inside the call, so freeing a large result counts towards its
// time. The loader and the reads are both measured this way, which keeps their ratio fair.
template <class Work>
double timed(Work work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    const int documents = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int bankLines = argc > 2 ? std::atoi(argv[2]) : 50000;
    // The process id in the name keeps two benches running at once out of each other's files.
    const fs::path folder = fs::temp_directory_path() / ("qor-bench-ledger-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "Files");
    {
        auto database = std::make_shared<LibraryDatabase>(folder / "library.db", DatabaseKey(32, 7));
        ImportStore store(database, folder / "Files", SymmetricKey{});
        fill(*database, documents, bankLines);
        // Each read the loader makes, timed alone, so a read that grows faster than the rows shows.
        const std::pair<const char*, std::function<void()>> parts[] = {
            {"incompletely read pages",
             [&] {
                 // Goes to the database directly, where the other parts call a store. The fill
                 // writes no pages, so this times the query without matches from it.
                 database->withConnection([](const SQLConnection& c) {
                     return c.query("SELECT DISTINCT p.document_id FROM pages p WHERE "
                                    "(p.note LIKE 'cut off%' OR p.note LIKE 'read incompletely%')");
                 });
             }},
            {"covered lines", [&] { store.coverage().coveredLines(); }},
            {"account holders", [&] { store.cards().accountHolders(); }},
            {"transaction listing", [&] { store.cards().transactionListing(); }},
            {"accounts", [&] { store.chart().accounts(); }},
            {"bank imports", [&] { store.bankLines().bankImportsAsImported(); }},
            {"categories", [&] { store.categories().transactionCategories(); }},
            {"categorized transactions", [&] { store.categories().categorizedTransactions(); }},
            {"merchant rules", [&] { store.categories().merchantRules(); }},
            {"transaction links", [&] { store.bookRecords().transactionLinks(); }},
            {"transaction classes", [&] { store.bookRecords().transactionClasses(); }},
        };
        std::vector<double> loads, reads;
        std::vector<std::vector<double>> partTimes(std::size(parts));
        std::size_t rows = 0;
        // Loader and reads take turns within a run, so a machine that slows down midway weighs on
        // both sides.
        for (int run = 0; run < 5; ++run) {
            loads.push_back(timed([&] { rows = loadLedgerTransactions(store, false).size(); }));
            double read = 0;
            for (std::size_t p = 0; p < std::size(parts); ++p) {
                partTimes[p].push_back(timed(parts[p].second));
                // The reads are added up per run and the median is taken of those sums. The part
                // medians printed below may come from different runs, so they need not add up to
                // the total.
                read += partTimes[p].back();
            }
            reads.push_back(read);
        }
        // A loader at 120 ms over reads at 80 ms prints a ratio of 1.5.
        const double load = median(loads), read = median(reads);
        std::cout << documents << " documents x 50 transactions, " << bankLines << " bank lines: " << rows
                  << " rows\nloader " << load << " ms, store reads alone " << read << " ms, ratio " << load / read
                  << "\n";
        for (std::size_t p = 0; p < std::size(parts); ++p)
            std::cout << "  " << parts[p].first << " " << median(partTimes[p]) << " ms\n";
    }
    // Comes after the inner block, which has by then destroyed the store and its database handle,
    // so the folder is not removed under an open library.
    fs::remove_all(folder);
}
