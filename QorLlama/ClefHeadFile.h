#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

struct HeadTensor {
    std::vector<int64_t> shape;
    std::vector<float> values;
};

using HeadTensors = std::map<std::string, HeadTensor>;

// The tensors of a safetensors file, every element widened to a 32-bit float.
HeadTensors readHeadTensors(std::string_view bytes);
std::vector<float> decodeTensorValues(std::string_view bytes, const std::string& dtype);

} // namespace qor
