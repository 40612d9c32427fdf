#pragma once

// A library store of the bench's own in a temporary folder, removed again afterwards.

#include <custody/Custody.h>
#include <store/ImportStore.h>
#include <store/cards/CardStore.h>
#include <store/chunks/ChunkStore.h>
#include <store/documents/DocumentStore.h>
#include <database/LibraryDatabase.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

struct BenchLibrary {
    std::filesystem::path folder;
    std::shared_ptr<qor::LibraryDatabase> database;
    std::unique_ptr<qor::ImportStore> store;

    // name tells the folders of different benches apart: "qor-bench-<name>-<pid>".
    explicit BenchLibrary(const std::string& name)
        : folder(std::filesystem::temp_directory_path() / ("qor-bench-" + name + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "Files");
        database = std::make_shared<qor::LibraryDatabase>(folder / "library.db", qor::DatabaseKey(32, 7));
        store = std::make_unique<qor::ImportStore>(database, folder / "Files", qor::SymmetricKey{});
    }
    ~BenchLibrary() {
        store.reset();
        database.reset();
        std::filesystem::remove_all(folder);
    }
};

inline double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A document read to the end with this card, as reading leaves it; its name also makes its hash.
inline std::int64_t saveReadDocument(qor::ImportStore& store, const std::string& name, const qor::DocumentCard& card) {
    store.documents().addDocument(name + std::string(64 - name.size() % 64, 'f'), name, 1000, "reading", "bench", {});
    const std::int64_t id = store.database().withConnection(
        [](const qor::SQLConnection& c) { return *c.query("SELECT max(id) FROM documents")[0][0].intValue(); });
    store.documents().savePage(id, 0, "page one", std::nullopt, std::nullopt, "vision", std::nullopt, 0, std::nullopt);
    store.documents().setPageCount(1, id);
    store.chunks().saveIndex(card, {}, {}, std::nullopt, id, 1.0);
    store.documents().finishDocument(id);
    return id;
}

// count documents read to the end, each with the name and card document(n) gives, written with the
// store's own steps of adding a document and saving its card, all in one transaction: a library of
// thousands fills in seconds rather than in a transaction and a sync per step.
inline void saveReadDocuments(qor::LibraryDatabase& database, int count,
                              const std::function<std::pair<std::string, qor::DocumentCard>(int)>& document) {
    database.transaction([&](const qor::SQLConnection& c) {
        for (int n = 0; n < count; ++n) {
            const auto [name, card] = document(n);
            char digest[65];
            std::snprintf(digest, sizeof digest, "%064x", n);
            auto added = qor::DocumentStore::documentAddition(c, digest, name, 1000, "reading", "bench", {});
            qor::appendCustodyEvents(added.events, c);
            const std::int64_t id = *c.query("SELECT max(id) FROM documents")[0][0].intValue();
            qor::CardStore::writeCard(c, card, id, 1.0);
        }
        c.execute("UPDATE documents SET status = 'saved', page_count = 1");
    });
}
