/*
 * Builds head weight files and question schemas in memory and checks how a classifier reads,
 * refuses and uses them. headFile fills the shapes listed by headShapes with seeded random values
 * and packs them through safetensors, while schemaJson makes questions to go with them. The
 * refusal tests change one thing in a good input and compare the whole error text, which
 * classifierError takes from the exception. The ClassifierLoad tests write the same kind of bytes
 * to a temporary folder and drive a whole engine with them, so there the hidden size has to be the
 * text model's embedding length.
 */
#include "QorLlama/ClefHeadFile.h"
#include "QorLlama/ClefLayers.h"
#include "QorLlama/ClefHead.h"
#include "QorLlama/EngineError.h"
#include "QorLlama/tests/EngineFixture.h"
#include "tests/support/Mutations.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <fstream>
#include <random>

namespace qor {
namespace {

// A safetensors file: header length, JSON header, data.
std::string safetensors(const nlohmann::json& header, const std::string& data) {
    const std::string text = header.dump();
    std::string bytes(8, '\0');
    uint64_t n = text.size();
    // The length goes out low byte first whatever the host's byte order: a header of 300 bytes
    // (0x12C) gives 2C 01 and then six zeros.
    for (int i = 0; i < 8; ++i) {
        bytes[static_cast<size_t>(i)] = static_cast<char>(n >> (8 * i));
    }
    return bytes + text + data;
}

// Writes F32 tensors of random values, in the shapes given.
std::string headFile(const std::map<std::string, std::vector<int64_t>>& shapes, unsigned seed) {
    // One seed gives one file within a standard library, but normal_distribution may draw other
    // numbers in another library, so tests can't rely on fixed output values.
    std::mt19937 random(seed);
    std::normal_distribution<float> normal(0.0f, 0.2f);
    nlohmann::json header = nlohmann::json::object();
    std::string data;
    // The map walks the names in sorted order, which fixes the data's layout and which draws each
    // tensor gets. A new name can therefore shift the random values of the names sorted after it.
    for (const auto& [name, shape] : shapes) {
        int64_t count = 1;
        for (int64_t d : shape) {
            count *= d;
        }
        const size_t begin = data.size();
        for (int64_t i = 0; i < count; ++i) {
            // Norm scales are set to 1 and take no draw, while norm biases stay random. The
            // numbered endings need their own tests, since "layers.0.norm1.weight" does not end in
            // "norm.weight".
            const float value = name.ends_with("norm.weight") || name.ends_with("norm1.weight") ||
                                        name.ends_with("norm2.weight") || name.ends_with("norm3.weight")
                                    ? 1.0f
                                    : normal(random);
            // The float goes in as it lies in memory, which is the format's little-endian order on
            // a little-endian host.
            data.append(reinterpret_cast<const char*>(&value), 4);
        }
        // Offsets count from the start of the data, not of the file, and the end is exclusive: a
        // first tensor of shape {2, 3} spans 0 to 24. The nested braces become a JSON object
        // because each inner pair starts with a string; the two offsets start with a number and so
        // become an array.
        header[name] = {{"dtype", "F32"}, {"shape", shape}, {"data_offsets", {begin, data.size()}}};
    }
    return safetensors(header, data);
}

// Gives the full set of tensor names and shapes for a head with hidden size h, width w, `types`
// rows of type embedding and the given numbers of evidence and decoder layers. Matrices are listed
// as outputs by inputs, so a projection from h to w is {w, h}. The inner sizes s and f are fixed
// here and passed to no loader call, so a reader can learn them from the shapes alone.
std::map<std::string, std::vector<int64_t>> headShapes(int64_t h, int64_t w, int64_t types, int evidence, int decoder) {
    const int64_t s = 8, f = 32;
    std::map<std::string, std::vector<int64_t>> shapes = {
        {"hidden_norm.weight", {h}},
        {"hidden_norm.bias", {h}},
        {"memory_projection.weight", {w, h}},
        {"question_projection.weight", {w, h}},
        {"option_question_projection.weight", {w, h}},
        {"global_projection.weight", {w, h}},
        {"option_context_projection.weight", {w, h}},
        {"option_lexical_projection.weight", {w, h}},
        {"type_embedding.weight", {types, w}},
        {"option_summary_norm.weight", {w}},
        {"option_summary_norm.bias", {w}},
        {"field_norm.weight", {w}},
        {"field_norm.bias", {w}},
        {"option_norm.weight", {w}},
        {"option_norm.bias", {w}},
        {"residual_scorer.0.weight", {s, 4 * w}},
        {"residual_scorer.0.bias", {s}},
        {"residual_scorer.3.weight", {1, s}},
        {"residual_scorer.3.bias", {1}},
        {"prior_logit_scale", {1}},
        {"joint_logit_scale", {1}},
        {"residual_gate", {1}},
    };
    // As in PyTorch's MultiheadAttention, the query, key and value matrices are stacked in one
    // tensor: with w = 16 the input projection is 48 by 16 and its bias has 48 values.
    const auto attention = [&](const std::string& a) {
        shapes[a + ".in_proj_weight"] = {3 * w, w};
        shapes[a + ".in_proj_bias"] = {3 * w};
        shapes[a + ".out_proj.weight"] = {w, w};
        shapes[a + ".out_proj.bias"] = {w};
    };
    const auto norm = [&](const std::string& n) {
        shapes[n + ".weight"] = {w};
        shapes[n + ".bias"] = {w};
    };
    for (int i = 0; i < evidence; ++i) {
        const std::string p = "evidence_layers." + std::to_string(i);
        norm(p + ".query_norm");
        norm(p + ".memory_norm");
        attention(p + ".attention");
        norm(p + ".feedforward_norm");
        // The first matrix widens w to f and the one numbered 3 brings f back to w; the numbers
        // between them have no tensors.
        shapes[p + ".feedforward.0.weight"] = {f, w};
        shapes[p + ".feedforward.0.bias"] = {f};
        shapes[p + ".feedforward.3.weight"] = {w, f};
        shapes[p + ".feedforward.3.bias"] = {w};
    }
    for (int i = 0; i < decoder; ++i) {
        const std::string p = "layers." + std::to_string(i);
        attention(p + ".self_attn");
        attention(p + ".multihead_attn");
        norm(p + ".norm1");
        norm(p + ".norm2");
        norm(p + ".norm3");
        shapes[p + ".linear1.weight"] = {f, w};
        shapes[p + ".linear1.bias"] = {f};
        shapes[p + ".linear2.weight"] = {w, f};
        shapes[p + ".linear2.bias"] = {w};
    }
    return shapes;
}

// Returns the exception's text, or an empty string when the work succeeds, so a comparison with an
// expected error also fails if nothing was refused. What isn't a std::exception passes through to
// the test runner.
std::string classifierError(const std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

TEST(HeadFile, ReadsElementTypesAndRefusesMalformedFiles) {
    // The number 1.0 three times, low byte first: F32 is 0x3F800000, F16 is 0x3C00, and BF16 is
    // 0x3F80, the upper half of the F32. The lengths are spelled out because a string built from
    // the bare literal would end at its first zero byte.
    const std::string one =
        std::string("\x00\x00\x80\x3F", 4) + std::string("\x00\x3C", 2) + std::string("\x80\x3F", 2);
    const auto tensors =
        readHeadTensors(safetensors({{"__metadata__", {{"x", "y"}}},
                                     {"f32", {{"dtype", "F32"}, {"shape", {1}}, {"data_offsets", {0, 4}}}},
                                     {"f16", {{"dtype", "F16"}, {"shape", {1}}, {"data_offsets", {4, 6}}}},
                                     {"bf16", {{"dtype", "BF16"}, {"shape", {1, 1}}, {"data_offsets", {6, 8}}}}},
                                    one));
    // The header has four entries, but __metadata__ describes the file and must not come back as a
    // tensor.
    ASSERT_EQ(tensors.size(), 3u);
    for (const char* name : {"f32", "f16", "bf16"}) {
        EXPECT_EQ(tensors.at(name).values, std::vector<float>{1.0f}) << name;
    }
    EXPECT_EQ(tensors.at("bf16").shape, (std::vector<int64_t>{1, 1}));
    // Five bytes hold two whole F16 values; the odd byte left over is dropped and gives no third
    // value.
    EXPECT_EQ(decodeTensorValues(std::string(5, '\0'), "F16").size(), 2u);

    // The length is 2^64 - 1. A bounds check that added the 8 length bytes to it would wrap round
    // to 7 and take the header as fitting.
    const std::string tooBig = std::string("\xff\xff\xff\xff\xff\xff\xff\xff", 8) + "{}";
    // The cases move from the file's length to its header and then to single tensors. They pin
    // that dtype names are case-sensitive and that offsets must be exactly two numbers, not
    // negative, in ascending order and inside the data. The last case declares 5 bytes and has
    // exactly 5, so there it is the cut-off JSON that fails and not the length.
    const struct {
        std::string bytes;
        std::string error;
    } cases[] = {
        {"", "classifier: head file too short"},
        {std::string(7, '\0'), "classifier: head file too short"},
        {tooBig, "classifier: head file header unreadable"},
        {safetensors(nlohmann::json::array(), ""), "classifier: head file header unreadable"},
        {safetensors({{"t", {{"dtype", "F64"}, {"shape", {1}}, {"data_offsets", {0, 8}}}}}, std::string(8, '\0')),
         "classifier: unsupported dtype F64"},
        {safetensors({{"t", {{"dtype", "f32"}, {"shape", {1}}, {"data_offsets", {0, 4}}}}}, std::string(4, '\0')),
         "classifier: unsupported dtype f32"},
        {safetensors({{"t", {{"dtype", "F32"}, {"shape", {1}}, {"data_offsets", {0, 4, 8}}}}}, std::string(8, '\0')),
         "classifier: tensor t unreadable"},
        {safetensors({{"t", {{"dtype", "F32"}, {"shape", {1}}, {"data_offsets", {0, 12}}}}}, std::string(8, '\0')),
         "classifier: tensor t unreadable"},
        {safetensors({{"t", {{"dtype", "F32"}, {"shape", {1}}, {"data_offsets", {8, 4}}}}}, std::string(8, '\0')),
         "classifier: tensor t unreadable"},
        {safetensors({{"t", {{"dtype", "F32"}, {"shape", {1}}, {"data_offsets", {-4, 4}}}}}, std::string(8, '\0')),
         "classifier: tensor t unreadable"},
        {safetensors({{"t", {{"dtype", "F32"}, {"data_offsets", {0, 4}}}}}, std::string(8, '\0')),
         "classifier: tensor t unreadable"},
        {std::string("\x05\0\0\0\0\0\0\0{\"t\":", 13), "classifier: head file header unreadable"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(classifierError([&] { readHeadTensors(c.bytes); }), c.error);
    }
}

// A header is the file's own word on what its data holds: a wrong one is refused before any value
// is decoded, so that a few bytes can't claim gigabytes.
TEST(HeadFile, RefusesAHeaderWhoseShapesOrSpansDisagreeWithItsData) {
    // With 64 bytes of data, the offsets used in the shape and overlap cases are all in range, so
    // a refusal there has to come from the rule under test and not from a span past the end.
    const std::string data(64, '\0');
    const auto tensor = [](const char* dtype, nlohmann::json shape, uint64_t begin, uint64_t end) {
        return nlohmann::json{{"dtype", dtype}, {"shape", std::move(shape)}, {"data_offsets", {begin, end}}};
    };
    // One span of the data named a thousand times: each name would be widened on its own.
    nlohmann::json shared = nlohmann::json::object();
    for (int i = 0; i < 1000; ++i) {
        // Numbering from 1000 gives each name four digits, so sorted order is also number order
        // and the first clash is t1001 against t1000.
        shared["t" + std::to_string(1000 + i)] = tensor("F32", {16}, 0, 64);
    }
    // The text is 5 + 5000 + 5000 + 1 = 10006 bytes long, or 0x2716, so the two low length bytes
    // set below (0x16, then 0x27) are enough and the other six stay zero.
    const std::string deep = "{\"t\":" + std::string(5000, '[') + std::string(5000, ']') + "}";
    std::string deepFile(8, '\0');
    deepFile[0] = static_cast<char>(deep.size() & 0xFF);
    deepFile[1] = static_cast<char>(deep.size() >> 8);
    // Ends up with 300001 zeros, above the limit of 262144, but only three levels deep, so the
    // nesting limit of 4 can't be what refuses it.
    std::string manyValues = "{\"__metadata__\":{\"x\":[0";
    for (int i = 0; i < 300000; ++i) {
        manyValues += ",0";
    }
    manyValues += "]}}";
    // Two of the shapes would slip past a plain product. {-2, -1} multiplies to 2 values, which is
    // just the 8 bytes of its span, and 2^31 * 2^31 * 4 is 2^64, which wraps to 0 and would match
    // the empty span. So each dimension and each multiplication has to be checked, not just the
    // result.
    const struct {
        std::string bytes;
        std::string error;
    } cases[] = {
        {safetensors({{"t", tensor("F32", {7, 7}, 0, 8)}}, data), "classifier: tensor t does not match its shape"},
        {safetensors({{"t", tensor("F16", {5}, 0, 8)}}, data), "classifier: tensor t does not match its shape"},
        {safetensors({{"t", tensor("F32", {-2, -1}, 0, 8)}}, data), "classifier: tensor t does not match its shape"},
        {safetensors({{"t", tensor("BF16", {1u << 31, 1u << 31, 4}, 0, 0)}}, data),
         "classifier: tensor t does not match its shape"},
        {safetensors({{"a", tensor("F32", {8}, 0, 32)}, {"b", tensor("F32", {8}, 28, 60)}}, data),
         "classifier: tensor b overlaps tensor a"},
        {safetensors(shared, data), "classifier: tensor t1001 overlaps tensor t1000"},
        {deepFile + deep, "classifier: head file header nests deeper than 4 levels"},
        {safetensors(nlohmann::json::parse(manyValues), ""),
         "classifier: head file header holds more than 262144 values"},
    };
    for (const auto& c : cases) {
        // On a failure the message shows the start of the header, past the 8 length bytes. A case
        // shorter than 8 bytes would make substr throw there.
        EXPECT_EQ(classifierError([&] { readHeadTensors(c.bytes); }), c.error) << c.bytes.substr(8, 60);
    }
    // Tensors side by side, an empty one among them, are read.
    const auto fine = readHeadTensors(safetensors(
        {{"a", tensor("F32", {2, 4}, 0, 32)}, {"e", tensor("F16", {0, 3}, 32, 32)}, {"b", tensor("F16", {16}, 32, 64)}},
        data));
    EXPECT_EQ(fine.at("a").values.size(), 8u);
    // Its span 32 to 32 touches the end of a and the start of b without overlapping either, and a
    // dimension of 0 gives no values.
    EXPECT_TRUE(fine.at("e").values.empty());
    EXPECT_EQ(fine.at("b").values.size(), 16u);
}

TEST(HeadLayers, BuildingBlocksCompute) {
    // The row {1, 3} has mean 2 and variance 1, so its first value is -1 / sqrt(1 + 1e-5) =
    // -0.999995 before the bias of 0.5 is added. In the row {4, 4} the variance is 0; the small
    // term under the root keeps the division defined and exactly the bias is left.
    const LayerNorm norm{{1, 1}, {0.5f, -0.5f}};
    const Matrix spread = norm.apply(Matrix{1, 2, {1, 3}});
    EXPECT_NEAR(spread.values[0], -0.999995f + 0.5f, 1e-6);
    const Matrix flat = norm.apply(Matrix{1, 2, {4, 4}});
    EXPECT_EQ(flat.values, (std::vector<float>{0.5f, -0.5f}));
    EXPECT_EQ(gelu(0), 0.0f);
    // This is the exact form, x times the normal distribution function. The common tanh
    // approximation gives about 0.84119 at 1 and would miss the tolerance.
    EXPECT_NEAR(gelu(1), 0.841345f, 1e-5);
    EXPECT_NEAR(gelu(-1), -0.158655f, 1e-5);
    // exp(1000) overflows a float, and infinity over infinity is not a number. The result is right
    // only if the largest score is taken off before the exponentials, which makes both of them 1.
    EXPECT_EQ(softmax({1000, 1000}), (std::vector<float>{0.5f, 0.5f}));
    EXPECT_TRUE(softmax({}).empty());
    EXPECT_EQ(matrixProduct(Matrix{1, 2, {1, 2}}, Matrix{2, 2, {1, 0, 0, 1}}).values, (std::vector<float>{1, 2}));
    // The span is half-open: rows 1 and 2 are averaged, (2 + 6) / 2 = 4, and row 0 stays out.
    EXPECT_EQ(spanMean(Matrix{3, 1, {1, 2, 6}}, 1, 3), std::vector<float>{4});

    // Width 10 with 3 heads: the last joined column stays zero, so the output sees it as 0.
    Linear identity{Matrix{10, 10, std::vector<float>(100, 0.0f)}, std::nullopt};
    // In a row-major 10 by 10 matrix the diagonal lies 11 values apart: 0, 11, up to 99.
    for (int i = 0; i < 10; ++i) {
        identity.weightT.values[static_cast<size_t>(i * 11)] = 1;
    }
    const Attention attention{identity, identity, identity, identity};
    const Matrix memory{1, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}};
    // Three heads over width 10 get 10 / 3 = 3 columns each, so 9 are used. With a single memory
    // row each softmax gives it the weight 1, whatever the query holds, and the output is the
    // memory row without its tenth value.
    const Matrix out = attention.apply(Matrix{2, 10, std::vector<float>(20, 0.3f)}, memory, 3);
    EXPECT_EQ(rowAt(out, 1), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0}));
}

TEST(HeadLayers, LoadNamesTheFirstMissingTensor) {
    auto shapes = headShapes(8, 4, 2, 2, 2);
    auto tensors = readHeadTensors(headFile(shapes, 1));
    EXPECT_NO_THROW(ClefWeights::load(tensors).validate(8, 4, 2));
    // The tensors are the ones that loaded and fitted a line before. load takes no expected sizes,
    // so it is validate that notices a head built for hidden size 8 being asked to serve 16.
    EXPECT_EQ(classifierError([&] { ClefWeights::load(tensors).validate(16, 4, 2); }),
              "classifier: head hidden_norm does not fit");

    // Builds a head with the layers 0, 1 and 5. Layer 1 has to move to 5 first: run after the copy
    // from layer 0, the erase would remove the fresh layer 1 again. Both loops walk the untouched
    // `tensors` while they change `gap`, and substr(9) cuts off the nine characters of
    // "layers.1.".
    auto gap = tensors;
    for (const auto& [name, tensor] : tensors) {
        if (name.starts_with("layers.1.")) {
            gap["layers.5." + name.substr(9)] = tensor;
            gap.erase(name);
        }
    }
    for (const auto& [name, tensor] : tensors) {
        if (name.starts_with("layers.0.")) {
            gap["layers.1." + name.substr(9)] = tensor;
        }
    }
    EXPECT_EQ(classifierError([&] { ClefWeights::load(gap); }),
              "classifier: head has no matrix layers.2.self_attn.in_proj_weight");

    // With two tensors gone the error names hidden_norm.weight, the one load asks for first, and
    // says nothing of the other.
    auto missing = tensors;
    missing.erase("hidden_norm.weight");
    missing.erase("residual_gate");
    EXPECT_EQ(classifierError([&] { ClefWeights::load(missing); }), "classifier: head has no hidden_norm.weight");
    auto flat = tensors;
    // Eight values are what the shape {2, 4} held too, so the count still agrees and only the
    // number of dimensions is wrong.
    flat["type_embedding.weight"].shape = {8};
    EXPECT_EQ(classifierError([&] { ClefWeights::load(flat); }),
              "classifier: head has no matrix type_embedding.weight");
    auto liar = tensors;
    // The shape claims 10^12 values, about 4 TB as floats, while the tensor holds 32. Some error
    // has to come; its text is left open.
    liar["memory_projection.weight"].shape = {1000000, 1000000};
    EXPECT_NE(classifierError([&] { ClefWeights::load(liar); }), "");
    auto empty = tensors;
    // The shape still says one value, so a reader that trusted the shape and took the first value
    // would read past the end.
    empty["prior_logit_scale"].values.clear();
    EXPECT_EQ(classifierError([&] { ClefWeights::load(empty); }), "classifier: prior_logit_scale");
}

// Makes a schema with five options in three questions (3 + 2 + 0), so five lexical rows are a
// complete set and another number is a wrong one. It also carries oddities that a load has to
// accept: a span with a third number, an unknown key, and a question with a negative span start
// and no options.
nlohmann::json schemaJson(int64_t hidden, int lexicalRows) {
    std::vector<std::vector<float>> lexical(static_cast<size_t>(lexicalRows),
                                            std::vector<float>(static_cast<size_t>(hidden), 0.1f));
    for (size_t i = 0; i < lexical.size(); ++i) {
        // The 1 on the diagonal tells the rows apart, so a test can see which row an option got.
        // This needs lexicalRows to be no larger than hidden.
        lexical[i][i] = 1.0f;
    }
    return {
        {"prefix_ids", {1, 60, 61}},
        {"rest_ids", {70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80}},
        {"questions",
         {{{"id", "kind"},
           {"type", 0},
           {"span", {0, 2, 99}},
           {"unknown", true},
           {"options",
            {{{"id", "bill"}, {"span", {2, 4}}},
             {{"id", "letter"}, {"span", {4, 5}}},
             {{"id", "other"}, {"span", {5, 6}}}}}},
          {{"id", "signed"},
           {"type", 1},
           {"span", {6, 8}},
           {"options", {{{"id", "yes"}, {"span", {8, 9}}}, {{"id", "no"}, {"span", {9, 11}}}}}},
          {{"id", "empty"}, {"type", 0}, {"span", {-2, 1}}, {"options", nlohmann::json::array()}}}},
        {"lexical", lexical},
        {"head", {{"hidden_size", hidden}, {"width", 16}, {"heads", 4}}},
    };
}

TEST(Schema, DecodesEitherKeyStyleAndCountsLexicalRows) {
    const auto snake = schemaJson(8, 5);
    const auto a = ClefSchema::decode(snake.dump());
    // Only the two token lists change their key style, so the camel-case file still has snake-case
    // keys in its head part.
    auto camel = snake;
    camel["prefixIds"] = camel["prefix_ids"];
    camel["restIds"] = camel["rest_ids"];
    camel.erase("prefix_ids");
    camel.erase("rest_ids");
    const auto b = ClefSchema::decode(camel.dump());
    EXPECT_EQ(a.prefixIds, b.prefixIds);
    EXPECT_EQ(a.restIds, b.restIds);
    EXPECT_EQ(a.head.hiddenSize, 8);
    EXPECT_EQ(a.questions[0].span, (std::vector<int64_t>{0, 2, 99}));
    // Four rows for five options are refused as a whole; no option is left without a row.
    EXPECT_EQ(classifierError([] { ClefSchema::decode(schemaJson(8, 4).dump()); }),
              "classifier: schema has 4 lexical rows");
    // The second argument is the position where the rest tokens start in the prompt, and it is
    // added to the schema's spans: 0 becomes 700 and the end 11 of the option "no" becomes 711.
    // Lexical rows are dealt out across questions, so "yes" takes row 3, after the three options
    // of the first question, and has its 1 in column 3.
    const auto questions = headQuestions(a, 700);
    EXPECT_EQ(questions[0].span.first, 700);
    EXPECT_EQ(questions[1].optionSpans[1].end, 711);
    EXPECT_EQ(questions[1].lexical[0][3], 1.0f);
}

TEST(Schema, RefusesNumbersOfTheWrongKindOrRange) {
    // The bad numbers are ones that a plain cast would let through changed: 4294967297 is 2^32 + 1
    // and would become 1 in 32 bits, and 1.5 would be cut to 1, a type that exists. The number
    // -2147483649 lies just one below the smallest 32-bit value.
    const struct {
        std::function<void(nlohmann::json&)> change;
        std::string error;
    } cases[] = {
        {[](auto& j) { j["prefix_ids"][1] = 4294967297LL; }, "classifier: schema value 4294967297 is out of range"},
        {[](auto& j) { j["rest_ids"][0] = -2147483649LL; }, "classifier: schema value -2147483649 is out of range"},
        {[](auto& j) { j["questions"][0]["type"] = 1.5; }, "classifier: schema value 1.5 is not a whole number"},
        {[](auto& j) { j["questions"][1]["span"][0] = 1e300; },
         "classifier: schema value 1e+300 is not a whole number"},
        {[](auto& j) { j["lexical"][2][0] = 1e300; }, "classifier: schema value 1e+300 is out of range"},
        {[](auto& j) { j["head"]["hidden_size"] = true; },
         "[json.exception.type_error.302] type must be number, but is boolean"},
        {[](auto& j) { j["questions"][0]["options"][0]["span"][1] = "4"; },
         "[json.exception.type_error.302] type must be number, but is string"},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh schema, so the changes don't add up.
        auto json = schemaJson(8, 5);
        c.change(json);
        EXPECT_EQ(classifierError([&] { ClefSchema::decode(json.dump()); }), c.error);
    }
    // The far side of the same limits: 2147483647 is the largest 32-bit value, and -3.0e38 still
    // fits a float, whose range ends near 3.4e38.
    auto edges = schemaJson(8, 5);
    edges["prefix_ids"] = {2147483647, 0};
    edges["lexical"][0][0] = -3.0e38;
    EXPECT_EQ(ClefSchema::decode(edges.dump()).prefixIds, (std::vector<int32_t>{2147483647, 0}));
}

// Whether a file was refused the way a load reports it: with a classifier error or the JSON
// reader's own, never with anything else.
template <typename Read>
bool refusedClearly(Read&& read) {
    // Success counts as well, since a mutation may leave the file readable. An exception of
    // another type, such as std::bad_alloc or std::out_of_range, is not caught here and leaves the
    // function.
    try {
        read();
    } catch (const EngineError& e) {
        return std::string(e.what()).starts_with("classifier: ");
    } catch (const nlohmann::json::exception& e) {
        return std::string(e.what()).starts_with("[json.exception.");
    }
    return true;
}

// Mutated copies of the files the tests above write, read as a classifier load reads them:
// a value or a clear error each time, no crash and no sanitizer report.
TEST(ClassifierFiles, MutatedFilesReadOrFailClearly) {
    const int64_t hidden = 8, width = 4, heads = 2;
    const std::string head = headFile(headShapes(hidden, width, 2, 1, 1), 3);
    auto camel = schemaJson(hidden, 5);
    camel["prefixIds"] = camel["prefix_ids"];
    camel.erase("prefix_ids");
    // One seed is compact with snake-case keys, the other indented with a camel-case key, so
    // mutations start from both spellings and from text with and without white space.
    const std::vector<std::string> schemas = {schemaJson(hidden, 5).dump(), camel.dump(2)};
    // These weights come from the unmutated head, so in the second loop a refusal has to do with
    // the schema alone.
    const auto weights = ClefWeights::load(readHeadTensors(head));

    const auto headsRead =
        qor::testing::fuzzLoop({head}, 3000, std::chrono::seconds(3), 11, [&](const std::string& bytes) {
            EXPECT_TRUE(
                refusedClearly([&] { ClefWeights::load(readHeadTensors(bytes)).validate(hidden, width, heads); }));
        });
    const auto schemasRead =
        qor::testing::fuzzLoop(schemas, 3000, std::chrono::seconds(3), 12, [&](const std::string& bytes) {
            EXPECT_TRUE(refusedClearly([&] { ClefSchema::decode(bytes).validate(weights); }));
        });
    // A loop that hardly ran would find nothing and look like a pass, so each one must have made
    // more than 100 tries.
    EXPECT_GT(headsRead, 100u);
    EXPECT_GT(schemasRead, 100u);
}

// Gives each test an empty folder at the start and deletes it with its contents at the end. The
// process id in the name keeps test processes running side by side out of each other's files.
class ClassifierLoad : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() / ("qor-classifier-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::filesystem::path write(const std::string& name, const std::string& bytes) {
        const auto path = folder / name;
        // The stream is a temporary that closes at the end of this statement, so the bytes are
        // written out before the caller gets the path.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::filesystem::path folder;
};

Bytes pageImage() { return testing::bitmap(20, 20); }

TEST_F(ClassifierLoad, AnswersEveryQuestionWithADistribution) {
    const auto& models = testModels();
    const int64_t hidden = test_models::textEmbeddingLength;
    // The width 16 has to agree with the one schemaJson writes into its head part, and the hidden
    // size with the text model.
    const auto head = write("head.safetensors", headFile(headShapes(hidden, 16, 2, 1, 1), 7));
    const auto schema = write("schema.json", schemaJson(hidden, 5).dump());
    testing::EngineCalls calls(std::make_shared<LlamaEngine>());

    // The projector is the one left out here. Files are known by their place in the list: model,
    // projector, head, schema.
    const auto few = calls.load(ModelRole::classifier, {models.text, head, schema}, {});
    EXPECT_EQ(few.error, "classifier: needs model, projector, head and schema files");
    const auto loaded = calls.load(ModelRole::classifier, {models.text, models.projector, head, schema}, {});
    ASSERT_FALSE(loaded.error) << *loaded.error;
    EXPECT_GT(loaded.modelBytes, 0u);
    EXPECT_EQ(calls.status().loaded, std::vector<ModelRole>{ModelRole::classifier});

    // EngineCalls has no blocking classify, so this turns the engine's callback into a return
    // value.
    const auto classify = [&](Bytes image) {
        std::promise<ClassifyReply> promise;
        calls.engine->classify(ClassifyRequest{std::move(image)},
                               [&](const ClassifyReply& r) { promise.set_value(r); });
        return promise.get_future().get();
    };
    const auto reply = classify(pageImage());
    ASSERT_FALSE(reply.error) << *reply.error;
    // 3 prefix tokens, then the picture's, then the 11 rest tokens: the picture stands between the
    // schema's two lists.
    EXPECT_EQ(reply.promptTokens, 3 + test_models::imageTokens + 11);
    ASSERT_EQ(reply.answers.size(), 3u);
    for (const auto& [question, options] : reply.answers) {
        double sum = 0;
        for (const auto& [option, probability] : options) {
            EXPECT_TRUE(probability >= 0 && probability <= 1) << question << "/" << option;
            sum += probability;
        }
        // A question without options has no probabilities to add up, so its sum stays 0.
        if (question != "empty") {
            EXPECT_NEAR(sum, 1.0, 1e-5) << question;
        }
    }
    EXPECT_EQ(reply.answers.at("kind").size(), 3u);
    EXPECT_TRUE(reply.answers.at("empty").empty());
    // The same picture gives exactly equal probabilities the second time, so no state of the first
    // request may leak into the next.
    EXPECT_EQ(classify(pageImage()).answers, reply.answers);

    // A picture that can't be decoded fails its own request and leaves the classifier loaded for
    // the next one.
    const auto bad = classify(Bytes{'x', 'y'});
    EXPECT_EQ(bad.error, "chat template: image decode failed");
    EXPECT_FALSE(classify(pageImage()).error);
    EXPECT_TRUE(calls.unload("classifier").loaded.empty());
    EXPECT_EQ(classify(pageImage()).error, "classifier not loaded");
}

TEST_F(ClassifierLoad, HostileFilesFailTheLoadWithAText) {
    const auto& models = testModels();
    const int64_t hidden = test_models::textEmbeddingLength;
    const auto goodHead = write("head.safetensors", headFile(headShapes(hidden, 16, 2, 1, 1), 7));
    const auto goodSchema = write("schema.json", schemaJson(hidden, 5).dump());
    auto badType = schemaJson(hidden, 5);
    // The head is built with two type rows, so only the types 0 and 1 exist.
    badType["questions"][1]["type"] = 9;
    auto badSpan = schemaJson(hidden, 5);
    // An option span that starts and ends at 3 covers no token, so there would be nothing to
    // average.
    badSpan["questions"][0]["options"][0]["span"] = {3, 3};
    auto badToken = schemaJson(hidden, 5);
    // 2^30 fits a 32-bit token id and passes the decoding; it takes the check against the model's
    // vocabulary to refuse it.
    badToken["rest_ids"][0] = 1 << 30;
    const struct {
        std::filesystem::path head, schema;
        std::string error;
    } cases[] = {
        {goodHead, write("type.json", badType.dump()), "classifier: schema type of signed is not a type of the head"},
        {goodHead, write("span.json", badSpan.dump()),
         "classifier: schema span of kind/bill is not a span of the rest tokens"},
        {goodHead, write("token.json", badToken.dump()),
         "classifier: schema token 1073741824 is not in the vocabulary"},
        {goodHead, write("width.json", schemaJson(8, 5).dump()), "classifier: head memory_projection does not fit"},
        {write("short.safetensors", "1234"), goodSchema, "classifier: head file too short"},
        // The reader's own text quotes the byte it stopped at; the reply carries it repaired.
        {goodHead, write("bytes.json", "{\"prefix_ids\": \xff}"),
         "[json.exception.parse_error.101] parse error at line 1, column 16: syntax error while parsing value - "
         "invalid literal; last read: '\"prefix_ids\": \xEF\xBF\xBD'"},
    };
    // One engine takes all the failing loads in turn, so each case also shows that the one before
    // left nothing in its way, and at the end no role counts as loaded.
    testing::EngineCalls calls(std::make_shared<LlamaEngine>());
    for (const auto& c : cases) {
        EXPECT_EQ(calls.load(ModelRole::classifier, {models.text, models.projector, c.head, c.schema}, {}).error,
                  c.error);
    }
    EXPECT_TRUE(calls.status().loaded.empty());
}

} // namespace
} // namespace qor
