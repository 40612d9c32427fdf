/*
 * Chooses the sentence a person sees for an error. System errors are worded from their code;
 * others go to PlainError::report with the fallback. The pointer overload rethrows to reach the
 * same choice.
 */
#include "base/UserMessageText.h"

#include "base/PlainError.h"

#include <cctype>
#include <system_error>

namespace qor {

std::string fallbackErrorMessage() {
    return "Quorrel couldn't read or save this. Try again; if it keeps happening, quit and reopen Quorrel.";
}

std::string userMessageText(const std::exception& error) {
    // The system's own file errors read as plain sentences, as the platform words them.
    if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
        std::string text = system->code().message();
        // The cast matters: toupper is undefined for negative char values.
        if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        if (!text.ends_with('.')) text += '.';
        return text;
    }
    return PlainError::report(error, fallbackErrorMessage());
}

std::string userMessageText(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return userMessageText(e);
    } catch (...) {}
    // Reached for a null pointer or a thrown object not derived from std::exception.
    return PlainError::report(error, fallbackErrorMessage());
}

} // namespace qor
