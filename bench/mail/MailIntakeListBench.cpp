// The drop page's list at its largest: bench_mail_intake_list fills a library with 5,000
// documents, makes the 200 entries the intake log keeps (three in four filed into the library)
// and times the list's 5-second redraw look-up both ways: one documentStatus call per digest, as
// the list was first described, and the one query the list makes for all its digests.
#include "bench/BenchLibrary.h"
#include "bench/BenchMedian.h"

#include "mailintake/IntakeMailModel.h"

#include <store/ImportStore.h>
#include <store/documents/CopyStore.h>
#include <store/documents/DocumentStore.h>
#include <store/records/TriggerSiteStore.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace qor;
using Clock = std::chrono::steady_clock;

constexpr int runs = 31;
constexpr int libraryDocuments = 5000;
constexpr int entries = 200;

std::string digest(int i) {
    char text[65];
    std::snprintf(text, sizeof text, "%064x", i * 2654435761u);
    return text;
}

} // namespace

int main() {
    BenchLibrary library("mail-intake-list");
    ImportStore& store = *library.store;
    std::vector<std::string> digests;
    for (int d = 0; d < libraryDocuments; ++d) {
        const bool listed = d < entries;
        const std::string sha = digest(d + 1);
        if (!listed || d % 4 != 0)
            store.documents().addDocument(sha, "Faktura " + std::to_string(d) + ".pdf", 1000, "reading", "drop", {});
        if (listed) digests.push_back(sha);
    }

    std::vector<double> perDigest;
    std::vector<double> oneQuery;
    std::map<std::string, std::int64_t> byDigest;
    std::map<std::string, std::int64_t> byQuery;
    for (int run = 0; run < runs; ++run) {
        auto start = Clock::now();
        byDigest.clear();
        for (const std::string& sha : digests)
            if (const auto found = store.triggers().documentStatus(sha)) byDigest[sha] = found->first;
        perDigest.push_back(millisecondsSince(start));
        start = Clock::now();
        byQuery = store.copies().documentsWithDigests(digests);
        oneQuery.push_back(millisecondsSince(start));
    }
    if (byDigest != byQuery) {
        std::cerr << "the two look-ups disagree\n";
        return 1;
    }
    const double each = median(perDigest);
    const double one = median(oneQuery);
    std::printf("mail intake list, %d entries (%zu in a library of %d documents), median of %d runs\n", entries,
                byQuery.size(), libraryDocuments, runs);
    std::printf("  one documentStatus per digest: %.3f ms\n", each);
    std::printf("  one query for all digests:     %.3f ms\n", one);
    std::printf("  ratio (per digest / one query): %.1f\n", one > 0 ? each / one : 0.0);
    return 0;
}
