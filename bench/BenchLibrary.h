#pragma once

// A library store of the bench's own in a temporary folder, removed again afterwards.

#include <store/ImportStore.h>
#include <storage/LibraryDatabase.h>

#include <chrono>
#include <filesystem>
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
