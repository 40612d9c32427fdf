#pragma once

#include <string_view>

namespace qor::RequestLimits {

// Ends the inference service's error for a request larger than the loaded model can ever take (a
// prompt that fills the context, a text longer than the embedder reads). The same request fails
// the same way on every try, so a reader that sees these words does not try it again.
inline constexpr std::string_view tooLarge = ", more than the model can take";

inline bool saysTooLarge(std::string_view error) { return error.find(tooLarge) != std::string_view::npos; }

} // namespace qor::RequestLimits
