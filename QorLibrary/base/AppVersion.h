#pragma once

#include <string>

namespace qor {

// The application's version text as the custody log and outside requests carry it:
// "1.2 (345)", "1.2" without a build number, "dev" without a version.
const std::string& appVersion();

} // namespace qor
