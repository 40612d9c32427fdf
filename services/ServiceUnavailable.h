#pragma once

#include "services/UserFacingError.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qor {

// A service whose program can't be started: this build doesn't have it, or it can't be run. The
// person reads which program, where it was looked for, and what to do.
class ServiceUnavailable : public std::runtime_error, public UserFacingError {
public:
    explicit ServiceUnavailable(const std::string& description);
    std::optional<std::string> userDescription() const override { return what(); }

    // The error for the service's program when that is missing or can't be run, looked at now;
    // none when it is there to be run, or when no program serves the name.
    static std::optional<ServiceUnavailable> forService(std::string_view serviceName);
};

} // namespace qor
