/*
 * Carries one request from sampled token to finished reply, with the helpers this takes.
 * TokenSampler picks a token that the grammar and UTF-8 both permit; Slot::accept then records its
 * bytes, streams whole characters, feeds RepeatWatch and either keeps the token for the next
 * decode or calls finish. The sampler and the slot each hold back an unfinished last character,
 * one to judge the next token and the other to delay streaming. PrefixCache and TokenBatch stand
 * apart from that path, holding saved sequence states and the tokens to decode.
 */
#include "QorLlama/Slot.h"

#include "QorLlama/EngineError.h"
#include "QorLlama/LlamaModel.h"
#include "QorLlama/bridge/QorBridge.h"

#include "mtmd.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>

namespace qor {

namespace {

bool continuesCharacter(unsigned char byte) { return byte >= 0x80 && byte <= 0xBF; }

// True when the bytes are well-formed UTF-8, allowing an unfinished last character.
bool wellFormedSoFar(const std::string& bytes) {
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        // The range of the second byte depends on the first: after E0 it starts at A0 to refuse
        // overlong forms, after ED it ends at 9F to refuse surrogates, and after F4 it ends at 8F
        // to stay within U+10FFFF. C0, C1 and F5 upwards start no character.
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3;
            low = b0 == 0xE0 ? 0xA0 : 0x80;
            high = b0 == 0xED ? 0x9F : 0xBF;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4;
            low = b0 == 0xF0 ? 0x90 : 0x80;
            high = b0 == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        for (size_t j = 1; j < length; ++j) {
            // The bytes ran out inside a character whose bytes so far were valid, so a later token
            // may still complete it.
            if (i + j >= n) {
                return true;
            }
            const auto b = static_cast<unsigned char>(bytes[i + j]);
            if (b < (j == 1 ? low : 0x80) || b > (j == 1 ? high : 0xBF)) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

// std::from_chars reads a minus sign but not a plus, so the plus is skipped here and "+-5" is
// refused by hand. The whole text must be used: "-3" and "+12" pass, while "12." and a number too
// large for 64 bits do not.
bool isSignedInteger(const std::string& text) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+') {
        ++begin;
        if (begin != end && *begin == '-') {
            return false;
        }
    }
    if (begin == end) {
        return false;
    }
    int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    return ec == std::errc() && ptr == end;
}

// Drops the integers that lead a line and squeezes runs of spaces, so that numbered copies of one
// line compare equal: "12  34 foo 5" and "13 34 foo 5" both become "foo 5". A line of integers
// alone becomes empty.
std::string normalisedLine(const std::string& bytes) {
    std::vector<std::string> pieces;
    const std::string text = repairUTF8(bytes);
    size_t start = 0;
    while (start <= text.size()) {
        const size_t space = text.find(' ', start);
        const size_t end = space == std::string::npos ? text.size() : space;
        if (end > start) {
            pieces.push_back(text.substr(start, end - start));
        }
        if (space == std::string::npos) {
            break;
        }
        start = space + 1;
    }
    size_t first = 0;
    while (first < pieces.size() && isSignedInteger(pieces[first])) {
        ++first;
    }
    std::string joined;
    for (size_t i = first; i < pieces.size(); ++i) {
        if (!joined.empty()) {
            joined += ' ';
        }
        joined += pieces[i];
    }
    return joined;
}

} // namespace

// Looks back at most three bytes for the start of the last character. For "a" followed by E2 82,
// the byte E2 is second from the end and needs two more after it, so the result is 1. Three
// continuation bytes in a row end the search with the full length, as no character has more than
// three.
size_t completeUTF8Length(const std::string& bytes) {
    const size_t n = bytes.size();
    if (n == 0) {
        return 0;
    }
    const auto at = [&](size_t fromEnd) { return static_cast<unsigned char>(bytes[n - fromEnd]); };
    if (!continuesCharacter(at(1))) {
        return at(1) < 0xC0 ? n : n - 1;
    }
    if (n == 1) {
        return 1;
    }
    if (!continuesCharacter(at(2))) {
        return at(2) < 0xE0 ? n : n - 2;
    }
    if (n == 2) {
        return 2;
    }
    if (!continuesCharacter(at(3))) {
        return at(3) < 0xF0 ? n : n - 3;
    }
    return n;
}

TokenBatch::TokenBatch(int32_t size) : raw(llama_batch_init(size, 0, 1)), capacity(size) {}

TokenBatch::~TokenBatch() { llama_batch_free(raw); }

// The caller must make sure the batch is not full, since the arrays hold only capacity entries.
// Each token belongs to exactly one sequence, matching the single id per token allocated in the
// constructor.
int32_t TokenBatch::add(int32_t token, int32_t position, int32_t sequence, bool logits) {
    const int32_t n = raw.n_tokens;
    raw.token[n] = token;
    raw.pos[n] = position;
    raw.n_seq_id[n] = 1;
    raw.seq_id[n][0] = sequence;
    raw.logits[n] = logits ? 1 : 0;
    raw.n_tokens = n + 1;
    return n;
}

void PrefixCache::insert(std::vector<uint8_t> llm, std::vector<uint8_t> draft, const std::vector<int32_t>& tokens) {
    if (llm.empty()) {
        return;
    }
    // An older state under the same tokens goes first, so a key appears once and replacing it in a
    // full cache pushes out no other entry.
    std::erase_if(entries, [&](const auto& entry) { return entry.first == tokens; });
    const size_t before = entries.size();
    entries.emplace_back(tokens, SequenceState{std::move(llm), std::move(draft)});
    // The front is the least recently used entry. With a capacity of 4 and four other entries
    // present, the new one is appended and the first is dropped.
    if (before >= capacity) {
        entries.erase(entries.begin());
    }
}

const SequenceState* PrefixCache::lookup(const std::vector<int32_t>& tokens) {
    for (size_t i = entries.size(); i-- > 0;) {
        if (entries[i].first != tokens) {
            continue;
        }
        // Moving the hit to the back marks it as the most recently used. It is taken out before
        // the erase, which shifts the later entries down.
        auto entry = std::move(entries[i]);
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
        entries.push_back(std::move(entry));
        return &entries.back().second;
    }
    return nullptr;
}

// Counts the saved states only, not the token lists that key them.
size_t PrefixCache::bytes() const {
    size_t total = 0;
    for (const auto& entry : entries) {
        total += entry.second.llm.size() + entry.second.draft.size();
    }
    return total;
}

TokenSampler::TokenSampler(const llama_vocab* vocab, float temperature, float repeatPenalty,
                           const std::optional<std::string>& grammarText)
    : vocab_(vocab) {
    chain = llama_sampler_chain_init(llama_sampler_chain_default_params());
    if (chain == nullptr) {
        throw EngineError::grammar("sampler chain init failed");
    }
    // Top-k comes first, so the penalties for the last 64 tokens touch only the 40 likeliest
    // candidates. A penalty of 1 or less adds neither step.
    if (repeatPenalty > 1) {
        llama_sampler_chain_add(chain, llama_sampler_init_top_k(40));
        llama_sampler_chain_add(chain, llama_sampler_init_penalties(64, repeatPenalty, 0, 0));
    }
    if (temperature > 0) {
        llama_sampler_chain_add(chain, llama_sampler_init_temp(temperature));
        llama_sampler_chain_add(chain, llama_sampler_init_dist(LLAMA_DEFAULT_SEED));
    } else {
        llama_sampler_chain_add(chain, llama_sampler_init_greedy());
    }
    if (!grammarText) {
        return;
    }
    grammar = llama_sampler_init_grammar(vocab, grammarText->c_str(), "root");
    if (grammar == nullptr) {
        // A constructor that throws never reaches its destructor, so the chain is freed here.
        llama_sampler_free(chain);
        chain = nullptr;
        throw EngineError::grammar("GBNF did not parse");
    }
}

TokenSampler::~TokenSampler() {
    if (chain != nullptr) {
        llama_sampler_free(chain);
    }
    if (grammar != nullptr) {
        llama_sampler_free(grammar);
    }
}

// The grammar works on code points and lets some byte tokens through that cannot
// start or continue a character; such a token would break the text after repair.
bool TokenSampler::keepsUTF8(int32_t token) const {
    const std::string piece = tokenPiece(vocab_, token);
    // A token without text passes, as it cannot damage a character. With E2 82 pending, a piece
    // starting with AC completes the character and passes, while "a" is refused.
    return piece.empty() || wellFormedSoFar(pending_ + piece);
}

// Keeps only the unfinished tail, at most three bytes, so the check in keepsUTF8 stays cheap
// however long the output grows.
void TokenSampler::noteBytes(const std::string& piece) {
    pending_ += piece;
    pending_.erase(0, completeUTF8Length(pending_));
}

// Brings the chain, the grammar and the pending bytes to where they would stand had these tokens
// been sampled here, so the next sample continues from that text.
void TokenSampler::written(const std::vector<int32_t>& tokens) {
    for (const int32_t token : tokens) {
        llama_sampler_accept(chain, token);
        if (grammar != nullptr) {
            try {
                llama_sampler_accept(grammar, token);
            } catch (const std::exception& error) {
                throw EngineError::grammar(std::string("the reply start does not fit the schema: ") + error.what());
            }
        }
        noteBytes(tokenPiece(vocab_, token));
    }
}

int32_t TokenSampler::sample(int32_t index, llama_context* context) {
    int32_t token = llama_sampler_sample(chain, context, index);
    if (grammar == nullptr) {
        return token;
    }
    // The chain's choice is tested alone first, because running the grammar over the whole
    // vocabulary is far dearer. A refusal shows as an infinite logit, and only then, or when the
    // token would break UTF-8, is the full list resampled.
    llama_token_data single{token, 1.0f, 0.0f};
    llama_token_data_array one{&single, 1, -1, false};
    llama_sampler_apply(grammar, &one);
    const bool allowed = !std::isinf(single.logit);
    if (!allowed || !keepsUTF8(token)) {
        if (const auto other = resample(index, context)) {
            token = *other;
        } else if (!allowed) {
            // The grammar refuses every token here; accepting one would break its parse.
            throw EngineError::grammar("no token can continue the output");
        }
    }
    // The grammar advances only by the token finally chosen, since its state decides what the next
    // call may allow.
    llama_sampler_accept(grammar, token);
    return token;
}

std::optional<int32_t> TokenSampler::resample(int32_t index, llama_context* context) {
    const float* logits = llama_get_logits_ith(context, index);
    const llama_model* model = llama_get_model(context);
    if (logits == nullptr || model == nullptr) {
        return std::nullopt;
    }
    const auto n = static_cast<size_t>(llama_vocab_n_tokens(llama_model_get_vocab(model)));
    if (candidates.size() != n) {
        candidates.assign(n, llama_token_data{0, 0, 0});
    }
    // The list is refilled on each call because the samplers below change its logits and may
    // reorder it.
    for (size_t i = 0; i < n; ++i) {
        candidates[i] = {static_cast<llama_token>(i), logits[i], 0.0f};
    }
    llama_token_data_array list{candidates.data(), n, -1, false};
    // The grammar goes before the chain so that top-k chooses among permitted tokens; the other
    // way round, all 40 survivors could be ones the grammar refuses.
    llama_sampler_apply(grammar, &list);
    bool any = false;
    for (size_t i = 0; i < list.size; ++i) {
        if (!std::isinf(list.data[i].logit) && !keepsUTF8(list.data[i].id)) {
            list.data[i].logit = -INFINITY;
        }
        any = any || !std::isinf(list.data[i].logit);
    }
    // With nothing allowed the chain would still pick one of the refused tokens.
    if (!any) {
        return std::nullopt;
    }
    llama_sampler_apply(chain, &list);
    if (list.selected < 0) {
        return std::nullopt;
    }
    // The chain may have sorted or shortened the list, so the selected index is a place in it and
    // the token id has to be read from there.
    return list.data[list.selected].id;
}

namespace {

// Whether a pattern's groups open and close in pairs. The grammar converter reads an unclosed group
// to the end and stops at a stray closing one, so either would constrain nothing and pass unseen.
// Escaped characters and character classes hold no groups.
bool groupsBalance(const std::string& pattern) {
    int depth = 0;
    bool inClass = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '\\') {
            ++i;
        } else if (inClass) {
            inClass = c != ']';
        } else if (c == '[') {
            inClass = true;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth < 0) {
            // Refused at once, since ")(" would otherwise count back to a depth of 0.
            return false;
        }
    }
    return depth == 0;
}

