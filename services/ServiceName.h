#pragma once

#include <string>
#include <string_view>

// The names under which the application finds its services: its bundle identifier (empty when it
// has none) followed by a fixed suffix.
namespace qor::ServiceName {

inline std::string inference(std::string_view bundleID) { return std::string(bundleID) + ".inference"; }
inline std::string pages(std::string_view bundleID) { return std::string(bundleID) + ".pages"; }

} // namespace qor::ServiceName
