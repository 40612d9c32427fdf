/*
 * Wraps the C++ of llama.cpp's common layer in C functions, turning exceptions into malloc'd error
 * text and objects into opaque pointers. Templates and grammars are single calls that take JSON
 * and return a string. Drafting keeps a state with its own model and context beside the caller's
 * chat context. A round asks for sequences one by one, drafts for them in a single call and then
 * reads each result; drafting also cuts the draft context back to where each ask began. Sequence
 * numbers index the state's vectors unchecked, so they must lie below the count given at init.
 */
#include "QorLlama/bridge/QorBridge.h"

#include <common/chat.h>
#include <common/common.h>
#include <common/json-schema-to-grammar.h>
#include "llama.h"
#include <common/speculative.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

// Gives C callers a plain pointer to hold; deleting the box frees the templates through the smart
// pointer.
struct qor_chat_templates {
    common_chat_templates_ptr templates;
};

// Owns the draft model, draft context and drafter, but merely borrows `target_ctx`. The vectors
// have one entry per sequence and must not be resized after init, as the drafter keeps pointers to
// the elements of `prompts` and `results`.
struct qor_spec_state {
    llama_model* draft_model = nullptr;
    llama_context* draft_ctx = nullptr;
    llama_context* target_ctx = nullptr;
    common_speculative* speculative = nullptr;
    std::vector<llama_tokens> prompts;
    std::vector<llama_tokens> results;
    // The position an open ask started from, or -1 where the sequence has none.
    std::vector<int32_t> trim_from;
};

