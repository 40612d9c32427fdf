#pragma once

// What the agent knows of a page: its numbered actionable elements, its text and whether it shows
// a CAPTCHA, as the page scripts describe them in JSON.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qor {

struct AgentElement {
    std::int64_t ref = 0;
    std::string tag;
    std::string type;
    std::string label;
    std::string hint;
    std::optional<std::string> href;

    bool operator==(const AgentElement&) const = default;
};

struct AgentSnapshot {
    std::string url;
    std::string title;
    std::string text;
    std::vector<AgentElement> elements;
    bool captcha = false;

    bool operator==(const AgentSnapshot&) const = default;
};

nlohmann::json toJson(const AgentElement& element);
nlohmann::json toJson(const AgentSnapshot& snapshot);
// None when the text is not the JSON of an element or a snapshot.
std::optional<AgentElement> agentElementFromJSON(const std::string& text);
std::optional<AgentSnapshot> agentSnapshotFromJSON(const std::string& text);
// The same coding for nlohmann's get<>(): reading throws nlohmann::json::exception.
void to_json(nlohmann::json& json, const AgentElement& element);
void from_json(const nlohmann::json& json, AgentElement& element);
void to_json(nlohmann::json& json, const AgentSnapshot& snapshot);
void from_json(const nlohmann::json& json, AgentSnapshot& snapshot);

} // namespace qor
