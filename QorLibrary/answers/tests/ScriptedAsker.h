#pragma once

// An asker over a test's store whose model replies come, in order, from the scripted inference
// service over the real connection, with a search by words and counts by bytes.
#include "testing/AnswerTestSupport.h"
#include "testing/ReadingTestSupport.h"

#include "answers/Asker.h"
#include "reading/LibraryModels.h"

#include <QorPages/PagesClient.h>

#include <nlohmann/json.hpp>

#include <memory>

namespace qor::test {

struct ScriptedAsker {
    explicit ScriptedAsker(const nlohmann::json& replies, ImportStore& store)
        : service(replies),
          models(std::make_shared<LibraryModels>(
              ModelSession::make(service.client, ModelCatalog::row(MemoryTier::lite), {}, testing::noFiles),
              service.client, pages)) {
        asker = Asker::library(std::shared_ptr<ImportStore>(std::shared_ptr<void>{}, &store), models);
        asker.search = wordSearchAsker(store).search;
        asker.count = TokenBudget::byteCounts;
    }

    testing::ScriptedService service;
    PagesClient pages{"unused.pages"};
    std::shared_ptr<LibraryModels> models;
    Asker asker;
};

} // namespace qor::test
