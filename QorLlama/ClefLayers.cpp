/*
 * Provides the matrix arithmetic and transformer layers the head is built from, and fills them
 * from named tensors. Matrices are row-major, with one item per row, and weights are transposed
 * once at load so that a layer is a plain product of rows and weights. ClefWeights::load checks
 * that tensors exist and match their own shapes; validate then checks that the sizes agree with
 * each other. The arithmetic itself checks no sizes, so validate has to pass before the layers are
 * applied.
 */
#include "QorLlama/ClefLayers.h"

#include "QorLlama/EngineError.h"

#include <cblas.h>
#include <dlfcn.h>

#include <cmath>
#include <set>

namespace qor {

namespace {

// OpenBLAS is loaded by the first product, not with the program: loading starts its threads, and
// the service sets how many it may have before then.
using Sgemm = decltype(&cblas_sgemm);

// The static is initialised once, even with several threads calling, and a failed load is
// remembered as null and not tried again. The library handle is never closed, so the pointer stays
// valid.
Sgemm loadedSgemm() {
    static const Sgemm found = []() -> Sgemm {
        void* blas = ::dlopen("libopenblas.so.0", RTLD_NOW | RTLD_LOCAL);
        return blas ? reinterpret_cast<Sgemm>(::dlsym(blas, "cblas_sgemm")) : nullptr;
    }();
    return found;
}

} // namespace

Matrix matrixProduct(const Matrix& x, const Matrix& w) {
    Matrix out{x.rows, w.columns, std::vector<float>(static_cast<size_t>(x.rows * w.columns), 0.0f)};
    // An empty product is answered here, without loading the library. With no inner columns the
    // sum has no terms, so the zeros already in out are the result.
    if (out.values.empty() || x.columns == 0) {
        return out;
    }
    const Sgemm sgemm = loadedSgemm();
    if (sgemm == nullptr) throw EngineError::classifier("OpenBLAS (libopenblas.so.0) couldn't be loaded");
    // The leading dimensions are the column counts because rows lie back to back. The factor 0
    // before out makes the call overwrite it instead of adding to it.
    sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, static_cast<int>(x.rows), static_cast<int>(w.columns),
          static_cast<int>(x.columns), 1.0f, x.values.data(), static_cast<int>(x.columns), w.values.data(),
          static_cast<int>(w.columns), 0.0f, out.values.data(), static_cast<int>(out.columns));
    return out;
}

Matrix transposed(const Matrix& m) {
    Matrix out{m.columns, m.rows, std::vector<float>(m.values.size())};
    for (int64_t r = 0; r < m.rows; ++r) {
        for (int64_t c = 0; c < m.columns; ++c) {
            // Element (r, c) moves to (c, r). In a 2 by 3 matrix, index 5, which is row 1 and
            // column 2, stays at 2 * 2 + 1 = 5, while index 1 goes to 1 * 2 + 0 = 2.
            out.values[static_cast<size_t>(c * m.rows + r)] = m.values[static_cast<size_t>(r * m.columns + c)];
        }
    }
    return out;
}

// Copies rows [from, to) in one piece, since they are contiguous; to may equal m.rows, which gives
// the end of the values.
Matrix rowRange(const Matrix& m, int64_t from, int64_t to) {
    return Matrix{to - from, m.columns, std::vector<float>(m.row(from), m.row(to))};
}

// Copies columns [from, to) row by row, as a column slice is not contiguous. Attention cuts its
// heads with this.
Matrix columnRange(const Matrix& m, int64_t from, int64_t to) {
    Matrix out{m.rows, to - from, {}};
    out.values.reserve(static_cast<size_t>(out.rows * out.columns));
    for (int64_t r = 0; r < m.rows; ++r) {
        out.values.insert(out.values.end(), m.row(r) + from, m.row(r) + to);
    }
    return out;
}

std::vector<float> rowAt(const Matrix& m, int64_t i) { return std::vector<float>(m.row(i), m.row(i) + m.columns); }

// Adds the same vector to each row. The matrix is taken by value, so a caller that moves it in
// avoids a copy; bias needs at least m.columns values.
Matrix addBias(Matrix m, const std::vector<float>& bias) {
    for (int64_t r = 0; r < m.rows; ++r) {
        float* row = m.row(r);
        for (int64_t c = 0; c < m.columns; ++c) {
            row[c] += bias[static_cast<size_t>(c)];
        }
    }
    return m;
}

// Adds value by value and keeps the shape of a; b must hold at least as many values.
Matrix matrixSum(Matrix a, const Matrix& b) {
    for (size_t i = 0; i < a.values.size(); ++i) {
        a.values[i] += b.values[i];
    }
    return a;
}

