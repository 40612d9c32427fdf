#pragma once

// The errors of the reading stages: PageReadError carries the sentence the importer shows or
// stores unchanged, FileRefused one that ends a document's reading at once; ModelCancelled says the caller gave up on the work before it ended.

#include <services/UserFacingError.h>

#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>

namespace qor {

class PageReadError : public std::runtime_error, public UserFacingError {
public:
    explicit PageReadError(const std::string& description)
        : std::runtime_error(description), errorDescription(description) {}
    std::optional<std::string> userDescription() const override { return errorDescription; }

    const std::string errorDescription;
};

// A model step that failed, named by the step and carrying the service's own words ("answer: …"):
// they go to the log and to a stored reading error, never to the person, who reads the caller's
// sentence for the failure in their place.
class ModelStepError : public PageReadError {
public:
    using PageReadError::PageReadError;
    std::optional<std::string> userDescription() const override { return std::nullopt; }
};

// A failure that reading the file again would only repeat: the page service can't open it or
// finds no pages in it, or it has more pages than a document may have.
class FileRefused : public PageReadError {
public:
    using PageReadError::PageReadError;
};

// A model of the set that the inference service can't load, such as a projector made for another
// model: every document would fail on it alike, so no document's try is spent on it. The text
// names the role and keeps the engine's error lines, not the whole load log.
class ModelLoadError : public PageReadError {
public:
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
