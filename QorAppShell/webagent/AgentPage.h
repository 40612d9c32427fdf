#pragma once

// The page an agent run works on, as the browser session offers it to the runner: its addresses
// and loading, the agent's page scripts (run apart from the page's own scripts), its downloads and
// its step log. Every call is made and answered on the GUI thread; an answer may come at once or
// later, and comes once.

#include "records/AgentRecipe.h"
#include "records/TriggerSite.h"

#include <agent/AgentSnapshot.h>

#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace qor {

class AgentPage {
public:
    template <class T>
    using Answer = std::function<void(T)>;

    virtual ~AgentPage() = default;

    // The address shown now; none before the first page.
    virtual std::optional<QUrl> currentURL() const = 0;
    // The address the session was opened with.
    virtual QUrl startURL() const = 0;
    virtual bool isLoading() const = 0;
    // Finished downloads that were judged; it only grows.
    virtual std::int64_t downloadCount() const = 0;
    // Loads the address with the default cache policy and a 60-second time-out.
    virtual void load(const QUrl& url) = 0;

    // A script's text result in the agent's world; none when it gave no text or failed.
    virtual void evaluate(const std::string& script, Answer<std::optional<std::string>> done) = 0;
    virtual void takeSnapshot(Answer<std::optional<AgentSnapshot>> done) = 0;
    virtual void findTarget(const AgentRecipe::Target& target, Answer<std::optional<AgentElement>> done) = 0;
    // None when the script answered "ok", else its answer ("gone", "changed", "unreadable", ...).
    virtual void clickElement(std::int64_t ref, const std::string& label, Answer<std::optional<std::string>> done) = 0;
    virtual void typeIntoElement(std::int64_t ref, const std::string& text,
                                 Answer<std::optional<std::string>> done) = 0;
    virtual void runPageScript(const std::string& script, Answer<std::optional<std::string>> done) = 0;

    // Appends a step to the session's log, its trigger run and, but for navigations, the custody log.
    virtual void logStep(TriggerStep::Kind kind, const std::string& detail, const std::string& result,
                         const std::optional<std::string>& sha256 = std::nullopt) = 0;
    // While a run works the session keeps the computer from idling into sleep.
    virtual void setWorking(bool working) = 0;
};

} // namespace qor