// Averages rows [from, to) column by column. The range must hold at least one row, as an empty one
// divides 0 by 0 and gives NaN.
std::vector<float> spanMean(const Matrix& m, int64_t from, int64_t to) {
    std::vector<float> sum(static_cast<size_t>(m.columns), 0.0f);
    for (int64_t r = from; r < to; ++r) {
        const float* row = m.row(r);
        for (int64_t c = 0; c < m.columns; ++c) {
            sum[static_cast<size_t>(c)] += row[c];
        }
    }
    const auto count = static_cast<float>(to - from);
    for (float& value : sum) {
        value /= count;
    }
    return sum;
}

Matrix stackRows(const std::vector<std::vector<float>>& rows) {
    if (rows.empty()) {
        return {};
    }
    // The first row sets the column count, so all rows must have its length.
    Matrix out{static_cast<int64_t>(rows.size()), static_cast<int64_t>(rows.front().size()), {}};
    for (const auto& row : rows) {
        out.values.insert(out.values.end(), row.begin(), row.end());
    }
    return out;
}

std::vector<float> softmax(const std::vector<float>& v) {
    if (v.empty()) {
        return {};
    }
    // Subtracting the largest value keeps each exponent at or below 0, so expf can't overflow, and
    // the sum is at least 1. For [1000, 1000] both terms become 1 and the result is [0.5, 0.5],
    // where expf(1000) would be infinite.
    float largest = v.front();
    for (float value : v) {
        if (value > largest) {
            largest = value;
        }
    }
    std::vector<float> out(v.size());
    float sum = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        out[i] = expf(v[i] - largest);
        sum += out[i];
    }
    for (float& value : out) {
        value /= sum;
    }
    return out;
}

// The exact form with the error function, not the tanh approximation; the divisor is the square
// root of 2. gelu(0) is 0 and gelu(1) is about 0.841.
float gelu(float v) { return (0.5f * v) * (erff(v / 1.4142135f) + 1.0f); }

Matrix Linear::apply(const Matrix& x) const {
    Matrix out = matrixProduct(x, weightT);
    // Projections loaded without a bias leave it unset and return the bare product.
    return bias ? addBias(std::move(out), *bias) : out;
}

// Brings each row to mean 0 and variance 1, then scales and shifts it by the learned weight and
// bias. For [1, 3] the mean is 2, the centred row [-1, 1] and the variance 1, so the row stays
// about [-1, 1] before weight and bias.
Matrix LayerNorm::apply(Matrix x) const {
    const int64_t n = x.columns;
    if (x.rows == 0 || n == 0) {
        return x;
    }
    for (int64_t r = 0; r < x.rows; ++r) {
        float* row = x.row(r);
        float mean = 0;
        for (int64_t j = 0; j < n; ++j) {
            mean += row[j];
        }
        mean /= static_cast<float>(n);
        float q = 0;
        for (int64_t j = 0; j < n; ++j) {
            row[j] -= mean;
            q += row[j] * row[j];
        }
        // The variance divides by n, not n - 1. The small term inside the root keeps a constant
        // row finite: its centred values are 0, so it comes out as the bias.
        const float inv = 1.0f / std::sqrt(q / static_cast<float>(n) + 1e-5f);
        for (int64_t j = 0; j < n; ++j) {
            row[j] = (inv * row[j]) * weight[static_cast<size_t>(j)] + bias[static_cast<size_t>(j)];
        }
    }
    return x;
}

// Each row of x gathers a weighted mix of the memory rows, separately for each head; the result
// has as many rows as x. Passing the same matrix twice makes it self-attention.
Matrix Attention::apply(const Matrix& x, const Matrix& memory, int64_t heads) const {
    const Matrix q = query.apply(x);
    const Matrix k = key.apply(memory);
    const Matrix v = value.apply(memory);
    const int64_t width = q.columns;
    // validate keeps heads between 1 and width, so d is at least 1. With width 8 and 2 heads, d is
    // 4 and head 1 works on columns 4 to 7.
    const int64_t d = width / heads;
    const float scale = 1.0f / std::sqrt(static_cast<float>(d));
    Matrix joined{x.rows, width, std::vector<float>(static_cast<size_t>(x.rows * width), 0.0f)};
    for (int64_t h = 0; h < heads; ++h) {
        // One row per row of x and one column per memory row, each value being the dot product of
        // a query and a key.
        Matrix scores =
            matrixProduct(columnRange(q, h * d, (h + 1) * d), transposed(columnRange(k, h * d, (h + 1) * d)));
        for (int64_t r = 0; r < scores.rows; ++r) {
            std::vector<float> row(scores.row(r), scores.row(r) + scores.columns);
            for (float& value : row) {
                value *= scale;
            }
            // Softmax runs along the memory rows, so the weights of one query sum to 1. The scale
            // before it keeps dot products from growing with d and pushing nearly all weight onto
            // one row.
            const auto weights = softmax(row);
            std::copy(weights.begin(), weights.end(), scores.row(r));
        }
        const Matrix part = matrixProduct(scores, columnRange(v, h * d, (h + 1) * d));
        for (int64_t r = 0; r < part.rows; ++r) {
            // Each head writes its own d columns, so the heads end up side by side before the
            // output projection mixes them.
            std::copy(part.row(r), part.row(r) + d, joined.row(r) + h * d);
        }
    }
    return output.apply(joined);
}