namespace {

// Uses malloc because qor_string_free releases with free. Gives null when memory runs out.
char* copyString(const std::string& text) {
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy == nullptr) {
        return nullptr;
    }
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

// Overwrites *error without freeing what it held, so a caller must take one text before passing
// the same pointer to another call. A null `error` drops the message.
void storeError(char** error, const char* message) {
    if (error != nullptr) {
        *error = copyString(message);
    }
}

// Draft and chat model must share the vocabulary the drafter proposes from.
bool vocabulariesMatch(const llama_model* target, const llama_model* draft) {
    const llama_vocab* a = llama_model_get_vocab(target);
    const llama_vocab* b = llama_model_get_vocab(draft);
    if (llama_vocab_type(a) != llama_vocab_type(b)) {
        return false;
    }
    // The begin token's id matters only where the vocabularies add it; if neither does, differing
    // ids are accepted. The end token below is treated alike.
    if (llama_vocab_get_add_bos(a) != llama_vocab_get_add_bos(b) ||
        (llama_vocab_get_add_bos(a) && llama_vocab_bos(a) != llama_vocab_bos(b))) {
        return false;
    }
    if (llama_vocab_get_add_eos(a) != llama_vocab_get_add_eos(b) ||
        (llama_vocab_get_add_eos(a) && llama_vocab_eos(a) != llama_vocab_eos(b))) {
        return false;
    }
    const int na = llama_vocab_n_tokens(a);
    const int nb = llama_vocab_n_tokens(b);
    // Sizes may differ a little, as with padded vocabularies: 32000 against 32064 passes, 32000
    // against 32200 does not.
    if (std::abs(na - nb) > 128) {
        return false;
    }
    // Tokens pass between the models as bare ids, so each id both have must stand for the same
    // text. The first five are not compared, nor are those beyond the smaller vocabulary.
    for (int i = 5; i < std::min(na, nb); ++i) {
        if (std::strcmp(llama_vocab_get_text(a, i), llama_vocab_get_text(b, i)) != 0) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" {

qor_chat_templates* qor_chat_templates_init(const llama_model* model, char** error) {
    try {
        // Held by a unique_ptr until release, so a throw while the templates are built does not
        // leak the box.
        auto box = std::make_unique<qor_chat_templates>();
        box->templates = common_chat_templates_init(model, "", "", "");
        if (!box->templates) {
            throw std::runtime_error("no chat template");
        }
        return box.release();
    } catch (const std::exception& e) {
        storeError(error, e.what());
        return nullptr;
    }
}

void qor_chat_templates_free(qor_chat_templates* templates) { delete templates; }

char* qor_chat_apply(const qor_chat_templates* templates, const char* messagesJson, bool thinking,
                     bool addGenerationPrompt, char** error) {
    try {
        common_chat_templates_inputs inputs;
        // Expects an array of role and content objects, as ChatTemplates::apply writes it.
        // Malformed JSON throws and ends up as error text with a null result.
        inputs.messages = common_chat_msgs_parse_oaicompat(nlohmann::ordered_json::parse(messagesJson));
        inputs.add_generation_prompt = addGenerationPrompt;
        inputs.use_jinja = true;
        inputs.enable_thinking = thinking;
        // Template arguments are passed as JSON text, hence the strings "true" and "false". The
        // template itself can read this value, next to the field set above.
        inputs.chat_template_kwargs["enable_thinking"] = thinking ? "true" : "false";
        return copyString(common_chat_templates_apply(templates->templates.get(), inputs).prompt);
    } catch (const std::exception& e) {
        storeError(error, e.what());
        return nullptr;
    }
}

char* qor_json_schema_to_grammar(const char* schema, char** error) {
    try {
        // An ordered_json keeps the schema's keys as written, and the grammar lays out an object's
        // properties in that order; plain json would sort them by name.
        return copyString(json_schema_to_grammar(nlohmann::ordered_json::parse(schema), false));
    } catch (const std::exception& e) {
        storeError(error, e.what());
        return nullptr;
    }
}

// Null is allowed, which takeBridgeError relies on when no text was stored.
void qor_string_free(char* text) { std::free(text); }

// This build has no next-token-prediction states: the context's per-token embeddings
// (pooling off) are the nearest hidden states it offers.
void qor_hidden_states_enable(llama_context* context) { llama_set_embeddings(context, true); }

// The rows belong to the context: do not free them, and copy what must outlast the next decode.
float* qor_hidden_states(llama_context* context) { return llama_get_embeddings(context); }

// Takes things down in reverse order of creation: the drafter uses both contexts, and the draft
// context uses its model. The null checks let qor_spec_init pass in a half-built state. The chat
// context stays with its owner.
void qor_spec_free(qor_spec_state* state) {
    if (state == nullptr) {
        return;
    }
    if (state->speculative != nullptr) {
        common_speculative_free(state->speculative);
    }
    if (state->draft_ctx != nullptr) {
        llama_free(state->draft_ctx);
    }
    if (state->draft_model != nullptr) {
        llama_model_free(state->draft_model);
    }
    delete state;
}

// The drafter is a separate small model run through the common layer's "draft-simple"
// method: it reads every chat batch and proposes tokens for the asked sequences.
qor_spec_state* qor_spec_init(llama_model* model, llama_context* context, const char* draftPath, int32_t sequences,
                              int32_t draftTokens, char** error) {
    auto* state = new qor_spec_state();
    state->target_ctx = context;
    // Shared way out for each failure below: the message is copied first, then whatever was built
    // so far is freed.
    const auto fail = [&](const char* message) -> qor_spec_state* {
        storeError(error, message);
        qor_spec_free(state);
        return nullptr;
    };
    try {
        llama_model_params modelParams = llama_model_default_params();
        state->draft_model = llama_model_load_from_file(draftPath, modelParams);
        if (state->draft_model == nullptr) {
            return fail("the draft head did not load");
        }
        if (!vocabulariesMatch(model, state->draft_model)) {
            return fail("the draft head does not match the llm");
        }
        // Takes its sizes and thread counts from the chat context, so that a batch or position
        // which fits there fits here too. The thread counts are copied once; a later change on the
        // chat context does not reach this one by itself.
        llama_context_params params = llama_context_default_params();
        params.n_ctx = llama_n_ctx(context);
        params.n_batch = llama_n_batch(context);
        params.n_ubatch = llama_n_ubatch(context);
        params.n_threads = llama_n_threads(context);
        params.n_threads_batch = llama_n_threads_batch(context);
        params.n_seq_max = static_cast<uint32_t>(sequences);
        params.n_outputs_max = static_cast<uint32_t>(sequences);
        params.kv_unified = true;
        params.ctx_other = context;
        state->draft_ctx = llama_init_from_model(state->draft_model, params);
        if (state->draft_ctx == nullptr) {
            return fail("the draft context did not init");
        }
        common_params_speculative spec;
        spec.types = {COMMON_SPECULATIVE_TYPE_DRAFT_SIMPLE};
        // The limit for the drafter as a whole; qor_spec_ask sets a limit for each request.
        spec.draft.n_max = draftTokens;
        spec.draft.ctx_tgt = context;
        spec.draft.ctx_dft = state->draft_ctx;
        state->speculative = common_speculative_init(spec, static_cast<uint32_t>(sequences));
        if (state->speculative == nullptr) {
            return fail("the drafter did not init");
        }
        // Sized before the loop below takes addresses of the elements, since growing a vector
        // later would leave those pointers dangling.
        state->prompts.assign(static_cast<size_t>(sequences), {});
        state->results.assign(static_cast<size_t>(sequences), {});
        state->trim_from.assign(static_cast<size_t>(sequences), -1);
        // A draft reads every sequence's result, asked or not: each points at its own.
        for (int32_t sequence = 0; sequence < sequences; ++sequence) {
            auto& draft = common_speculative_get_draft_params(state->speculative, sequence);
            draft.prompt = &state->prompts[static_cast<size_t>(sequence)];
            draft.result = &state->results[static_cast<size_t>(sequence)];
        }
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    return state;
}

// Still owned by the state. TextModel::removeSequence uses it to cut the draft memory along with
// the chat's.
llama_context* qor_spec_context(qor_spec_state* state) { return state->draft_ctx; }

// Returns nothing, so a failure shows only in *error.
void qor_spec_begin(qor_spec_state* state, int32_t sequence, char** error) {
    try {
        common_speculative_begin(state->speculative, sequence, state->prompts[static_cast<size_t>(sequence)]);
    } catch (const std::exception& e) {
        storeError(error, e.what());
    }
}

// Just records the request; no token is drafted until qor_spec_draft, so several sequences can be
// asked first and served by one call.
void qor_spec_ask(qor_spec_state* state, int32_t sequence, int32_t pastPosition, int32_t lastToken, int32_t mostTokens,
                  char** error) {
    try {
        const auto index = static_cast<size_t>(sequence);
        state->results[index].clear();
        // Drafting writes guesses into the draft context from this position on. With a
        // `pastPosition` of 20, the cleanup in qor_spec_draft removes 20 and later and keeps 0 to
        // 19.
        state->trim_from[index] = pastPosition;
        auto& params = common_speculative_get_draft_params(state->speculative, sequence);
        params.drafting = true;
        params.n_max = mostTokens;
        params.n_past = pastPosition;
        params.id_last = lastToken;
        params.prompt = &state->prompts[index];
        params.result = &state->results[index];
    } catch (const std::exception& e) {
        storeError(error, e.what());
    }
}

// Serves the sequences asked since the last call. An exception is stored but does not return
// early, because the trimming below must still run.
void qor_spec_draft(qor_spec_state* state, char** error) {
    try {
        common_speculative_draft(state->speculative);
    } catch (const std::exception& e) {
        storeError(error, e.what());
    }
    // Trimmed on failure too, so the draft context never keeps what the chat context lacks.
    llama_memory_t memory = llama_get_memory(state->draft_ctx);
    for (size_t sequence = 0; sequence < state->trim_from.size(); ++sequence) {
        if (state->trim_from[sequence] < 0) {
            continue;
        }
        llama_memory_seq_rm(memory, static_cast<llama_seq_id>(sequence), state->trim_from[sequence], -1);
        // Closes the ask. A position left here would make a later draft cut this sequence at an
        // outdated place, even if it had not been asked again.
        state->trim_from[sequence] = -1;
    }
}

// Copies at most `size` tokens and returns how many: a draft of 4 with room for 2 gives the first
// 2, and a negative size counts as 0. The stored result is cleared by the sequence's next ask, so
// read it before then.
int32_t qor_spec_result(qor_spec_state* state, int32_t sequence, int32_t* buffer, int32_t size) {
    const auto& result = state->results[static_cast<size_t>(sequence)];
    const auto count = std::min<size_t>(static_cast<size_t>(std::max(size, 0)), result.size());
    std::copy_n(result.begin(), count, buffer);
    return static_cast<int32_t>(count);
}

// Since false has two meanings, a caller must look at *error to tell a failure from a batch that
// was not taken.
bool qor_spec_process(qor_spec_state* state, const llama_batch* batch, char** error) {
    try {
        return common_speculative_process(state->speculative, *batch);
    } catch (const std::exception& e) {
        storeError(error, e.what());
        return false;
    }
}

void qor_spec_accept(qor_spec_state* state, int32_t sequence, int32_t accepted, char** error) {
    // The count is narrowed to 16 bits, so `accepted` must lie between 0 and 65535.
    try {
        common_speculative_accept(state->speculative, sequence, static_cast<uint16_t>(accepted));
    } catch (const std::exception& e) {
        storeError(error, e.what());
    }
}

} // extern "C"
