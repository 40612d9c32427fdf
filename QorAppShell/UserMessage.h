#pragma once

#include <QString>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

namespace qor {

// Errors that may speak to the person (the vault's, the books', the import's plain
// errors) derive from this: with a description they are shown in their own words,
// without one the person sees the general fallback and the error is logged.
class UserFacingError {
public:
    virtual ~UserFacingError() = default;
    virtual std::optional<std::string> userDescription() const = 0;
};

QString fallbackErrorText();
// The one line shown to the person for any error; logs what it cannot describe.
QString userMessage(const std::exception& error);
QString userMessage(const std::exception_ptr& error);

} // namespace qor
