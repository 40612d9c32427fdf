/*
 * Scores each option of each question against a matrix of hidden states. headQuestions first
 * shifts the schema's spans to absolute rows and deals out the lexical vectors; score then
 * normalises the hidden rows, builds one row per option and one per question, and refines both
 * against the same projected memory. Each logit joins a similarity taken directly in hidden space
 * with a gated term computed in the head's own width. score only reads the weights and keeps
 * nothing between calls.
 */
#include "QorLlama/ClefHead.h"

#include <algorithm>
#include <cmath>

namespace qor {

namespace {

// Shifts a relative span: [3, 7) at offset 100 becomes rows [103, 107). The span must hold two
// numbers.
RowSpan rows(const std::vector<int64_t>& span, int64_t offset) { return RowSpan{offset + span[0], offset + span[1]}; }

float length(const std::vector<float>& v) {
    float sum = 0;
    for (float x : v) {
        sum += x * x;
    }
    return std::sqrt(sum);
}

float dot(const float* a, const float* b, size_t n) {
    float sum = 0;
    for (size_t i = 0; i < n; ++i) {
        sum += a[i] * b[i];
    }
    return sum;
}

} // namespace

std::vector<HeadQuestion> headQuestions(const ClefSchema& schema, int64_t offset) {
    std::vector<HeadQuestion> result;
    // schema.lexical is one flat list in question and option order, so the cursor carries over
    // between questions: with 2 and then 3 options they take entries 0-1 and 2-4.
    size_t cursor = 0;
    for (const auto& question : schema.questions) {
        HeadQuestion q;
        q.type = question.type;
        q.span = rows(question.span, offset);
        for (const auto& option : question.options) {
            q.optionSpans.push_back(rows(option.span, offset));
        }
        // Capped at what is left, so the iterators below stay inside the list. score indexes these
        // vectors by option number.
        const size_t take = std::min(question.options.size(), schema.lexical.size() - cursor);
        q.lexical.assign(schema.lexical.begin() + static_cast<std::ptrdiff_t>(cursor),
                         schema.lexical.begin() + static_cast<std::ptrdiff_t>(cursor + take));
        cursor += take;
        result.push_back(std::move(q));
    }
    return result;
}

std::vector<std::vector<float>> ClefHead::score(int64_t rowCount, int64_t dimension, const std::vector<float>& hidden,
                                                const std::vector<HeadQuestion>& questions) const {
    const ClefWeights& w = weights;
    const Matrix hn = w.hiddenNorm.apply(Matrix{rowCount, dimension, hidden});
    const Matrix memory = w.memoryProjection.apply(hn);
    // The last row feeds both the global projection and the prior, so rowCount must be at least 1.
    const auto last = rowAt(hn, rowCount - 1);
    std::vector<std::vector<float>> means;
    for (const auto& q : questions) {
        means.push_back(spanMean(hn, q.span.first, q.span.end));
    }

    // Options: context, lexical and question terms, then the evidence layers.
    std::vector<std::vector<float>> optionRows;
    for (size_t k = 0; k < questions.size(); ++k) {
        // This term depends on the question alone, so it is computed once and added to each of its
        // options.
        const Matrix qo = w.optionQuestionProjection.apply(stackRows({means[k]}));
        for (size_t i = 0; i < questions[k].optionSpans.size(); ++i) {
            const auto& span = questions[k].optionSpans[i];
            const Matrix c = w.optionContextProjection.apply(stackRows({spanMean(hn, span.first, span.end)}));
            const Matrix l = w.optionLexicalProjection.apply(stackRows({questions[k].lexical[i]}));
            optionRows.push_back(matrixSum(matrixSum(c, l), qo).values);
        }
    }
    // stackRows of nothing has no columns, while the scale below divides by the root of
    // options.columns; the explicit width keeps that finite.
    Matrix options = optionRows.empty() ? Matrix{0, width, {}} : stackRows(optionRows);
    for (const auto& layer : w.evidence) {
        options = layer.apply(options, memory, heads);
    }

    // Questions: projection, option summaries, global row and type, then the decoder layers.
    const Matrix p = w.questionProjection.apply(stackRows(means));
    const auto g = rowAt(w.globalProjection.apply(stackRows({last})), 0);
    std::vector<Matrix> perQuestion;
    std::vector<std::vector<float>> summaries;
    // Options of all questions share one matrix; next marks where the current question's rows
    // begin.
    int64_t next = 0;
    const float summaryScale = 1.0f / std::sqrt(static_cast<float>(options.columns));
    for (size_t k = 0; k < questions.size(); ++k) {
        const auto count = static_cast<int64_t>(questions[k].optionSpans.size());
        perQuestion.push_back(rowRange(options, next, next + count));
        next += count;
        const Matrix& o = perQuestion.back();
        std::vector<float> a;
        for (int64_t i = 0; i < o.rows; ++i) {
            a.push_back(dot(o.row(i), p.row(static_cast<int64_t>(k)), static_cast<size_t>(o.columns)) * summaryScale);
        }
        // Options that match the question's projection weigh more in its summary. Without options
        // the weights are empty and the summary stays zero.
        const auto weightsOfOptions = softmax(a);
        std::vector<float> m(static_cast<size_t>(width), 0.0f);
        for (int64_t i = 0; i < o.rows; ++i) {
            for (int64_t c = 0; c < width; ++c) {
                m[static_cast<size_t>(c)] += weightsOfOptions[static_cast<size_t>(i)] * o.row(i)[c];
            }
        }
        summaries.push_back(std::move(m));
    }
    Matrix x = matrixSum(p, w.optionSummaryNorm.apply(stackRows(summaries)));
    // Every question row gets the same global vector, added as a bias.
    x = addBias(std::move(x), g);
    std::vector<std::vector<float>> types;
    for (const auto& q : questions) {
        types.push_back(rowAt(w.typeEmbedding, q.type));
    }
    x = matrixSum(std::move(x), stackRows(types));
    for (const auto& layer : w.decoder) {
        x = layer.apply(x, memory, heads);
    }
    const Matrix fields = w.fieldNorm.apply(std::move(x));

    // The cap is ln 100, so neither learned scale can multiply a similarity by more than 100.
    const float priorScale = expf(std::min(w.priorLogitScale, 4.6051702f));
    const float jointScale = expf(std::min(w.jointLogitScale, 4.6051702f));
    // A sigmoid keeps the gate between 0 and 1; a stored 0 gives 0.5.
    const float gate = 1.0f / (1.0f + expf(-w.residualGate));
    std::vector<std::vector<float>> logits;
    for (size_t k = 0; k < questions.size(); ++k) {
        const auto f = rowAt(fields, static_cast<int64_t>(k));
        std::vector<float> u(means[k].size());
        for (size_t j = 0; j < u.size(); ++j) {
            u[j] = means[k][j] + last[j];
        }
        // The floor turns an all-zero vector into a similarity of 0 instead of a division by zero.
        const float uLength = std::max(length(u), 1e-12f);
        for (float& value : u) {
            value /= uLength;
        }
        const Matrix n = w.optionNorm.apply(perQuestion[k]);
        std::vector<float> result;
        for (int64_t i = 0; i < n.rows; ++i) {
            const auto x_i = rowAt(n, i);
            const auto& lexical = questions[k].lexical[static_cast<size_t>(i)];
            const float eLength = std::max(length(lexical), 1e-12f);
            // u already has unit length, so dividing by the lexical length makes this a cosine.
            // Lexical vectors need at least as many values as a hidden row.
            const float prior = dot(lexical.data(), u.data(), u.size()) / eLength;
            const float cosine = dot(f.data(), x_i.data(), f.size()) / std::max(length(f) * length(x_i), 1e-8f);
            // Four blocks of width values, the input size validate demands of scorerIn. With f =
            // [1, 2] and x_i = [3, -1] the features are [1, 2, 3, -1, 3, -2, 2, 3].
            std::vector<float> features = f;
            features.insert(features.end(), x_i.begin(), x_i.end());
            for (size_t j = 0; j < f.size(); ++j) {
                features.push_back(f[j] * x_i[j]);
            }
            for (size_t j = 0; j < f.size(); ++j) {
                features.push_back(std::fabs(f[j] - x_i[j]));
            }
            Matrix inner = w.scorerIn.apply(stackRows({features}));
            for (float& value : inner.values) {
                value = gelu(value);
            }
            const float score = w.scorerOut.apply(inner).values.front();
            // The gate weighs only the joint cosine and the scorer's output; the prior counts in
            // full.
            result.push_back(priorScale * prior + gate * (jointScale * cosine + score));
        }
        logits.push_back(std::move(result));
    }
    return logits;
}

} // namespace qor
