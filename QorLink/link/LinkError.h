#pragma once

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "QorLink/link/LinkMessages.h"
#include "services/UserFacingError.h"

namespace qor {

// The phone link's own error. Its texts address the person on the phone and speak of the computer.
class LinkError : public std::exception, public UserFacingError {
public:
    enum class Kind { refused, certificate, closed, timeout, malformed, tooLarge };

    explicit LinkError(Kind kind) : kind_(kind) {}
    explicit LinkError(Refusal refusal) : kind_(Kind::refused), refusal_(std::move(refusal)) {}

    Kind kind() const { return kind_; }
    // The refusal of a refused error, else none.
    const std::optional<Refusal>& refusal() const { return refusal_; }

    const char* what() const noexcept override;
    std::optional<std::string> userDescription() const override { return std::string(what()); }

    bool operator==(const LinkError& other) const { return kind_ == other.kind_ && refusal_ == other.refusal_; }

private:
    Kind kind_;
    std::optional<Refusal> refusal_;
};

// A failure of the connection itself (the socket or TLS), with the system's own words.
class LinkNetworkError : public std::runtime_error, public UserFacingError {
public:
    using std::runtime_error::runtime_error;
    std::optional<std::string> userDescription() const override { return std::string(what()); }
};

// The caller gave up: a cancelled upload stops before its next piece.
class LinkCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "The request was cancelled."; }
};

} // namespace qor