Matrix FeedForward::apply(const Matrix& x) const {
    Matrix inner = first.apply(x);
    for (float& value : inner.values) {
        value = gelu(value);
    }
    return second.apply(inner);
}

// Inputs are normalised before each step and the result is added to the unnormalised x. The rows
// of x attend only to memory, never to each other, so one option's row doesn't depend on the
// others.
Matrix EvidenceLayer::apply(const Matrix& x, const Matrix& memory, int64_t heads) const {
    const Matrix x1 = matrixSum(x, attention.apply(queryNorm.apply(x), memoryNorm.apply(memory), heads));
    return matrixSum(x1, feedForward.apply(feedForwardNorm.apply(x1)));
}

// Self-attention comes first and lets the rows of x see each other; cross-attention to memory and
// the feed-forward step follow. Each step has its own norm and adds to the running sum. Memory is
// used as passed, without a norm here.
Matrix DecoderLayer::apply(const Matrix& x, const Matrix& memory, int64_t heads) const {
    const Matrix y = norms[0].apply(x);
    const Matrix x1 = matrixSum(x, selfAttention.apply(y, y, heads));
    const Matrix x2 = matrixSum(x1, crossAttention.apply(norms[1].apply(x1), memory, heads));
    return matrixSum(x2, feedForward.apply(norms[2].apply(x2)));
}

namespace {

// Returns a reference into tensors, so it must not outlive that map. The length is left to the
// caller or to validate.
const std::vector<float>& vectorTensor(const std::string& name, const HeadTensors& tensors) {
    const auto it = tensors.find(name);
    if (it == tensors.end()) {
        throw EngineError::classifier("head has no " + name);
    }
    return it->second.values;
}

Matrix matrixTensor(const std::string& name, const HeadTensors& tensors) {
    const auto it = tensors.find(name);
    if (it == tensors.end() || it->second.shape.size() != 2) {
        throw EngineError::classifier("head has no matrix " + name);
    }
    const auto& tensor = it->second;
    // The product of a hostile shape must match the values before any row is indexed.
    if (tensor.shape[0] < 0 || tensor.shape[1] < 0 ||
        (tensor.shape[1] != 0 && tensor.shape[0] > static_cast<int64_t>(tensor.values.size()) / tensor.shape[1]) ||
        tensor.shape[0] * tensor.shape[1] != static_cast<int64_t>(tensor.values.size())) {
        throw EngineError::classifier("head matrix " + name + " does not match its shape");
    }
    return Matrix{tensor.shape[0], tensor.shape[1], tensor.values};
}

float scalarTensor(const std::string& name, const HeadTensors& tensors) {
    const auto& values = vectorTensor(name, tensors);
    if (values.empty()) {
        throw EngineError::classifier(name);
    }
    return values.front();
}

LayerNorm layerNorm(const std::string& name, const HeadTensors& tensors) {
    LayerNorm norm;
    norm.weight = vectorTensor(name + ".weight", tensors);
    norm.bias = vectorTensor(name + ".bias", tensors);
    return norm;
}

Linear linear(const std::string& name, const HeadTensors& tensors, bool withBias) {
    Linear layer;
    // The file stores outputs by inputs; transposing gives inputs by outputs, which apply needs to
    // multiply rows from the left.
    layer.weightT = transposed(matrixTensor(name + ".weight", tensors));
    if (withBias) {
        layer.bias = vectorTensor(name + ".bias", tensors);
    }
    return layer;
}

// Splits the combined input projection, in which query, key and value are stacked by rows. With e
// = 4, rows 0-3 are the query, 4-7 the key and 8-11 the value, and the bias splits the same way.
Attention attention(const std::string& name, const HeadTensors& tensors) {
    const Matrix in = matrixTensor(name + ".in_proj_weight", tensors);
    const auto& bias = vectorTensor(name + ".in_proj_bias", tensors);
    const int64_t e = in.columns;
    // Checked before slicing, since rowRange and the bias iterators would otherwise run past the
    // end.
    if (in.rows < 3 * e || static_cast<int64_t>(bias.size()) < 3 * e) {
        throw EngineError::classifier("head attention " + name + " has too few in-projection rows");
    }
    Attention block;
    Linear* parts[] = {&block.query, &block.key, &block.value};
    for (int64_t i = 0; i < 3; ++i) {
        parts[i]->weightT = transposed(rowRange(in, i * e, (i + 1) * e));
        parts[i]->bias = std::vector<float>(bias.begin() + i * e, bias.begin() + (i + 1) * e);
    }
    block.output = linear(name + ".out_proj", tensors, true);
    return block;
}

EvidenceLayer evidenceLayer(const std::string& p, const HeadTensors& tensors) {
    EvidenceLayer layer;
    layer.queryNorm = layerNorm(p + ".query_norm", tensors);
    layer.memoryNorm = layerNorm(p + ".memory_norm", tensors);
    layer.attention = attention(p + ".attention", tensors);
    layer.feedForwardNorm = layerNorm(p + ".feedforward_norm", tensors);
    layer.feedForward.first = linear(p + ".feedforward.0", tensors, true);
    layer.feedForward.second = linear(p + ".feedforward.3", tensors, true);
    return layer;
}

DecoderLayer decoderLayer(const std::string& p, const HeadTensors& tensors) {
    DecoderLayer layer;
    layer.selfAttention = attention(p + ".self_attn", tensors);
    layer.crossAttention = attention(p + ".multihead_attn", tensors);
    for (int i = 0; i < 3; ++i) {
        // The file numbers the norms from 1 and the array from 0. Their order is the one
        // DecoderLayer::apply uses: self-attention, cross-attention, feed-forward.
        layer.norms[i] = layerNorm(p + ".norm" + std::to_string(i + 1), tensors);
    }
    layer.feedForward.first = linear(p + ".linear1", tensors, true);
    layer.feedForward.second = linear(p + ".linear2", tensors, true);
    return layer;
}

// Size checks, so that a head whose sizes disagree is refused at load.
struct Sizes {
    std::string problem;

