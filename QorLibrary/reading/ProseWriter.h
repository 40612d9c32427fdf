#pragma once

// Writes a document's retrieval prose: the Markdown that search cuts into chunks. Short documents
// go to the model whole; long ones in parts through the caller's gate, then a header pass over the
// joined parts. Every draft's figures are held against its pages: one rewrite when they disagree,
// the page text itself when an invented amount survives. A draft the model cut off is halved; one
// that began to go round in a loop is ended there and counts as cut off.
//
// A plain value of two closures that keeps nothing between calls; parts run concurrently.

#include "reading/ModelSession.h"
#include "reading/WatchedCall.h"
#include "cards/ProseCheck.h"
#include "reading/ProsePrompt.h"
#include "reading/ProseResult.h"

#include <QorPages/Gate.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace qor {

class LibraryModels;

struct ProseWriter {
    using Pieces = StreamPieces;
    // One generation on the reading model.
    using Generate = StreamedGenerate;
    // Asks the service to stop the generation with that identifier; must not block.
    using Cancel = std::function<void(const std::string& id)>;
    // Told of every part this run wrote, possibly from several threads at once.
    using OnPart = std::function<void(std::size_t index, const ProseResult&)>;

    struct Draft {
        std::string text;
        double seconds = 0;
        bool cutOff = false;
    };

    Generate generate;
    Cancel cancel;
    std::chrono::duration<double> callTimeout = ModelSession::callTimeout();

    // The writer the library builds over its model functions; it keeps them alive.
    static ProseWriter library(std::shared_ptr<const LibraryModels> models);

    // done holds the parts an interrupted earlier run finished; only the others are written.
    ProseResult write(const std::vector<std::string>& pages, const std::optional<std::string>& type, Gate& gate,
                      std::map<std::size_t, ProseResult> done = {}, const OnPart& onPart = {},
                      std::stop_token stop = {}) const;
    ProseResult draft(const std::vector<std::string>& pages, ProsePrompt::Flavor flavor,
                      const std::optional<ProsePrompt::Part>& part, std::stop_token stop = {}) const;
    // A draft that was not cut off, after its check and at most one rewrite.
    ProseResult checked(const Draft& draft, const std::vector<std::string>& pages, ProsePrompt::Flavor flavor,
                        const std::optional<ProsePrompt::Part>& part, std::stop_token stop = {}) const;
    // pages are the texts the request asks about, without the markers it heads them with.
    Draft call(const GenerateRequest& request, const std::vector<std::string>& pages, std::stop_token stop = {}) const;
    // The header line alone when the summary sentence invents an amount.
    static std::string checkedHeader(const std::string& header, const std::vector<std::string>& pages);

private:
    ProseResult inParts(const std::vector<std::vector<std::string>>& parts, const std::vector<std::string>& pages,
                        ProsePrompt::Flavor flavor, Gate& gate, std::map<std::size_t, ProseResult> done,
                        const OnPart& onPart, std::stop_token stop) const;
    static void logRetry(const ProseCheck::Report& first, const ProseCheck::Report& final, std::size_t amounts,
                         const std::vector<std::string>& pages, const char* outcome);
};

} // namespace qor