// Refuses the first pattern anywhere in the schema whose parentheses do not balance.
void checkPatterns(const nlohmann::json& schema) {
    if (schema.is_object()) {
        // Only a string counts as a pattern: a property that happens to be named "pattern" holds
        // an object here, which the recursion below visits like any other value.
        const auto pattern = schema.find("pattern");
        if (pattern != schema.end() && pattern->is_string() && !groupsBalance(pattern->get<std::string>())) {
            throw EngineError::grammar("the pattern " + pattern->dump() + " has unbalanced parentheses");
        }
    }
    if (schema.is_structured()) {
        for (const auto& value : schema) {
            checkPatterns(value);
        }
    }
}

} // namespace

std::string grammarFromSchema(const std::string& schema, bool compact) {
    // Parsing without exceptions lets text that is not JSON skip the pattern check and go on to
    // the converter.
    const auto parsed = nlohmann::json::parse(schema, nullptr, false);
    if (!parsed.is_discarded()) {
        checkPatterns(parsed);
    }
    char* error = nullptr;
    char* grammar = qor_json_schema_to_grammar(schema.c_str(), &error);
    if (grammar == nullptr) {
        std::string message = error != nullptr ? error : "";
        qor_string_free(error);
        throw EngineError::grammar(message);
    }
    // The text is copied before the converter's own string is released.
    std::string text = grammar;
    qor_string_free(grammar);
    // A u-escape of half a surrogate pair is no character, and a reply holding one would not parse:
    // escapes stay within the basic plane's characters, and the others come as UTF-8 text.
    const std::string anyEscape = "\"u\" [0-9a-fA-F]{4}";
    const std::string characterEscape = "\"u\" ([0-9a-cA-CefEF] [0-9a-fA-F]{3} | [dD] [0-7] [0-9a-fA-F]{2})";
    std::string result;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Allows at most one space wherever the grammar permits spacing, so a compact reply cannot
        // spend its budget on blank lines or indentation.
        if (compact && line.starts_with("space ::=")) {
            line = "space ::= \" \"?";
        }
        const size_t escape = line.starts_with("char ::=") ? line.find(anyEscape) : std::string::npos;
        if (escape != std::string::npos) {
            line.replace(escape, anyEscape.size(), characterEscape);
        }
        result += line;
        if (end == std::string::npos) {
            break;
        }
        result += '\n';
        start = end + 1;
    }
    return result;
}

