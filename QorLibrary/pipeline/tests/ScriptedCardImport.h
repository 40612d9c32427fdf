#pragma once
// A generated PDF imported by the real importer through the real page service into a real
// encrypted library, read by the scripted inference service.

#include "base/HomeCurrency.h"
#include "pipeline/Importer.h"
#include "pipeline/LibraryStages.h"
#include "pipeline/Indexer.h"
#include "reading/LibraryModels.h"
#include "reading/ReadingLog.h"
#include "testing/ReadingTestSupport.h"
#include "testing/StorageTestSupport.h"

#include <QorInference/ModelCatalog.h>
#include <QorPages/PagesClient.h>
#include <QorPages/SamplePDF.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qor::test {

class ScriptedCardImport : public LibraryFolder {
protected:
    static void SetUpTestSuite() { HomeCurrency::setCachedCode(std::string("USD")); }

    void SetUp() override {
        LibraryFolder::SetUp();
        store = openStore();
        // Each client finds its program when it is made: the real page service, then the script.
        ::setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 1);
        pages = std::make_unique<PagesClient>();
        previous = ReadingLog::setRecorder([this](int, const std::string&, const std::string& line) {
            std::lock_guard lock(logMutex);
            logLines.push_back(line);
        });
    }
    void TearDown() override {
        ReadingLog::setRecorder(previous);
        models.reset();
        service.reset();
        pages->quit();
        pages.reset();
        store.reset();
        LibraryFolder::TearDown();
    }

    // The service that answers with the script's replies, in order.
    void readWith(const nlohmann::json& script) {
        service = std::make_unique<testing::ScriptedService>(script);
        models = std::make_shared<LibraryModels>(
            ModelSession::make(service->client, ModelCatalog::row(MemoryTier::lite), {}, testing::noFiles),
            service->client, *pages);
    }
    // The page's question comes first and is left unanswered, then the card as given.
    void answerWith(const nlohmann::json& card) {
        readWith(nlohmann::json::array({nlohmann::json{{"text", ""}, {"stop", "endOfText"}}, card}));
    }

    // The document, imported until the importer has nothing left to do. No retrieval prose is
    // asked for, and the script has no vectors, so the passages are embedded alike.
    std::int64_t import(const SamplePDF::Lines& lines, const std::string& name = "document.pdf") {
        SamplePDF::write(lines, folder / name);
        const std::int64_t id = queueSealed(*store, folder / name, name);
        readQueued();
        return id;
    }
    // The importer run until it has nothing left to do.
    void readQueued() {
        Importer::Stages stages = LibraryStages::make(models);
        stages.settings = [] { return SettingsPipeline{.markdown = false, .receiptProse = false}; };
        auto indexer = std::make_shared<Indexer>(Indexer::library(models));
        indexer->loopContinuations = loopContinuations;
        indexer->embed = [](const std::vector<std::string>& texts, std::stop_token) {
            return std::vector<std::vector<float>>(texts.size(), std::vector<float>{1.0f, 0.5f});
        };
        stages.index = [indexer](const LanedStore& st, std::int64_t document, Gate& slots, std::stop_token stop) {
            indexer->indexDocument(st, document, slots, stop);
        };
        Importer importer(std::shared_ptr<ImportStore>(store.get(), [](ImportStore*) {}), stages);
        importer.retryDelay = std::chrono::milliseconds(0);
        importer.start();
        importer.waitUntilFinished();
    }

    // The cancels the service recorded, waited for: a cancel is one way, so the service may record
    // it a moment after what it stopped was saved.
    std::vector<nlohmann::json> cancelsSeen() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        auto cancels = service->calls("cancel");
        while (cancels.empty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            cancels = service->calls("cancel");
        }
        return cancels;
    }

    // A line of the reading log starts so.
    bool logged(const std::string& start) {
        std::lock_guard lock(logMutex);
        return std::any_of(logLines.begin(), logLines.end(),
                           [&](const std::string& l) { return l.starts_with(start); });
    }

    std::string text(const std::string& sql, std::int64_t id) { return scalarText(store->database(), sql, {id}); }

    // How often the indexer writes a looping answer on from before its loop.
    int loopContinuations = 0;
    std::unique_ptr<ImportStore> store;
    std::unique_ptr<PagesClient> pages;
    std::unique_ptr<testing::ScriptedService> service;
    std::shared_ptr<LibraryModels> models;
    std::mutex logMutex;
    std::vector<std::string> logLines;
    ReadingLog::Recorder previous;
};

} // namespace qor::test
