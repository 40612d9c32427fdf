#pragma once
// Flat functions over llama.cpp's common layer (chat templates, JSON-schema grammars,
// speculative drafting). Strings returned are malloc'd UTF-8 and freed with
// qor_string_free. Every function that reaches the common layer takes a last `error`
// argument: a failure stores the exception text in *error (callers set it to null first),
// and a function with a result then returns null or false.

#include <stdbool.h>
#include <stdint.h>

struct llama_model;
struct llama_context;
struct llama_batch;

#ifdef __cplusplus
extern "C" {
#endif

typedef struct qor_chat_templates qor_chat_templates;
typedef struct qor_spec_state qor_spec_state;

qor_chat_templates* qor_chat_templates_init(const struct llama_model* model, char** error);
void qor_chat_templates_free(qor_chat_templates* templates);
char* qor_chat_apply(const qor_chat_templates* templates, const char* messagesJson, bool thinking,
                     bool addGenerationPrompt, char** error);

char* qor_json_schema_to_grammar(const char* schema, char** error);
void qor_string_free(char* text);

// Per-token hidden states of every decoded token (the model's final states, one row each).
void qor_hidden_states_enable(struct llama_context* context);
float* qor_hidden_states(struct llama_context* context);

qor_spec_state* qor_spec_init(struct llama_model* model, struct llama_context* context, const char* draftPath,
                              int32_t sequences, int32_t draftTokens, char** error);
void qor_spec_free(qor_spec_state* state);
struct llama_context* qor_spec_context(qor_spec_state* state);
void qor_spec_begin(qor_spec_state* state, int32_t sequence, char** error);
void qor_spec_ask(qor_spec_state* state, int32_t sequence, int32_t pastPosition, int32_t lastToken, int32_t mostTokens,
                  char** error);
void qor_spec_draft(qor_spec_state* state, char** error);
int32_t qor_spec_result(qor_spec_state* state, int32_t sequence, int32_t* buffer, int32_t size);
// False also when a drafting method did not take the batch, which is no failure.
bool qor_spec_process(qor_spec_state* state, const struct llama_batch* batch, char** error);
void qor_spec_accept(qor_spec_state* state, int32_t sequence, int32_t accepted, char** error);

#ifdef __cplusplus
}
#endif
