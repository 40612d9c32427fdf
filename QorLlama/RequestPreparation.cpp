/*
 * Turns a generation request into a slot ready to decode, in two steps. prepareRequest renders and
 * tokenises the prompt, builds the sampler and fixes the token budget; startRequest then fills the
 * slot's sequence from an image or a saved prefix. The second relies on the picture and
 * prefixTokens left by the first, so the order matters.
 */
#include "QorLlama/RequestPreparation.h"

#include "QorLlama/EngineError.h"
#include "QorLlama/ImageInput.h"
#include "QorLlama/PromptReuse.h"
#include "QorLlama/TextModel.h"
#include "QorLlama/bridge/QorBridge.h"

#include "mtmd-helper.h"
#include "mtmd.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace qor {

void prepareRequest(TextModel& text, Slot& slot) {
    const GenerateRequest& request = slot.request;
    std::optional<std::string> grammar;
    if (request.jsonSchema) {
        grammar = grammarFromSchema(*request.jsonSchema, request.compactJSON);
    }
    // Built before the prompt because a reply start is fed through this sampler further down.
    slot.sampler =
        std::make_unique<TokenSampler>(text.model->vocab, request.temperature, request.repeatPenalty, grammar);
    if (request.image) {
        if (request.replyStart) {
            throw EngineError::templateError("a reply start goes with a text prompt only");
        }
        const std::string prompt = text.templates->apply(withMediaMarker(request.messages), true);
        if (text.projector == nullptr) {
            throw EngineError::notLoaded("projector");
        }
        slot.picture = std::make_shared<const PicturePrompt>(picturePrompt(text, *request.image, prompt));
        slot.reply.promptTokens = static_cast<int64_t>(slot.picture->tokenCount());
    } else {
        const std::string prompt = text.templates->apply(request.messages, true);
        slot.prompt = text.model->tokenize(prompt, true);
        if (request.replyStart) {
            // Read after the assistant's header as if the model had written it, and through the
            // grammar, so that what follows keeps to the schema.
            const std::vector<int32_t> start = text.model->tokenize(*request.replyStart, false);
            slot.sampler->written(start);
            slot.prompt.insert(slot.prompt.end(), start.begin(), start.end());
        }
        slot.reply.promptTokens = static_cast<int64_t>(slot.prompt.size());
        // A restored prefix must leave a prompt token to read, or no logits come.
        const size_t reusable = std::min(cacheablePrefixLength(text, request, slot.prompt),
                                         slot.prompt.empty() ? 0 : slot.prompt.size() - 1);
        // With a 100-token prompt whose tokens are all cacheable, reusable is 99, leaving one to
        // decode. The empty check keeps size() - 1 from wrapping around.
        slot.prefixTokens.assign(slot.prompt.begin(), slot.prompt.begin() + static_cast<std::ptrdiff_t>(reusable));
    }
    // Prompt and reply share one context, so a prompt that exactly fills it is refused too: there
    // would be no room for a single generated token.
    const int64_t room = text.contextLength - slot.reply.promptTokens;
    if (room <= 0) {
        throw EngineError::templateError("prompt " + std::to_string(slot.reply.promptTokens) +
                                             " tokens fills the context " + std::to_string(text.contextLength),
                                         ErrorCode::tooLongForModel);
    }
    // With a context of 4096, a prompt of 4000 and a request for 512 tokens, the reply is held to
    // 96.
    slot.maxTokens = std::min<int64_t>(room, request.maxTokens);
}

void startRequest(TextModel& text, PrefixCache& prefixes, Slot& slot) {
    slot.started = true;
    if (text.spec != nullptr) {
        char* error = nullptr;
        qor_spec_begin(text.spec, slot.sequence, &error);
        checkDrafting(error);
    }
    if (slot.picture != nullptr) {
        // Moves the picture out of the slot; this local holder keeps it alive through the
        // evaluation and lets go on return, even if that throws.
        const std::shared_ptr<const PicturePrompt> picture = std::exchange(slot.picture, nullptr);
        evaluateImage(text, slot, *picture);
        return;
    }
    const auto k = static_cast<int32_t>(slot.prefixTokens.size());
    if (k == 0) {
        return;
    }
    // The lookup key is the exact token prefix, the same one savePrefix stores under.
    const SequenceState* state = prefixes.lookup(slot.prefixTokens);
    if (state != nullptr && restorePrefix(text, *state, slot.sequence)) {
        // The restored tokens count as read, so decoding resumes at token k, whose position is
        // also k because positions start at 0.
        slot.promptRead = static_cast<size_t>(k);
        slot.position = k;
        slot.reply.cachedTokens = k;
        return;
    }
    // Reached when no state was found or the restore was refused. promptRead is left alone, so the
    // prefix is not counted as read, and the slot records its length instead.
    slot.snapshotAt = k;
}

} // namespace qor