    void linear(const Linear& l, int64_t inputs, const char* name) {
        if (!problem.empty()) {
            return;
        }
        // A longer bias is accepted because addBias reads only as many values as there are
        // outputs; a shorter one would be read past its end.
        if (l.inputs() != inputs || l.outputs() < 1 || (l.bias && static_cast<int64_t>(l.bias->size()) < l.outputs())) {
            problem = std::string(name) + " does not fit";
        }
    }
    void linear(const Linear& l, int64_t inputs, int64_t outputs, const char* name) {
        linear(l, inputs, name);
        if (problem.empty() && l.outputs() != outputs) {
            problem = std::string(name) + " does not fit";
        }
    }
    void norm(const LayerNorm& n, int64_t width, const char* name) {
        if (problem.empty() &&
            (static_cast<int64_t>(n.weight.size()) < width || static_cast<int64_t>(n.bias.size()) < width)) {
            problem = std::string(name) + " does not fit";
        }
    }
    // All four projections map width to width, because the attention result is added to its input.
    void attention(const Attention& a, int64_t width, const char* name) {
        linear(a.query, width, width, name);
        linear(a.key, width, width, name);
        linear(a.value, width, width, name);
        linear(a.output, width, width, name);
    }
    // The inner size is free, but the second layer must take exactly what the first gives and
    // return to width for the sum.
    void feedForward(const FeedForward& f, int64_t width, const char* name) {
        linear(f.first, width, name);
        linear(f.second, f.first.outputs(), width, name);
    }
};

} // namespace

std::vector<std::string> layerPrefixes(const std::string& prefix, const HeadTensors& tensors) {
    std::set<int64_t> numbers;
    // The dot keeps a longer name that merely begins with the prefix from matching.
    const std::string start = prefix + ".";
    for (const auto& [name, tensor] : tensors) {
        if (!name.starts_with(start)) {
            continue;
        }
        const std::string rest = name.substr(start.size());
        const std::string digits = rest.substr(0, rest.find('.'));
        // At most nine digits, so stoll can't overflow; names without a plain number are passed
        // over.
        if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        numbers.insert(std::stoll(digits));
    }
    std::vector<std::string> prefixes;
    // A layer's many tensors count once in the set, and prefixes run from 0 to the count less one,
    // in numeric order. Layers numbered 0 and 2 thus give prefixes 0 and 1, and loading stops at
    // the missing tensors of layer 1.
    for (size_t i = 0; i < numbers.size(); ++i) {
        prefixes.push_back(start + std::to_string(i));
    }
    return prefixes;
}

