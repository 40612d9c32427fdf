/*
 * Finds how much of a prompt a later request will repeat, and copies sequence state out of and
 * back into the llama contexts so that part need not be decoded again. The reusable length is
 * found by rendering the chat template with two different endings and keeping what agrees. Saving
 * and restoring cover the chat context and, where the model has a drafting one, that context too.
 */
#include "QorLlama/PromptReuse.h"

#include "QorLlama/Slot.h"
#include "QorLlama/TextModel.h"
#include "QorLlama/bridge/QorBridge.h"

#include "llama.h"

#include <new>
#include <string>

namespace qor {

namespace {

size_t commonPrefixLength(const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
    size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n]) {
        ++n;
    }
    return n;
}

// Byte length of the common beginning of two texts, ending on a character boundary.
size_t commonTextPrefix(const std::string& a, const std::string& b) {
    size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n]) {
        ++n;
    }
    // Steps back while the first differing byte is a UTF-8 continuation byte. With "é" (C3 A9)
    // against "è" (C3 A8) the texts share C3, so n is 1; a[1] is A9, and n drops to 0 rather than
    // splitting the character.
    while (n > 0 && n < a.size() && (static_cast<unsigned char>(a[n]) & 0xC0) == 0x80) {
        --n;
    }
    return n;
}

} // namespace

size_t cacheablePrefixLength(const TextModel& text, const GenerateRequest& request,
                             const std::vector<int32_t>& tokens) {
    const int64_t cached = request.cachedPrefixMessages;
    // At least one message must follow the cached ones, since the probes below differ only in
    // those.
    if (cached <= 0 || cached >= static_cast<int64_t>(request.messages.size())) {
        return 0;
    }
    // Renders the conversation with every message after the cached ones replaced by the same probe
    // text, so two renderings part where uncached content first appears.
    auto variant = [&](const char* content) {
        auto messages = request.messages;
        for (size_t i = static_cast<size_t>(cached); i < messages.size(); ++i) {
            messages[i].content = content;
        }
        return text.templates->apply(messages, true);
    };
    const std::string a = variant("A");
    const std::string b = variant("B");
    const auto common = text.model->tokenize(a.substr(0, commonTextPrefix(a, b)), true);
    // The common text is tokenised on its own, and its last tokens may differ from the prompt's
    // where a token spans the cut. Only tokens equal in both count.
    return commonPrefixLength(tokens, common);
}

bool restorePrefix(TextModel& text, const SequenceState& state, int32_t sequence) {
    text.removeSequence(sequence);
    const size_t n = llama_state_seq_set_data_ext(text.context, state.llm.data(), state.llm.size(), sequence, 0);
    if (n != state.llm.size()) {
        return false;
    }
    if (text.spec != nullptr && !state.draft.empty()) {
        llama_state_seq_set_data_ext(qor_spec_context(text.spec), state.draft.data(), state.draft.size(), sequence, 0);
    }
    return true;
}

void savePrefix(const TextModel& text, PrefixCache& prefixes, const Slot& slot) {
    const auto read = [&](llama_context* context) {
        const size_t size = llama_state_seq_get_size_ext(context, slot.sequence, 0);
        std::vector<uint8_t> bytes(size);
        // A short copy becomes an empty vector, so a partly written state is never stored.
        if (llama_state_seq_get_data_ext(context, bytes.data(), size, slot.sequence, 0) != size) {
            bytes.clear();
        }
        return bytes;
    };
    try {
        auto llm = read(text.context);
        std::vector<uint8_t> draft;
        if (text.spec != nullptr) {
            draft = read(qor_spec_context(text.spec));
        }
        prefixes.insert(std::move(llm), std::move(draft), slot.prefixTokens);
    } catch (const std::bad_alloc&) {
        // A state too large to copy is not kept, as a short save is not; the request goes on.
    }
}

} // namespace qor
