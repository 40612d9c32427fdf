#pragma once

#include <services/UserFacingError.h>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace qor {

// An error whose optional description is what the person reads.
class PlainError : public std::runtime_error, public UserFacingError {
public:
    explicit PlainError(std::optional<std::string> description = std::nullopt);
    std::optional<std::string> userDescription() const override { return errorDescription; }

    const std::optional<std::string> errorDescription;

    // The text to show for an error: the description of a described person-facing error, with
    // nothing logged; otherwise fallback, after one entry in the system log (category "errors")
    // with the fallback, the error's domain and code and its full description. Any thread.
    static std::string report(const std::exception& error, const std::string& fallback) noexcept;
    static std::string report(const std::exception_ptr& error, const std::string& fallback) noexcept;

    // Tests read report's entries through a recorder; while one is set nothing goes to the
    // system log. Returns the previous recorder.
    using LogRecorder = std::function<void(const std::string& entry)>;
    static LogRecorder setLogRecorder(LogRecorder recorder);

    // The display form of a stored reading error: the crash and page-limit sentences as they are,
    // a permanent failure of the file (after any "page 3 of 12: " prefix) as a sentence, and the
    // read-again sentence for everything else.
    static std::string shortText(const std::string& error);
};

} // namespace qor
