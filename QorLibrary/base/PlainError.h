#pragma once

#include <services/ErrorCode.h>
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

    // Said when the AI model service ended under a call more often than it is started again for.
    static constexpr const char* modelServiceStoppedText =
        "The AI model service stopped 3 times within a minute. Try again in a minute; if memory is short, close "
        "other apps first.";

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
    // The display form of a stored reading error of the kind given: what happened, in a sentence.
    // The generic kind reads as shortText has it; so does an error that shortText names more
    // closely than its kind does (a page tree refused, the page that can't be drawn or took too long).
    static std::string failureText(ErrorCode code, const std::string& error);
    // Whether a document that failed this way can be read when it is read again: not a file that
    // no reading opens, nor one whose first page or length fails the same way on every try.
    static bool readingAgainCanHelp(ErrorCode code);
};

} // namespace qor
