/*
 * Defines the data types of a classifier head and declares the matrix functions they work with.
 * Linear and LayerNorm hold raw weights, Attention and FeedForward are built from Linear, and the
 * two layer types combine all of these, taking a second matrix, memory, beside their input. The
 * head count is not stored in any layer: the caller passes it to each apply.
 */
#pragma once

#include "QorLlama/ClefHeadFile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qor {

// The classifier head's arithmetic: 32-bit floats, row-major, on the CPU.
struct Matrix {
    int64_t rows = 0;
    int64_t columns = 0;
    std::vector<float> values;

    // Row r begins r * columns floats into values, so with 3 columns row 2 begins at index 6.
    // Nothing checks r, and the pointer dies once values reallocates.
    float* row(int64_t r) { return values.data() + r * columns; }
    const float* row(int64_t r) const { return values.data() + r * columns; }
};

Matrix matrixProduct(const Matrix& x, const Matrix& w);
Matrix transposed(const Matrix& m);
Matrix rowRange(const Matrix& m, int64_t from, int64_t to);
Matrix columnRange(const Matrix& m, int64_t from, int64_t to);
std::vector<float> rowAt(const Matrix& m, int64_t i);
// The matrix is taken by value: the caller's own stays unchanged unless it is moved in.
Matrix addBias(Matrix m, const std::vector<float>& bias);
Matrix matrixSum(Matrix a, const Matrix& b);
std::vector<float> spanMean(const Matrix& m, int64_t from, int64_t to);
Matrix stackRows(const std::vector<std::vector<float>>& rows);
std::vector<float> softmax(const std::vector<float>& v);
float gelu(float v);

struct Linear {
    Matrix weightT; // inputs x outputs
    std::optional<std::vector<float>> bias;

    // The weight is held transposed, so a layer from 4 values to 2 has 4 rows and 2 columns here.
    int64_t inputs() const { return weightT.rows; }
    int64_t outputs() const { return weightT.columns; }
    Matrix apply(const Matrix& x) const;
};

struct LayerNorm {
    std::vector<float> weight;
    std::vector<float> bias;

    Matrix apply(Matrix x) const;
};

struct Attention {
    Linear query, key, value, output;

    Matrix apply(const Matrix& x, const Matrix& memory, int64_t heads) const;
};

struct FeedForward {
    Linear first, second;

    Matrix apply(const Matrix& x) const;
};

struct EvidenceLayer {
    LayerNorm queryNorm, memoryNorm;
    Attention attention;
    LayerNorm feedForwardNorm;
    FeedForward feedForward;

    Matrix apply(const Matrix& x, const Matrix& memory, int64_t heads) const;
};

struct DecoderLayer {
    Attention selfAttention, crossAttention;
    LayerNorm norms[3];
    FeedForward feedForward;

    Matrix apply(const Matrix& x, const Matrix& memory, int64_t heads) const;
};

struct ClefWeights {
    LayerNorm hiddenNorm;
    Linear memoryProjection, questionProjection, optionQuestionProjection, globalProjection, optionContextProjection,
        optionLexicalProjection;
    Matrix typeEmbedding;
    std::vector<EvidenceLayer> evidence;
    LayerNorm optionSummaryNorm;
    std::vector<DecoderLayer> decoder;
    LayerNorm fieldNorm, optionNorm;
    Linear scorerIn, scorerOut;
    float priorLogitScale = 0, jointLogitScale = 0, residualGate = 0;

    // Takes no expected sizes; those are given to validate, which therefore needs loaded weights.
    static ClefWeights load(const HeadTensors& tensors);
    // Every size the forward pass relies on, for a hidden width, a head width and a head count.
    void validate(int64_t hiddenSize, int64_t width, int64_t heads) const;
};

std::vector<std::string> layerPrefixes(const std::string& prefix, const HeadTensors& tensors);

} // namespace qor
