#pragma once

#include "services/ErrorCode.h"

#include <new>
#include <stdexcept>
#include <string>

namespace qor {

// The inference service's failure; what() is the reply's error text, code its reply's error code.
class EngineError : public std::runtime_error {
public:
    enum class Kind { loadFailed, contextFailed, templateError, grammar, notLoaded, classifier, failed };

    static EngineError loadFailed(const std::string& message) {
        return {Kind::loadFailed, "model load failed: " + tail(message)};
    }
    static EngineError contextFailed(const std::string& message) {
        return {Kind::contextFailed, "context init failed: " + tail(message)};
    }
    static EngineError templateError(const std::string& message, ErrorCode code = ErrorCode::failed) {
        return {Kind::templateError, "chat template: " + message, code};
    }
    static EngineError grammar(const std::string& message, ErrorCode code = ErrorCode::failed) {
        return {Kind::grammar, "grammar: " + message, code};
    }
    static EngineError notLoaded(const std::string& role) { return {Kind::notLoaded, role + " not loaded"}; }
    static EngineError classifier(const std::string& message) { return {Kind::classifier, "classifier: " + message}; }
    // A step of a request that failed inside llama.cpp, its common layer or the allocator.
    static EngineError failed(const std::string& step, const std::string& message) {
        return {Kind::failed, step + " failed: " + message};
    }

    Kind kind;
    ErrorCode code;

private:
    EngineError(Kind k, const std::string& text, ErrorCode c = ErrorCode::failed)
        : std::runtime_error(text), kind(k), code(c) {}

    // Load and context failures carry a captured log; only its end is useful.
    static std::string tail(const std::string& message);
};

// The code a reply carries for a failure: ours as we gave it, memory running out as such.
inline ErrorCode errorCodeOf(const std::exception& error) {
    if (const auto* ours = dynamic_cast<const EngineError*>(&error)) return ours->code;
    if (dynamic_cast<const std::bad_alloc*>(&error)) return ErrorCode::outOfMemory;
    return ErrorCode::failed;
}

// A step's failure as the reply reads it: our own errors as they are; anything else (llama.cpp's,
// its common layer's, the allocator's) named by the step it broke.
std::string failureText(const char* step, const std::exception& error);

} // namespace qor