bool RepeatWatch::feed(const std::string& piece) {
    for (char byte : piece) {
        if (byte != '\n') {
            line += byte;
            continue;
        }
        std::string text = normalisedLine(line);
        line.clear();
        if (text.empty()) {
            continue;
        }
        lines.push_back(std::move(text));
        const size_t n = lines.size();
        for (size_t j = 1; j <= 8; ++j) {
            if (n < 4 * j) {
                continue;
            }
            size_t k = 1;
            while ((k + 1) * j <= n && std::equal(lines.end() - static_cast<std::ptrdiff_t>((k + 1) * j),
                                                  lines.end() - static_cast<std::ptrdiff_t>(k * j),
                                                  lines.end() - static_cast<std::ptrdiff_t>(j))) {
                ++k;
            }
            if (k >= 4 && k * j >= 16) {
                return true;
            }
        }
    }
    if (line.size() < 400) {
        return false;
    }
    // Looks for a period of 1 to 40 bytes across the last 400 bytes of the unfinished line, so
    // even the longest period must have come ten times. Each byte is compared with the one p
    // places before it: "ab ab ab " matches at p = 3.
    const size_t base = line.size() - 400;
    for (size_t p = 1; p <= 40; ++p) {
        bool periodic = true;
        for (size_t i = p; i < 400 && periodic; ++i) {
            periodic = line[base + i] == line[base + i - p];
        }
        if (periodic) {
            return true;
        }
    }
    return false;
}

