#pragma once

// What the chat agent's model is told: the system prompt with its tools and rules, the person's
// approved notes, the schema every step is written in, the results fenced as data, and the prompt
// of the chat's running summary.

#include <optional>
#include <string>
#include <vector>

namespace qor::AgentPrompt {

extern const char* const summaryPrompt;

// today is a "yyyy-MM-dd" day; memories are the approved notes, none when chat memory is off.
std::string systemPrompt(const std::string& today, const std::optional<std::vector<std::string>>& memories);
std::string memorySection(const std::optional<std::vector<std::string>>& memories);
// The schema of a step naming one of the tools or "answer".
std::string stepSchema(const std::vector<std::string>& tools);
// Text fenced as data: angle brackets replaced, a marker the text never holds.
std::string resultBlock(const std::string& name, const std::string& text);
// One line of at most 300 characters, angle brackets replaced.
std::string cleanNote(const std::string& note);

} // namespace qor::AgentPrompt
