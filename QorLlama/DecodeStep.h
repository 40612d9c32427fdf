#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qor {

class TextModel;
class TokenBatch;
struct PrefixCache;
struct Slot;

// One decode that the running requests share: each one's next token with its drafts, prompt
// tokens in the room those leave, one decode of the chat context, the prefix states that decode
// completed saved, and each request's output sampled and its drafts verified. A failure of one
// request's own work ends that request alone; a failed decode ends every started request.
class DecodeStep {
public:
    DecodeStep(TextModel& text, PrefixCache& prefixes, const std::vector<std::shared_ptr<Slot>>& active)
        : text_(text), prefixes_(prefixes), active_(active) {}

    void run();

private:
    void prepareDrafts();
    // Up to `most` of the slot's prompt tokens into the batch; how many went.
    size_t feedPrompt(Slot& slot, size_t most);
    std::optional<std::string> decodeShared(TokenBatch& batch, bool promptRead);
    void sampleAndVerify(Slot& slot);

    TextModel& text_;
    PrefixCache& prefixes_;
    const std::vector<std::shared_ptr<Slot>>& active_;
};

} // namespace qor
