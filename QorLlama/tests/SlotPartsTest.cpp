/*
 * Checks small pieces of the engine on their own: cutting and repairing UTF-8, noticing repeated
 * output, two bounded caches, grammars built from JSON schemas, error texts and load limits. Most
 * tests build their own objects and compare results on both sides of a limit. The grammar tests go
 * further: grammarFromSchema() turns a schema into grammar text, and accepts() plays a reply
 * through llama.cpp's grammar sampler against it. That needs a vocabulary, which byteVocabulary()
 * loads once and shares for the life of the process.
 */
#include "QorLlama/EngineError.h"
#include "QorLlama/ImageEmbeddings.h"
#include "QorLlama/LlamaModel.h"
#include "QorLlama/Slot.h"
#include "QorLlama/TextModel.h"
#include "tests/tools/TestModels.h"

#include <gtest/gtest.h>
#include <llama.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qor {
namespace {

// The result is how many leading bytes can go out now. "ab" with three bytes of a four-byte
// character gives 2, and the fourth byte makes it 6. A stray continuation byte such as 0x80 counts
// as complete, since waiting for more bytes would never finish it.
TEST(CompleteUTF8Length, HoldsBackOnlyAStartedCharacter) {
    const struct {
        std::string bytes;
        size_t expected;
    } cases[] = {
        {"", 0},         {"\xE2\x82", 0},       {"\xE2\x82\xAC", 3},       {"A\xE2", 1},
        {"\x80", 1},     {"ab\xF0\x9F\x98", 2}, {"ab\xF0\x9F\x98\x80", 6}, {"\xC3", 0},
        {"\xC3\xA9", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(completeUTF8Length(c.bytes), c.expected) << testing::PrintToString(c.bytes);
    }
}

TEST(RepairUTF8, ReplacesIllFormedSequences) {
    EXPECT_EQ(repairUTF8("a\xE2\x82\xAC"), "a\xE2\x82\xAC");
    // F7 can't begin a sequence, so it and the byte after it are replaced one by one.
    EXPECT_EQ(repairUTF8("\xF7\xBF"), "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(repairUTF8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"); // a surrogate
    // E2 82 is a proper beginning cut short, so the two bytes become a single U+FFFD and the x
    // after them survives.
    EXPECT_EQ(repairUTF8("\xE2\x82x"), "\xEF\xBF\xBDx");
}

// The line may hold newlines itself: "a\nb\nc\nd" four times gives 16 lines in a cycle of four.
std::string lines(const std::string& line, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += line + "\n";
    }
    return text;
}

// The cases sit on both sides of each limit: 16 equal lines stop but 15 don't, four rounds of a
// four-line block stop but three don't, and 400 bytes without a newline stop but 399 don't.
TEST(RepeatWatch, StopsOnRepeatedLinesAndRunawayLines) {
    const struct {
        std::string text;
        bool repeats;
    } cases[] = {
        {lines("same", 16), true},       {lines("same", 15), false},    {lines("a\nb\nc\nd", 4), true},
        {lines("a\nb\nc\nd", 3), false}, {std::string(400, '='), true}, {std::string(399, '='), false},
    };
    for (const auto& c : cases) {
        RepeatWatch watch;
        bool repeated = false;
        for (char byte : c.text) {
            // Fed byte by byte, so a repeat must be found however the text is cut up. Once it is
            // reported, the short circuit feeds the watch no more.
            repeated = repeated || watch.feed(std::string(1, byte));
        }
        EXPECT_EQ(repeated, c.repeats) << c.text.substr(0, 40);
    }
    RepeatWatch numbered;
    bool repeated = false;
    for (int i = 1; i <= 16; ++i) {
        // Lines that differ just in their number count as repeats. The result is not carried over
        // here, so feed() has to turn true exactly at the sixteenth line.
        repeated = numbered.feed(std::to_string(i) + " item\n");
        EXPECT_EQ(repeated, i == 16);
    }
}

TEST(PrefixCache, KeepsMostRecentlyUsedEntries) {
    PrefixCache cache;
    cache.insert({1}, {}, {1});
    // The same entry again must not take a second place.
    cache.insert({1}, {}, {1});
    ASSERT_EQ(cache.entries.size(), 1u);
    cache.insert({2}, {}, {2});
    cache.insert({3}, {}, {3});
    cache.insert({4, 4}, {9}, {4});
    // The first two arguments make up the size: 1 + 1 + 1 + 2 and the single 9 give 6. The third
    // is what lookup() matches and adds nothing.
    EXPECT_EQ(cache.bytes(), 6u);
    ASSERT_TRUE(cache.lookup({1})); // the oldest becomes the newest
    cache.insert({5}, {}, {5});     // so the second oldest goes
    EXPECT_FALSE(cache.lookup({2}));
    EXPECT_TRUE(cache.lookup({1}));
    EXPECT_FALSE(cache.lookup({1, 2}));
    // An entry whose first argument is empty is not kept, so its key finds nothing.
    cache.insert({}, {}, {7});
    EXPECT_FALSE(cache.lookup({7}));
}

TEST(ImageEmbeddings, KeepsTheMostRecentPicturesWithinEntriesAndBytes) {
    const auto key = [](uint8_t n) { return ImageEmbeddings::digest({n}); };
    // Room for three entries and ten floats, whichever limit is reached first.
    ImageEmbeddings kept(3, 10 * sizeof(float));
    kept.insert(key(1), {{1, 1}, {1}});
    kept.insert(key(2), {{2, 2}});
    kept.insert(key(3), {{3}});
    EXPECT_EQ(kept.bytes(), 6 * sizeof(float));
    ASSERT_TRUE(kept.lookup(key(1))); // the oldest becomes the newest
    kept.insert(key(4), {{4}});       // so the second oldest goes for the count
    EXPECT_FALSE(kept.lookup(key(2)));
    ASSERT_TRUE(kept.lookup(key(1)));
    EXPECT_EQ(kept.lookup(key(1))->size(), 2u);
    // The digest covers the length too: a trailing zero byte makes another key.
    EXPECT_FALSE(kept.lookup(ImageEmbeddings::digest({1, 0})));

    // Before this, entries 3, 4 and 1 hold 1 + 1 + 3 floats, oldest first. Dropping 3 meets the
    // count but leaves 1 + 3 + 7 = 11 floats, so 4 goes as well and 10 remain.
    kept.insert(key(5), {std::vector<float>(7, 5)}); // the oldest two go for the count and the bytes
    EXPECT_FALSE(kept.lookup(key(3)));
    EXPECT_FALSE(kept.lookup(key(4)));
    EXPECT_TRUE(kept.lookup(key(1)));
    EXPECT_EQ(kept.bytes(), 10 * sizeof(float));

    kept.insert(key(6), {std::vector<float>(11, 6)}); // larger than the whole budget: not kept
    EXPECT_FALSE(kept.lookup(key(6)));
    // The refused picture must not push out the two already there.
    EXPECT_EQ(kept.size(), 2u);
    kept.insert(key(1), {{7}}); // the same picture again replaces its entry
    EXPECT_EQ(kept.lookup(key(1))->front().front(), 7);
    EXPECT_EQ(kept.bytes(), 8 * sizeof(float));
    kept.clear();
    EXPECT_EQ(kept.bytes(), 0u);
    EXPECT_FALSE(kept.lookup(key(1)));
}

// The tiny text model's vocabulary, which holds a token for every byte.
const llama_vocab* byteVocabulary() {
    // Loaded on the first call without weights and never freed, so the returned vocabulary stays
    // valid.
    static llama_model* const model = [] {
        llama_model_params params = llama_model_default_params();
        params.vocab_only = true;
        return llama_model_load_from_file(testModels().text.c_str(), params);
    }();
    if (model == nullptr) throw std::runtime_error("the tiny text model does not load");
    return llama_model_get_vocab(model);
}

// Whether the grammar lets a reply write the text and end there, as the sampler holds a reply to
// it token by token.
bool accepts(const std::string& grammarText, const std::string& text) {
    const llama_vocab* vocab = byteVocabulary();
    llama_sampler* grammar = llama_sampler_init_grammar(vocab, grammarText.c_str(), "root");
    if (grammar == nullptr) throw std::runtime_error("the grammar does not parse:\n" + grammarText);
    // Offers the whole vocabulary at logit 0; the grammar sets what it forbids to minus infinity.
    // Candidates are pushed in id order, so the token is also its index. Applying does not advance
    // the grammar, so asking leaves its state alone.
    const auto allowed = [&](llama_token token) {
        std::vector<llama_token_data> candidates;
        for (llama_token t = 0; t < llama_vocab_n_tokens(vocab); ++t) candidates.push_back({t, 0.0f, 0.0f});
        llama_token_data_array array{candidates.data(), candidates.size(), -1, false};
        llama_sampler_apply(grammar, &array);
        return std::isfinite(candidates[std::size_t(token)].logit);
    };
    bool written = true;
    for (const char c : text) {
        llama_token token = 0;
        if (llama_tokenize(vocab, &c, 1, &token, 1, false, false) != 1) throw std::runtime_error("no byte token");
        if (!allowed(token)) {
            written = false;
            break;
        }
        // Moves the grammar past this byte, so the next one is judged in its new state.
        llama_sampler_accept(grammar, token);
    }
    // The end token is allowed just where the grammar is complete, which is how {"a":1 without its
    // brace is refused.
    const bool ended = written && allowed(llama_vocab_eos(vocab));
    llama_sampler_free(grammar);
    return ended;
}

// The compact form lets a reply put one space between tokens and no more: no indented lines, so a
// small model can't spend its tokens on layout.
TEST(Grammar, CompactFormAllowsOneSpace) {
    const std::string schema = R"({"type":"object","properties":{"a":{"type":"integer"}},"required":["a"]})";
    const std::string loose = grammarFromSchema(schema, false);
    const std::string compact = grammarFromSchema(schema, true);
    const struct {
        std::string text;
        bool loose;
        bool compact;
    } cases[] = {
        {R"({"a":1})", true, true},     {R"({ "a": 1 })", true, true},     {R"({"a":  1})", false, false},
        {"{\"a\":\n\t1}", true, false}, {"{\n  \"a\": 1\n}", true, false}, {R"({"a":"1"})", false, false},
        {R"({"b":1})", false, false},   {R"({"a":1)", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(accepts(loose, c.text), c.loose) << c.text;
        EXPECT_EQ(accepts(compact, c.text), c.compact) << c.text;
    }
    try {
        // Broken JSON has to surface as an EngineError with the grammar prefix, not as the
        // parser's own exception.
        grammarFromSchema("{not json", false);
        FAIL();
    } catch (const EngineError& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with("grammar: ")) << e.what();
    }
}

TEST(Grammar, PatternsWhoseGroupsDoNotPairAreRefused) {
    struct Case {
        std::string pattern; // as JSON writes it
        bool refused;
    };
    // Escaped parentheses and those inside brackets are plain characters and don't count. Equal
    // totals are not enough: ^(a))(b$ has two of each, but its second ) closes a group that was
    // never opened.
    const std::vector<Case> cases = {
        {R"(^(ab$)", true},    {R"(^a)b$)", true},         {R"(^((a)|b$)", true},
        {R"(^(a))(b$)", true}, {R"(^[ab$)", true}, // the converter's own refusal
        {R"(^(ab)$)", false},  {R"(^(?:a|(b))c$)", false}, {R"(^a\\)b$)", false},
        {R"(^\\(a$)", false},  {R"(^[()]+$)", false},      {R"(^[\\]()]$)", false},
    };
    for (const auto& c : cases) {
        // The pattern is pasted in unescaped, so the cases must already double their backslashes.
        const std::string schema = R"({"type":"object","properties":{"code":{"type":"string","pattern":")" + c.pattern +
                                   R"("}},"required":["code"]})";
        try {
            grammarFromSchema(schema, false);
            EXPECT_FALSE(c.refused) << c.pattern;
        } catch (const EngineError& e) {
            EXPECT_TRUE(c.refused) << c.pattern << ": " << e.what();
            EXPECT_TRUE(std::string(e.what()).starts_with("grammar: ")) << e.what();
        }
    }
    try {
        // A pattern nested in array items is checked too, and the message quotes it.
        grammarFromSchema(R"({"type":"array","items":{"type":"string","pattern":"^(ab$"}})", false);
        FAIL();
    } catch (const EngineError& e) {
        EXPECT_STREQ(e.what(), R"(grammar: the pattern "^(ab$" has unbalanced parentheses)");
    }
}

// Sampling once wrote "\\uDfcB" into a name: valid to the grammar, but no character, so the
// reply failed to parse.
TEST(Grammar, StringEscapesLeaveOutHalvesOfSurrogatePairs) {
    const std::string schema = R"({"type":"object","properties":{"name":{"type":"string","maxLength":12}},
        "required":["name"]})";
    for (const bool compact : {false, true}) {
        const std::string grammar = grammarFromSchema(schema, compact);
        // The leading newline lets the search below find the rule even on the grammar's first
        // line.
        const std::string lines = "\n" + grammar;
        const size_t at = lines.find("\nchar ::=");
        ASSERT_NE(at, std::string::npos) << grammar;
        const std::string rule = lines.substr(at + 1, lines.find('\n', at + 1) - at - 1);
        EXPECT_EQ(rule.find("[0-9a-fA-F]{4}"), std::string::npos) << rule;
        EXPECT_NE(rule.find("[dD] [0-7] [0-9a-fA-F]{2}"), std::string::npos) << rule;
    }
}