Slot::Slot(GenerateRequest r, TokenHandler handler, ReplyHandler done)
    : request(std::move(r)), onToken(std::move(handler)), continuation(std::move(done)) {
    // The body reads from request, as r has already been moved from.
    reply.id = request.id;
    maxTokens = request.maxTokens;
    drafts = !request.image.has_value();
    if (request.stopOnRepeat) {
        watch.emplace();
    }
}

Slot::~Slot() = default;

void Slot::finish(StopReason reason, std::optional<std::string> error, ErrorCode code) {
    // Only the first call counts: a later failure can neither change the reason nor run the
    // continuation twice.
    if (isFinished) {
        return;
    }
    isFinished = true;
    reply.stop = reason;
    reply.error = reason == StopReason::error ? std::move(error) : std::nullopt;
    if (reply.error) reply.errorCode = code;
    // The text comes from all the bytes, including an unfinished last character that was held in
    // unsent and never streamed.
    reply.text = repairUTF8(bytes);
    reply.totalSeconds = secondsSince(received);
    if (continuation) {
        continuation(reply);
    }
}

void Slot::accept(int32_t token, const LlamaModel& model) {
    // Measured before the end-of-text check, so a reply that ends at once still gets its time to
    // first token.
    if (reply.generatedTokens == 0) {
        reply.timeToFirstToken = secondsSince(received);
    }
    if (llama_vocab_is_eog(model.vocab, token)) {
        finish(StopReason::endOfText, std::nullopt);
        return;
    }
    reply.generatedTokens += 1;
    const std::string piece = model.piece(token);
    bytes += piece;
    unsent += piece;
    // The sampler must learn the bytes before the next sample, or its UTF-8 check would judge that
    // token against an outdated tail.
    sampler->noteBytes(piece);
    const size_t whole = completeUTF8Length(unsent);
    // A three-byte character split over two tokens sends nothing for the first token and all three
    // bytes after the second.
    if (whole > 0) {
        if (onToken) {
            onToken(repairUTF8(unsent.substr(0, whole)));
        }
        unsent.erase(0, whole);
    }
    // The piece has been streamed by now, so the token that ends the request is still delivered.
    // Repetition is tested before the budget and names the reason when both apply. With maxTokens
    // at 3, the first two tokens set next and the third finishes.
    if (watch && watch->feed(piece)) {
        finish(StopReason::repeating, std::nullopt);
    } else if (reply.generatedTokens < maxTokens) {
        next = token;
    } else {
        finish(StopReason::maxTokens, std::nullopt);
    }
}

} // namespace qor
