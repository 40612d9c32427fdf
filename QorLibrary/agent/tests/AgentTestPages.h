/*
 * Short builders that fill the agent's structs by position, so reordering the members of those
 * structs breaks or silently changes them. Each takes its strings by value and moves them in.
 */
#pragma once

// Pages, elements and actions as the action gate's tests write them.

#include "agent/AgentActionGate.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qor::test {

inline AgentElement field(std::int64_t ref, std::string tag, std::string type, std::string label,
                          std::string hint = "") {
    return {ref, std::move(tag), std::move(type), std::move(label), std::move(hint), std::nullopt};
}

inline AgentElement link(std::int64_t ref, std::string label, std::string href) {
    return {ref, "a", "", std::move(label), "", std::move(href)};
}

inline AgentSnapshot pageWith(std::vector<AgentElement> elements,
                              std::string url = "https://online.bank.example/accounts") {
    // The page never shows a CAPTCHA; a test that needs one writes the snapshot out itself.
    return {std::move(url), "Konto", "", std::move(elements), false};
}

inline AgentAction act(AgentActionKind kind, std::optional<std::int64_t> ref = std::nullopt,
                       std::optional<std::string> text = std::nullopt) {
    // Address and words stay unset, which leaves kind, number and text to vary.
    return {kind, ref, std::move(text), std::nullopt, std::nullopt};
}

} // namespace qor::test
