// A phone's list of the whole library: the store's read of the rows alone, set against the same
// read turned into the reply a phone gets (its rows cut to one frame, encoded), at 1,000, 5,000
// and 20,000 documents, with the reply's size.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "phoneaccess/PhoneService.h"
#include "store/ImportStore.h"
#include "store/documents/DocumentStore.h"
#include "store/documents/LibraryRowStore.h"

#include "QorLink/link/LinkMessages.h"

namespace {

using Clock = std::chrono::steady_clock;

double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The third of five sorted times, so a slow first run on a cold cache doesn't count: 20, 8, 7, 9
// and 8 ms give 8.
template <class Call>
double medianMillis(Call call) {
    std::vector<double> runs;
    for (int run = 0; run < 5; ++run) {
        const auto start = Clock::now();
        call();
        runs.push_back(millis(Clock::now() - start));
    }
    std::sort(runs.begin(), runs.end());
    return runs[2];
}

} // namespace

int main() {
    namespace fs = std::filesystem;
    // The process id keeps two runs at the same time out of each other's folders.
    const fs::path root = fs::temp_directory_path() / ("qor-phone-list-bench-" + std::to_string(::getpid()));
    for (const int count : {1000, 5000, 20000}) {
        // Each count gets a new library of its own, so the inserts start from 0 and no figure
        // depends on the one before.
        const fs::path folder = root / std::to_string(count);
        fs::create_directories(folder / "Files");
        qor::SymmetricKey filesKey{};
        filesKey.fill(3);
        qor::ImportStore store(std::make_shared<qor::LibraryDatabase>(folder / "library.db", qor::DatabaseKey(32, 5)),
                               folder / "Files", filesKey);
        // One transaction holds all the inserts, and it ends before anything is timed.
        store.database().transaction([&](const qor::SQLConnection& c) {
            for (int index = 0; index < count; ++index) {
                char sha[65];
                std::snprintf(sha, sizeof sha, "%064d", index);
                c.execute(
                    "INSERT INTO documents (sha256, name, bytes, status, added_at, updated_at) VALUES (?1, ?2, 1000, "
                    "'saved', ?3, ?3)",
                    {std::string(sha), "Kontoauszug M\xC3\xA4rz " + std::to_string(index) + ".pdf", 1.7e9 + index});
            }
        });
        std::size_t rows = 0;
        const double read = medianMillis([&] { rows = store.rows().libraryRows("").size(); });
        std::size_t bytes = 0;
        std::size_t sent = 0;
        // Reads the rows again within the timed call, so the ratio includes the read: 10 ms for
        // the read and 15 ms for the reply give 1.50, the cut and the encoding costing half a
        // read.
        const double reply = medianMillis([&] {
            const auto listed = qor::listedRows(store.rows().libraryRows(""));
            // Fewer rows here than the store read means that the cut to one frame left some out.
            sent = listed.size();
            bytes = qor::encodeLinkReply(qor::LinkReply{qor::LinkReply::Rows{listed}}).size();
        });
        std::printf(
            "list %6d documents: store read %8.2f ms (%zu rows) | reply %8.2f ms, %zu rows, %zu bytes | ratio %.2f\n",
            count, read, rows, reply, sent, bytes, reply / read);
        // Closed before its folder is removed below.
        store.close();
    }
    fs::remove_all(root);
}
