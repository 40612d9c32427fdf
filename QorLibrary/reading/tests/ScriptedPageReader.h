#pragma once

// The page reader the library builds, on the scripted service, for the tests of the reader and of
// what it hands out.

#include "reading/ModelPageReader.h"
#include "testing/ReadingTestSupport.h"

#include <QorPages/PagesClient.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace qor::testing {

const Bytes pagePNG{0x89, 'P', 'N', 'G', 1, 2, 3};

// The reader the library builds, on the scripted service, with renders made up in the test.
struct ScriptedReader {
    explicit ScriptedReader(const nlohmann::json& replies, const std::string& loadError = "")
        : service(replies, loadError),
          session(ModelSession::make(service.client, ModelCatalog::row(MemoryTier::lite), {}, noFiles)) {
        PagesClient unused("unused.pages");
        reader = ModelPageReader::library(session, service.client, unused);
        reader.render = [this](const PageRequest& request, const SharedBytes&, std::stop_token) {
            renders.push_back(request);
            PageReply reply;
            reply.png = pagePNG;
            reply.visionLines = std::vector<PageElement>{{"Total 12.50", Box{100, 500, 300, 520}, "print"}};
            return reply;
        };
    }
    PageReply pending() const {
        PageReply reply;
        reply.source = "pending";
        reply.png = pagePNG;
        reply.visionLines = std::vector<PageElement>{{"Summe 12,50 €", Box{100, 500, 300, 520}, "print"}};
        return reply;
    }

    ScriptedService service;
    std::shared_ptr<ModelSession> session;
    ModelPageReader reader;
    std::vector<PageRequest> renders;
};

inline nlohmann::json reply(const std::string& text, const std::string& stop = "endOfText") {
    return nlohmann::json{{"text", text}, {"stop", stop}};
}

} // namespace qor::testing
