#pragma once

#include <functional>

namespace qor {

// Every start of a language model in this process, whichever session made it: one observer,
// which the application sets once, told on the loading thread whether the model came up.
namespace ModelStarts {

void observe(std::function<void(bool started)> observer);
void tell(bool started);

} // namespace ModelStarts

} // namespace qor
