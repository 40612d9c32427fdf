#pragma once

#include "QorLlama/ImageEmbeddings.h"
#include "QorLlama/ImageInput.h"
#include "QorLlama/LlamaModel.h"
#include "services/GenerationMessages.h"
#include "services/ModelMessages.h"
#include "QorLlama/Slot.h"
#include "QorLlama/StepThreads.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

struct llama_context;
struct mtmd_context;
struct mtmd_input_chunks;
struct qor_chat_templates;
struct qor_spec_state;

namespace qor {

class ChatTemplates {
public:
    explicit ChatTemplates(const LlamaModel& model);
    ~ChatTemplates();
    ChatTemplates(const ChatTemplates&) = delete;
    ChatTemplates& operator=(const ChatTemplates&) = delete;

    // Renders with thinking off.
    std::string apply(const std::vector<ChatMessage>& messages, bool addGenerationPrompt) const;

    qor_chat_templates* pointer = nullptr;
};

// Image bytes and a prompt holding the media marker to the multimodal library's chunks; the
// decoded picture's size, when asked for.
mtmd_input_chunks* tokenizeImage(const std::vector<uint8_t>& image, const std::string& prompt, mtmd_context* projector,
                                 std::pair<uint32_t, uint32_t>* size = nullptr);
// The chunks the library gives the prompt around a stand-in picture of that size, which it lays
// out without decoding or scaling anything: its text as for a real picture, its picture chunks
// without pixels. None where the library refuses it.
mtmd_input_chunks* tokenizeLayout(uint32_t width, uint32_t height, const std::string& prompt, mtmd_context* projector);

// Load counts must fit the library's unsigned context parameters.
void validateLoadCounts(const LoadRequest& request);

// Raises the failure text a drafting call of the bridge stored, if any.
void checkDrafting(char* error);

// The loaded chat model: one context whose sequences the running requests share.
class TextModel {
public:
    TextModel(std::shared_ptr<LlamaModel> model, const LoadRequest& request);
    ~TextModel();
    TextModel(const TextModel&) = delete;
    TextModel& operator=(const TextModel&) = delete;

    double warmUp();
    void loadProjector(int fd);
    void loadDraft(int fd);
    void unloadProjector();
    void unloadDraft();
    // Forgets a sequence in the chat context and, with a draft head, in the draft context.
    void removeSequence(int32_t sequence, int32_t from = -1);

    std::shared_ptr<LlamaModel> model;
    llama_context* context = nullptr;
    std::unique_ptr<ChatTemplates> templates;
    std::unique_ptr<TokenBatch> batch;
    int64_t contextLength = 0;
    int64_t sequences = 0;
    int64_t draftTokens = 0;
    // Threads for steps of a few tokens, chosen as they run, and for longer ones, fixed at load;
    // both at most the cores other work leaves free.
    StepThreads decodingThreads{1};
    int32_t readingThreads = 1;
    FreeCores freeCores;
    mtmd_context* projector = nullptr;
    // Pictures the projector encoded, and their tiles, dropped with it.
    ImageEmbeddings pictures;
    PictureTiles pictureTiles;
    // The states of the text that stood before a picture (the system prompt that every page's
    // question repeats), kept apart from the prompt prefixes so that neither pushes the other out.
    PrefixCache beforePictures{{}, 2};
    ImageEncodeCounts encodes;
    qor_spec_state* spec = nullptr;
    std::vector<int32_t> freeSequences;
};

} // namespace qor
