#pragma once

#include <optional>
#include <string>

namespace qor {

// An error that may speak to the person. Errors of any module derive from it beside
// std::exception: with a description the person reads it in the error's own words; without
// one they read the general fallback and the error is logged.
class UserFacingError {
public:
    virtual ~UserFacingError();
    virtual std::optional<std::string> userDescription() const = 0;
};

} // namespace qor
