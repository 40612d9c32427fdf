#pragma once

#include "services/GenerationMessages.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qor {

class TextModel;
struct PrefixCache;
struct SequenceState;
struct Slot;

// Prompt prefixes that a later request sends again: how much of a prompt is one, and the saved
// states of a sequence that stand in for reading it again.

// How many leading prompt tokens the request's cached messages render to: the part that tokenises
// the same whatever the messages after them hold.
size_t cacheablePrefixLength(const TextModel& text, const GenerateRequest& request, const std::vector<int32_t>& tokens);
// Puts a saved state into the sequence, in the chat context and, with a draft head, the draft
// context; false when the chat context refuses it.
bool restorePrefix(TextModel& text, const SequenceState& state, int32_t sequence);
// Keeps the state of the slot's sequence under its prefix tokens; a state too large to copy is
// not kept, and the request goes on.
void savePrefix(const TextModel& text, PrefixCache& prefixes, const Slot& slot);

} // namespace qor
