// Accounts at size: bench_accounts fills a library with 10,000 documents (statements of 300
// institutions, card statements, receipts paid by card, bills and others) and 60 stored merges,
// and times CalendarAccount::load against the store reads it makes alone.
#include "bench/BenchLibrary.h"
#include "bench/BenchMedian.h"

#include <accounts/CalendarAccount.h>
#include <base/HomeCurrency.h>
#include <people/EntityName.h>
#include <store/cards/CardStore.h>
#include <store/cards/EntityNameStore.h>
#include <store/chunks/ChunkStore.h>
#include <store/documents/DocumentStore.h>
#include <store/money/CategoryStore.h>
#include <store/documents/LibraryRowStore.h>

#include <cstdio>
#include <functional>

namespace {

using namespace qor;
using Clock = std::chrono::steady_clock;

constexpr int runs = 7;
constexpr int documents = 10000;
constexpr int institutions = 300;

// The day stops at 28, so the date exists in each month: i = 29 gives "2025-06-02".
std::string day(int i) {
    char text[16];
    std::snprintf(text, sizeof text, "20%02d-%02d-%02d", 23 + i % 3, i % 12 + 1, i % 28 + 1);
    return text;
}

// Yields 600 different endings, 1000 to 1599, so the text is always four digits long. Statements
// and card receipts both draw on this range, so a receipt's last four digits also turn up at the
// end of statements' account numbers.
std::string four(int i) {
    char text[8];
    std::snprintf(text, sizeof text, "%04d", 1000 + i % 600);
    return text;
}

void fill(ImportStore& store) {
    static const DocumentKind statementTypes[] = {DocumentKind::bankStatement,       DocumentKind::cardStatement,
                                                  DocumentKind::utilityBill,         DocumentKind::insurance,
                                                  DocumentKind::investmentStatement, DocumentKind::invoice};
    for (int d = 0; d < documents; ++d) {
        DocumentCard card;
        card.currency = "USD";
        card.date = CardDay::fromText(day(d));
        card.summary = "Summary of document " + std::to_string(d);
        // Of each ten documents six carry a statement, three are receipts and one is a letter:
        // 6,000, 3,000 and 1,000. Document 12, for example, is a bank statement of "Caisse
        // Régionale 12, S.A.", account "FR76 3000 1001", total 1012 cents, of type Savings and
        // without a closing balance.
        if (d % 10 < 6) {
            card.type = statementTypes[d % 6];
            const std::string institution = "Caisse R\u00e9gionale " + std::to_string(d % institutions) + ", S.A.";
            card.issuer = institution;
            card.totalCents = 1000 + d;
            card.statement = CardStatement{};
            card.statement->institution = institution;
            card.statement->accountNumber = "FR76 3000 " + four(d / 7);
            // The type above goes by d % 6 and this by d % 3, so the two move together: bank
            // statements and insurance have no closing balance, the other four types have one.
            card.statement->closingCents = d % 3 ? std::optional<Cents>(50'000 + d) : std::nullopt;
            card.statement->accountType = d % 4 ? "Checking" : "Savings";
        } else if (d % 10 < 9) {
            card.type = DocumentKind::receipt;
            card.issuer = "Shop " + std::to_string(d % 900);
            card.totalCents = 500 + d % 9000;
            CardPayment payment;
            payment.method = "Visa";
            payment.lastFour = four(d);
            // Reads the total through the optional, so the total has to be set first.
            payment.cents = *card.totalCents;
            card.payments = {payment};
        } else {
            card.type = DocumentKind::letter;
            card.issuer = "Sender " + std::to_string(d % 500);
        }
        saveReadDocument(store, "document " + std::to_string(d) + ".pdf", card);
    }
    // Folds names 0 to 59 into names 100 to 159. The two ranges don't overlap, so no target is
    // itself merged further and there are no chains.
    for (int m = 0; m < 60; ++m)
        store.categories().mergeAccounts({"checking:caisse r\u00e9gionale " + std::to_string(m) + " sa"},
                                         "checking:caisse r\u00e9gionale " + std::to_string(m + 100) + " sa");
}

// Returns the median time and leaves the last run's count in size. What run builds locally is
// destroyed before it returns, so freeing it is part of the time.
double timed(const std::function<std::size_t()>& run, std::size_t& size) {
    std::vector<double> values;
    for (int r = 0; r < runs; ++r) {
        const auto start = Clock::now();
        size = run();
        values.push_back(millisecondsSince(start));
    }
    return median(values);
}

} // namespace

int main() {
    HomeCurrency::setCachedCode(std::string("USD"));
    BenchLibrary library("accounts");
    ImportStore& store = *library.store;
    const auto filling = Clock::now();
    fill(store);
    std::printf("filled %d documents in %.0f ms\n", documents, millisecondsSince(filling));

    std::size_t read = 0, accounts = 0;
    const double reads = timed(
        [&] {
            // The four results are held together until the sizes are added up, and the sum gives
            // timed a count that depends on each read.
            const auto cards = store.cards().cardsByDocument();
            const auto rows = store.rows().libraryRows();
            const auto merges = store.categories().accountMerges();
            const EntityResolver resolver = store.entityNames().entityResolver();
            return cards.size() + rows.size() + merges.size() + resolver.roots.size();
        },
        read);
    const double load = timed([&] { return CalendarAccount::load(store).size(); }, accounts);
    std::printf("%-46s %9.1f ms\n", "store reads alone (cards, rows, merges, names)", reads);
    std::printf("%-46s %9.1f ms  %5.2fx the reads alone (%zu accounts)\n", "CalendarAccount::load", load, load / reads,
                accounts);
    return 0;
}
