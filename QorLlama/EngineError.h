#pragma once

#include <stdexcept>
#include <string>

namespace qor {

// The inference service's failure; what() is the reply's error text.
class EngineError : public std::runtime_error {
public:
    enum class Kind { loadFailed, contextFailed, templateError, grammar, notLoaded, classifier, failed };

    static EngineError loadFailed(const std::string& message) {
        return {Kind::loadFailed, "model load failed: " + tail(message)};
    }
    static EngineError contextFailed(const std::string& message) {
        return {Kind::contextFailed, "context init failed: " + tail(message)};
    }
    static EngineError templateError(const std::string& message) {
        return {Kind::templateError, "chat template: " + message};
    }
    static EngineError grammar(const std::string& message) { return {Kind::grammar, "grammar: " + message}; }
    static EngineError notLoaded(const std::string& role) { return {Kind::notLoaded, role + " not loaded"}; }
    static EngineError classifier(const std::string& message) { return {Kind::classifier, "classifier: " + message}; }
    // A step of a request that failed inside llama.cpp, its common layer or the allocator.
    static EngineError failed(const std::string& step, const std::string& message) {
        return {Kind::failed, step + " failed: " + message};
    }

    Kind kind;

private:
    EngineError(Kind k, const std::string& text) : std::runtime_error(text), kind(k) {}

    // Load and context failures carry a captured log; only its end is useful.
    static std::string tail(const std::string& message);
};

} // namespace qor
