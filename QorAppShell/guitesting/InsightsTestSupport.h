#pragma once

// The insights tests' library: a real store, and the scripted inference service over the real
// connection answering the model's requests with the replies a test wrote, each request kept for
// the test to read back.

// The service's messages name a field "slots", which Qt's keyword macro would swallow: they come
// before any Qt header.
#include <QorInference/InferenceClient.h>
#include <reading/LibraryModels.h>
#include <QorInference/ModelCatalog.h>
#include <reading/ModelSession.h>
#include <QorPages/PagesClient.h>

#include "accounting/insights/InsightCache.h"
#include "guitesting/ModelFilesHere.h"
#include "guitesting/OpenedLibraryTest.h"

#include <base/HomeCurrency.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qor::test {

// The scripted service as this process's inference service while it lives. A reply is
// {"text"}, {"error"} or {"hang": true}, which waits until its request is cancelled.
class ScriptedModels {
public:
    explicit ScriptedModels(const nlohmann::json& replies) : ready(prepare(folder.path(), replies)) {}
    ~ScriptedModels() {
        client.quit();
        ::unsetenv("QOR_SERVICE_DIR");
    }

    // The calls the service received, of one kind ("load", "generate", "cancel").
    std::vector<nlohmann::json> calls(const std::string& kind) const {
        std::vector<nlohmann::json> found;
        std::ifstream in(std::filesystem::path(folder.path().toStdString()) / "record.jsonl");
        for (std::string line; std::getline(in, line);) {
            const auto json = nlohmann::json::parse(line, nullptr, false);
            if (!json.is_discarded() && json.value("call", "") == kind) found.push_back(json);
        }
        return found;
    }

private:
    static bool prepare(const QString& at, const nlohmann::json& replies) {
        const std::filesystem::path path = at.toStdString();
        std::filesystem::create_symlink(QOR_SCRIPTED_INFERENCE, path / "quorrel-inference");
        std::ofstream(path / "script.json") << replies.dump();
        ::setenv("QOR_SERVICE_DIR", path.c_str(), 1);
        ::setenv("QOR_READING_SCRIPT", (path / "script.json").c_str(), 1);
        ::setenv("QOR_READING_RECORD", (path / "record.jsonl").c_str(), 1);
        ::setenv("QOR_READING_LOAD_ERROR", "", 1);
        return true;
    }
    static std::vector<UniqueFd> noFiles(const std::vector<std::string>& names, const std::string&) {
        std::vector<UniqueFd> files;
        for (std::size_t i = 0; i < names.size(); ++i) files.emplace_back(::dup(STDIN_FILENO));
        return files;
    }

    QTemporaryDir folder;
    bool ready;

public:
    InferenceClient client;
    PagesClient pages{"unused.pages"};
    std::shared_ptr<LibraryModels> models = std::make_shared<LibraryModels>(
        ModelSession::make(client, ModelCatalog::row(MemoryTier::lite), {}, noFiles), client, pages);
};

inline nlohmann::json notesReply(const std::vector<std::pair<std::string, std::string>>& notes) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [title, detail] : notes) list.push_back({{"title", title}, {"detail", detail}});
    return {{"text", nlohmann::json{{"insights", list}}.dump()}};
}

// A period's facts: totals, a category with the transactions behind it and a finding.
inline std::vector<InsightFact> marchFacts() {
    return {{"Expenses, this period", InsightFact::Money{184250}, {}},
            {"Expenses vs previous", InsightFact::Percent{-12.5}, {}},
            {"Expenses: Groceries, this period",
             InsightFact::Money{42010},
             {{"2026-03-04", "Rewe Markt", 12050, 11}, {"2026-03-11", "Bäckerei Schmidt", 3460, std::nullopt}}},
            {"Finding, Fee Charged: Overdraft fee on Mar 5, 2026 (A fee or interest charge)",
             InsightFact::Money{3500},
             {{"2026-03-05", "", 3500, 12}}}};
}

class InsightsTest : public OpenedLibraryTest {
protected:
    void SetUp() override {
        OpenedLibraryTest::SetUp();
        HomeCurrency::setCachedCode(std::string("USD"));
        cache().opened = [this] { return InsightCache::Opened{library, models}; };
        modelFiles = std::make_unique<ModelFilesHere>();
        ASSERT_TRUE(modelFiles->ready) << "the model files weren't found ready";
    }
    void TearDown() override {
        cache().stop();
        EXPECT_TRUE(waitFor([] { return !cache().working(); }, 10000));
        cache().opened = {};
        cache().checkLibrary();
        modelFiles.reset();
        scripted.reset();
        OpenedLibraryTest::TearDown();
    }
    static InsightCache& cache() { return InsightCache::shared(); }
    ScriptedModels& script(const nlohmann::json& replies) {
        scripted = std::make_unique<ScriptedModels>(replies);
        library = store;
        models = scripted->models;
        return *scripted;
    }
    // Starts a make and waits for it to end.
    bool makeAndWait(const std::vector<InsightFact>& facts) {
        cache().make(facts);
        return waitFor([] { return !cache().working(); }, 10000);
    }

    // The model files the cards wait for, there from the start; a test takes them away.
    std::unique_ptr<ModelFilesHere> modelFiles;
    std::unique_ptr<ScriptedModels> scripted;
    std::shared_ptr<ImportStore> library;
    std::shared_ptr<const LibraryModels> models;
};

} // namespace qor::test
