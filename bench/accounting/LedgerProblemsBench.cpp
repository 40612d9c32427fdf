// The check of the journal against the history log at size:
//   bench_ledger_problems [entries]  the check over that many posted entries (100,000 by default),
//                                    against SHA-256 over the same digest texts alone, in memory;
//                                    then the same with SQLCipher's default page cache
#include "bench/BenchLibrary.h"

#include <store/ImportStore.h>
#include <store/books/ChartOfAccountsStore.h>
#include <store/books/JournalStore.h>
#include <books/JournalEntry.h>
#include <base/LowerHex.h>

#include <openssl/evp.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace qor;
using Clock = std::chrono::steady_clock;

// Posts every entry in one transaction, each with the event posting records for it.
void fillJournal(ImportStore& store, std::size_t entries) {
    const std::vector<LedgerAccount> accounts = store.chart().accounts();
    // The events are gathered in posting order and returned together, which hands them to the
    // custody transaction that encloses the inserts.
    store.custodyTransaction([&](const SQLConnection& c) {
        std::vector<CustodyEvent> events;
        events.reserve(entries);
        for (std::size_t i = 0; i < entries; ++i) {
            const std::int64_t cents = std::int64_t(i % 9973) + 1;
            // Pads the month without a branch: 101 to 112 lose their first digit and become "01"
            // to "12". The days run from 10 to 27, so they have two digits and exist in every
            // month.
            const std::string month = std::to_string(101 + i % 12).substr(1);
            // One line debits and the other credits the same cents, so the entry balances.
            EntryDraft draft{
                "2025-" + month + "-" + std::to_string(10 + i % 18),
                "Bench entry " + std::to_string(i % 500),
                std::nullopt,
                std::nullopt,
                {{accounts[i % accounts.size()].id, cents, 0}, {accounts[(i * 7 + 3) % accounts.size()].id, 0, cents}}};
            events.push_back(insertEntry(draft, c).second);
        }
        return events;
    });
}

// Must give byte for byte the text that JournalEntry::digest() hashes; main compares the two.
// Entry 7 with 7 cents between accounts 3 and 5 gives "v1|7|2025-07-16|Bench entry
// 6|||3:7:0;5:0:7", where absent ids leave their fields empty but keep the bars.
std::string digestText(const JournalEntry& entry) {
    auto decimal = [](const std::optional<std::int64_t>& value) { return value ? std::to_string(*value) : ""; };
    std::string text = "v1|" + std::to_string(entry.id) + "|" + entry.date + "|" + entry.memo + "|" +
                       decimal(entry.documentID) + "|" + decimal(entry.reverses) + "|";
    for (std::size_t i = 0; i < entry.lines.size(); ++i)
        text += (i ? ";" : "") + std::to_string(entry.lines[i].accountID) + ":" + std::to_string(entry.lines[i].debit) +
                ":" + std::to_string(entry.lines[i].credit);
    return text;
}

// EVP_Digest hashes in one call and sets length to the 32 bytes of SHA-256.
std::string sha256Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    return lowerHex(digest, length);
}

// Adds up the lengths of the hex texts, so that the hashes have a use.
std::size_t hashAll(const std::vector<std::string>& texts) {
    std::size_t sink = 0;
    for (const std::string& text : texts) sink += sha256Hex(text).size();
    return sink;
}

} // namespace

int main(int argc, char** argv) {
    const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
    BenchLibrary library("ledger-problems");
    fillJournal(*library.store, count);
    // Entries and texts are made before the clock starts, so the reference time is hashing alone.
    const std::vector<JournalEntry> entries = library.store->journal().journalEntries();
    std::vector<std::string> texts;
    for (const JournalEntry& entry : entries) texts.push_back(digestText(entry));
    // Compares the last entry as a sample of the format. The empty check comes first because
    // back() needs an element, so a count of 0 also ends here with exit code 1.
    if (texts.empty() || sha256Hex(texts.back()) != entries.back().digest()) {
        std::cerr << "the bench's digest texts differ from posting's\n";
        return 1;
    }
    const int runs = 10;
    std::size_t sink = 0;
    // The connection's own cache first, then SQLCipher's default of 2,000 KiB for comparison.
    for (const char* cache : {"", "-2000"}) {
        if (*cache)
            library.database->withConnection(
                [&](const SQLConnection& c) { c.query(std::string("PRAGMA cache_size = ") + cache); });
        double check = 0, hashing = 0;
        // One run more than counted: the first is left out, so dividing the sums by runs gives the
        // mean.
        for (int run = 0; run < runs + 1; ++run) {
            auto start = Clock::now();
            sink += library.store->journal().ledgerHistoryMismatches().size();
            const double checkRun = millisecondsSince(start);
            start = Clock::now();
            sink += hashAll(texts);
            const double hashRun = millisecondsSince(start);
            if (run == 0) continue; // the first run warms the page cache
            check += checkRun;
            hashing += hashRun;
        }
        // The ratio of the sums equals that of the means, as both cover the same runs.
        std::cout << "problems check over " << texts.size() << " entries"
                  << (*cache ? " with a page cache of 2,000 KiB" : "") << ": " << check / runs
                  << " ms, SHA-256 of the digest texts alone " << hashing / runs << " ms, ratio " << check / hashing
                  << " (" << sink % 10 << ")\n";
    }
    return 0;
}
