#pragma once

// The errors of the reading stages: PageReadError carries the sentence the importer shows or
// stores unchanged and the kind of failure it is, by which the importer decides what follows;
// ModelCancelled says the caller gave up on the work before it ended.

#include <services/ErrorCode.h>
#include <services/UserFacingError.h>

#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>

namespace qor {

class PageReadError : public std::runtime_error, public UserFacingError {
public:
    explicit PageReadError(const std::string& description, ErrorCode code = ErrorCode::failed)
        : std::runtime_error(description), errorDescription(description), code(code) {}
    // A service's failed reply, its code read as the generic kind when the reply has none.
    PageReadError(const std::string& description, const std::optional<ErrorCode>& code)
        : PageReadError(description, code.value_or(ErrorCode::failed)) {}
    std::optional<std::string> userDescription() const override { return errorDescription; }

    const std::string errorDescription;
    const ErrorCode code;
};

// A model step that failed, named by the step and carrying the service's own words ("answer: …"):
// they go to the log and to a stored reading error, never to the person, who reads the caller's
// sentence for the failure in their place.
class ModelStepError : public PageReadError {
public:
    using PageReadError::PageReadError;
    std::optional<std::string> userDescription() const override { return std::nullopt; }
};

// A model of the set that the inference service can't load, such as a projector made for another
// model: every document would fail on it alike, so no document's try is spent on it. The text
// names the role and keeps the engine's error lines, not the whole load log.
class ModelLoadError : public PageReadError {
public:
    // Whatever the reply's code, a model that doesn't load leaves every document waiting.
    ModelLoadError(const std::string& role, const std::string& serviceError);
    // The lines of a load log that say what went wrong ("error: …", "hint: …"); the last line
    // when none does.
    static std::string errorLines(const std::string& serviceError);
};

class ModelCancelled : public std::runtime_error {
public:
    ModelCancelled() : std::runtime_error("cancelled") {}
};

// Throws ModelCancelled once the stop was requested.
inline void checkStop(std::stop_token stop) {
    if (stop.stop_requested()) throw ModelCancelled();
}

} // namespace qor
