/*
 * Gives the pool exactly one thread, so jobs never overlap.
 */
#include "base/SerialExecutor.h"

namespace qor {

SerialExecutor::SerialExecutor(std::size_t capacity) : worker_(1, capacity, "serial executor") {}

} // namespace qor
