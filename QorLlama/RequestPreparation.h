#pragma once

namespace qor {

class TextModel;
struct PrefixCache;
struct Slot;

// A request admitted into a sequence, made ready to run: when admitted, its sampler, its prompt's
// tokens or picture chunks, its reusable prefix and its budget within the context; when started,
// the drafter's sequence and the picture read, or its prefix restored from those saved. Both fail
// with EngineError, which ends that request alone.
void prepareRequest(TextModel& text, Slot& slot);
void startRequest(TextModel& text, PrefixCache& prefixes, Slot& slot);

} // namespace qor
