#pragma once

#include "services/GenerationMessages.h"

#include <vector>

struct mtmd_input_chunks;

namespace qor {

class TextModel;
struct Slot;

// The messages with the projector's media marker before the last user message's content, unless
// a message holds the marker already.
std::vector<ChatMessage> withMediaMarker(std::vector<ChatMessage> messages);

// Reads a request's picture and text chunks into its sequence, with the picture's encode taken
// from those kept when the same picture came before, and takes the first token from the last
// output. The chunks stay the caller's.
void evaluateImage(TextModel& text, Slot& slot, mtmd_input_chunks* chunks);

} // namespace qor
