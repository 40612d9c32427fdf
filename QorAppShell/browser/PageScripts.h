#pragma once

// The agent's own scripts: they run in the script world "quorrel.agent", apart from the page's
// scripts, and describe a page as numbered elements, click or type into one by its number, find a
// recorded target again, and report the person's clicks.

#include <agent/AgentSnapshot.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qor {

class AgentSession;

namespace PageScripts {

// The names under which the agent world reaches the application.
inline constexpr const char* recorderHandler = "quorrelRecorder";
inline constexpr const char* clickHandler = "qorClicked";

// Installed in every agent page at document start.
const std::string& recorderScript();

} // namespace PageScripts

// Each answers on the session's thread once the page has run the script.
void takeSnapshot(AgentSession& session, std::function<void(std::optional<AgentSnapshot>)> done);
// None when the script answered "ok"; otherwise its answer, "unreadable" when it gave no text.
void runPageScript(AgentSession& session, const std::string& script, const nlohmann::json& arguments,
                   std::function<void(std::optional<std::string>)> done);
void clickElement(AgentSession& session, int ref, const std::string& label,
                  std::function<void(std::optional<std::string>)> done);
void typeIntoElement(AgentSession& session, int ref, const std::string& text,
                     std::function<void(std::optional<std::string>)> done);
void findTarget(AgentSession& session, const std::string& css, const std::string& tag, const std::string& label,
                std::function<void(std::optional<AgentElement>)> done);

// Where find in page stands: how many matches the main frame shows and which of them, from 1, is
// selected (0 with none).
struct PageMatches {
    int count = 0;
    int current = 0;
};
// Searches the page's text for query, ignoring case, when step is 0; moves to the next (1) or
// previous (-1) match of the same query otherwise. An empty query clears the marks.
void findText(AgentSession& session, const std::string& query, int step,
              std::function<void(std::optional<PageMatches>)> done);

} // namespace qor