TEST(EngineError, LoadTextsKeepTheLogEnd) {
    const std::string log = std::string(3000, 'x') + "END";
    const std::string text = EngineError::loadFailed(log).what();
    // Of 3003 log characters the last 2000 stay: 1997 x and END.
    EXPECT_EQ(text.size(), std::string("model load failed: ").size() + 2000);
    EXPECT_TRUE(text.ends_with("END"));
    EXPECT_STREQ(EngineError::notLoaded("llm").what(), "llm not loaded");
}

TEST(LoadCounts, OutOfRangeValuesAreRefused) {
    const LoadRequest good{ModelRole::llm, 512, 4, 64, 64, 0};
    EXPECT_NO_THROW(validateLoadCounts(good));
    // The large values don't fit 32 bits: 1 << 33 cut to 32 bits would be 0, so the check must see
    // the full number.
    for (auto change : std::vector<std::function<void(LoadRequest&)>>{
             [](LoadRequest& r) { r.contextLength = -1; },
             [](LoadRequest& r) { r.contextLength = 1LL << 33; },
             [](LoadRequest& r) { r.slots = 0; },
             [](LoadRequest& r) { r.batchSize = -5; },
             [](LoadRequest& r) { r.batchSize = 1LL << 31; },
             [](LoadRequest& r) { r.microBatchSize = -1; },
             [](LoadRequest& r) { r.draftTokens = -3; },
         }) {
        // A fresh copy each time, so one changed field alone causes the refusal.
        LoadRequest bad = good;
        change(bad);
        EXPECT_THROW(validateLoadCounts(bad), EngineError);
    }
}

} // namespace
} // namespace qor
