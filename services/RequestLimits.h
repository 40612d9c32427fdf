#pragma once

#include <string_view>

namespace qor::RequestLimits {

// Whether the inference service's error says that a request is larger than the loaded model can
// ever take: a prompt that fills the context ("chat template: prompt 3012 tokens fills the context
// 2048") or a text longer than the embedder reads ("grammar: text 4 exceeds 512 tokens"). The same
// request fails the same way on every try, so a reader that sees these words does not try it again.
inline bool saysTooLarge(std::string_view error) {
    if (error.find(" tokens fills the context ") != std::string_view::npos) return true;
    const auto text = error.find("grammar: text ");
    const auto exceeds = text == std::string_view::npos ? text : error.find(" exceeds ", text);
    return exceeds != std::string_view::npos && error.find(" tokens", exceeds) != std::string_view::npos;
}

} // namespace qor::RequestLimits
