#pragma once

// The small real models of scripts/models behind one library's reading and search: the inference
// service they run in and the library's models over it, the service quit when they go.

#include "reading/LibraryModels.h"
#include "testing/ReadingTestSupport.h"

#include <QorInference/InferenceClient.h>
#include <QorPages/PagesClient.h>

#include <filesystem>
#include <memory>

namespace qor::testing {

struct SmallLibraryModels {
    explicit SmallLibraryModels(const std::filesystem::path& folder)
        : models(std::make_shared<LibraryModels>(smallSession(inference, folder), inference, unusedPages)) {}
    ~SmallLibraryModels() {
        inference.quit();
        models.reset();
    }
    SmallLibraryModels(const SmallLibraryModels&) = delete;
    SmallLibraryModels& operator=(const SmallLibraryModels&) = delete;

    InferenceClient inference;
    PagesClient unusedPages{"unused.pages"};
    std::shared_ptr<LibraryModels> models;
};

} // namespace qor::testing
