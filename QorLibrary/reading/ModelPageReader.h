#pragma once

// How the importer reads every page. readPage renders the page and routes it by fixed rules to its
// text layer, to nothing (no document at all) or to the language model; transcribe reads the pages
// routed to the model into lines with boxes and types. Its second look (the numbers of a page whose
// figures disagree, handwriting) and its pictures (those of text-layer pages, described) work through
// the same model calls and renders, and are reached through secondLook() and pictures().
//
// A plain value of closures and flags that keeps nothing between calls; operations run on the
// caller's thread and may serve several pages at once. Pages count from 0, log lines from 1.

#include "reading/ModelSession.h"

#include <services/PageMessages.h>
#include <services/SharedBytes.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace qor {

class InferenceClient;
class PagesClient;
class PagePictures;
class PageSecondLook;

struct ModelPageReader {
    // Renders and reads one page; the page's own failure may come back as a reply whose error is set.
    using Render = std::function<PageReply(const PageRequest&, const SharedBytes& pdf, std::stop_token)>;
    // One generation on the reading model; gives up with ModelCancelled once its stop is requested.
    using Generate = std::function<GenerateReply(const GenerateRequest&, std::stop_token)>;
    // Gives up with ModelCancelled once its stop is requested.
    using Classify = std::function<ClassifyReply(const Bytes& png, std::stop_token)>;
    // Asks the service to stop the generation with that identifier; must not block.
    using Cancel = std::function<void(const std::string& id)>;

    struct Route {
        enum class Kind { model, textLayer, skip };
        Kind kind = Kind::skip;
        std::string reason; // of model: "no text layer", "handwriting", "scan with a text layer"

        friend bool operator==(const Route&, const Route&) = default;
    };

    bool reviewHandwriting = false;
    Render render;
    Generate generate;
    Classify classify; // none: pages are never classified
    bool readerClassifies = false;
    bool readerIs122B = false;
    Cancel cancel;
    std::chrono::duration<double> callTimeout = ModelSession::callTimeout();

    // The reader the library builds: the page service under a 120-second deadline with one more
    // try after a dropped connection, and the session's language model.
    static ModelPageReader library(std::shared_ptr<ModelSession> session, InferenceClient& inference,
                                   PagesClient& pages);

    // Stopping is seen before each render, during it and during the classification.
    PageReply readPage(const SharedBytes& pdf, std::int64_t page, std::stop_token stop = {}) const;
    PageReply transcribe(const PageReply& reply, std::int64_t page, std::stop_token stop = {}) const;
    PageReply read(const SharedBytes& pdf, std::int64_t page, std::stop_token stop = {}) const;
    PageSecondLook secondLook() const;
    PagePictures pictures() const;

    static Route route(const PageReply& reply);
    // Why the page does not bear out the reading model's own answer that a printed page holds
    // handwriting, or none when it may: a picture on it, a recognised line the text layer does not
    // hold, or too little recognised to tell.
    static std::optional<std::string> unfoundedHandwriting(const PageReply& reply,
                                                           const std::optional<std::vector<PageElement>>& lines);
    // The text layer's lines in place of a model's read of a printed page that carries less than
    // half its text.
    static void keepTextLayerOverAShorterRead(PageReply& read, std::int64_t page);
    // The page's recognised lines, as printed lines, in place of a model's read that lacks at least
    // as many of their longer words as it adds, with the read's figures and handwriting that
    // recognition lacks; the page's source is then "vision", the recognition's, or "model" with
    // lines of the read.
    static void keepRecognitionOverAShorterRead(PageReply& read,
                                                const std::optional<std::vector<PageElement>>& recognised,
                                                std::int64_t page);
    // The recognised lines that a model's read kept over recognition lacks, where they read as
    // words or figures and not as specks, as printed lines among the read's by their place on
    // the page.
    static void keepRecognisedLinesTheReadLacks(PageReply& read,
                                                const std::optional<std::vector<PageElement>>& recognised,
                                                std::int64_t page);

private:
    friend class PageSecondLook;
    friend class PagePictures;

    GenerateReply call(const GenerateRequest& request, std::stop_token stop) const;
    std::optional<ClassifierAnswers> pageClasses(const std::optional<Bytes>& png, std::int64_t page,
                                                 std::stop_token stop) const;
    void readWithModel(PageReply& reply, std::int64_t page, bool recognised, std::stop_token stop) const;
    Bytes renderImage(const SharedBytes& pdf, std::int64_t page, std::optional<Box> crop, std::stop_token stop) const;
};

} // namespace qor