// Throws at the first tensor that is missing or contradicts its own shape. Whether the layers fit
// together is left to validate, which knows the hidden size, width and heads.
ClefWeights ClefWeights::load(const HeadTensors& tensors) {
    ClefWeights w;
    w.hiddenNorm = layerNorm("hidden_norm", tensors);
    w.memoryProjection = linear("memory_projection", tensors, false);
    w.questionProjection = linear("question_projection", tensors, false);
    w.optionQuestionProjection = linear("option_question_projection", tensors, false);
    w.globalProjection = linear("global_projection", tensors, false);
    w.optionContextProjection = linear("option_context_projection", tensors, false);
    w.optionLexicalProjection = linear("option_lexical_projection", tensors, false);
    w.typeEmbedding = matrixTensor("type_embedding.weight", tensors);
    for (const auto& prefix : layerPrefixes("evidence_layers", tensors)) {
        w.evidence.push_back(evidenceLayer(prefix, tensors));
    }
    w.optionSummaryNorm = layerNorm("option_summary_norm", tensors);
    for (const auto& prefix : layerPrefixes("layers", tensors)) {
        w.decoder.push_back(decoderLayer(prefix, tensors));
    }
    w.fieldNorm = layerNorm("field_norm", tensors);
    w.optionNorm = layerNorm("option_norm", tensors);
    w.scorerIn = linear("residual_scorer.0", tensors, true);
    w.scorerOut = linear("residual_scorer.3", tensors, true);
    w.priorLogitScale = scalarTensor("prior_logit_scale", tensors);
    w.jointLogitScale = scalarTensor("joint_logit_scale", tensors);
    w.residualGate = scalarTensor("residual_gate", tensors);
    return w;
}

void ClefWeights::validate(int64_t hiddenSize, int64_t width, int64_t heads) const {
    // Tested first, as the checks below and the division of width by heads rely on positive sizes.
    if (hiddenSize < 1 || width < 1 || heads < 1 || heads > width) {
        throw EngineError::classifier("head sizes are out of range");
    }
    Sizes sizes;
    sizes.norm(hiddenNorm, hiddenSize, "hidden_norm");
    sizes.linear(memoryProjection, hiddenSize, width, "memory_projection");
    sizes.linear(questionProjection, hiddenSize, width, "question_projection");
    sizes.linear(optionQuestionProjection, hiddenSize, width, "option_question_projection");
    sizes.linear(globalProjection, hiddenSize, width, "global_projection");
    sizes.linear(optionContextProjection, hiddenSize, width, "option_context_projection");
    sizes.linear(optionLexicalProjection, hiddenSize, width, "option_lexical_projection");
    // Only the columns are compared, since a type's row is added to a question row of this width.
    if (sizes.problem.empty() && typeEmbedding.columns != width) {
        sizes.problem = "type_embedding does not fit";
    }
    for (const auto& layer : evidence) {
        sizes.norm(layer.queryNorm, width, "evidence layer norm");
        sizes.norm(layer.memoryNorm, width, "evidence layer norm");
        sizes.attention(layer.attention, width, "evidence layer attention");
        sizes.norm(layer.feedForwardNorm, width, "evidence layer norm");
        sizes.feedForward(layer.feedForward, width, "evidence layer feed-forward");
    }
    sizes.norm(optionSummaryNorm, width, "option_summary_norm");
    for (const auto& layer : decoder) {
        sizes.attention(layer.selfAttention, width, "decoder layer attention");
        sizes.attention(layer.crossAttention, width, "decoder layer attention");
        for (const auto& norm : layer.norms) {
            sizes.norm(norm, width, "decoder layer norm");
        }
        sizes.feedForward(layer.feedForward, width, "decoder layer feed-forward");
    }
    sizes.norm(fieldNorm, width, "field_norm");
    sizes.norm(optionNorm, width, "option_norm");
    // score joins four blocks of width values: the question row, the option row, their product and
    // their absolute difference.
    sizes.linear(scorerIn, 4 * width, "residual_scorer.0");
    // Any output count from 1 up passes, as score reads only the first value.
    sizes.linear(scorerOut, scorerIn.outputs(), "residual_scorer.3");
    if (!sizes.problem.empty()) {
        throw EngineError::classifier("head " + sizes.problem);
    }
}

} // namespace qor
