#include "base/PlainError.h"

#include <cxxabi.h>
#include <syslog.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <regex>
#include <string_view>
#include <system_error>
#include <typeinfo>

namespace qor {

namespace {

// What helps with a file that reads the same way on every try.
const char* const remedy = " Save it again as a new PDF from the app that opens it, or scan it, and import that.";

std::mutex recorderLock;
PlainError::LogRecorder& recorderStorage() {
    static PlainError::LogRecorder recorder;
    return recorder;
}

std::string typeName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     &std::free);
    return status == 0 && name ? name.get() : type.name();
}

void logUndescribed(const std::string& fallback, const std::string& domain, long code, const std::string& description) {
    const std::string entry = fallback + " " + domain + " " + std::to_string(code) + ": " + description;
    std::lock_guard guard(recorderLock);
    if (const auto& recorder = recorderStorage()) {
        recorder(entry);
        return;
    }
    syslog(LOG_ERR, "com.tarnwicklabs.quorreldocs [errors] %s", entry.c_str());
}

std::string fallbackAfterLogging(const std::exception& error, const std::string& fallback) {
    if (const auto* system = dynamic_cast<const std::system_error*>(&error))
        logUndescribed(fallback, system->code().category().name(), system->code().value(), error.what());
    else
        logUndescribed(fallback, typeName(typeid(error)), 0, error.what());
    return fallback;
}

} // namespace

PlainError::PlainError(std::optional<std::string> description)
    : std::runtime_error(description.value_or("an error without a description")),
      errorDescription(std::move(description)) {}

std::string PlainError::report(const std::exception& error, const std::string& fallback) noexcept {
    try {
        // An empty description counts as none: the person never reads an empty line.
        if (const auto* facing = dynamic_cast<const UserFacingError*>(&error)) {
            auto text = facing->userDescription();
            if (text && !text->empty()) return *text;
        }
        return fallbackAfterLogging(error, fallback);
    } catch (...) {
        return fallback;
    }
}

std::string PlainError::report(const std::exception_ptr& error, const std::string& fallback) noexcept {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return report(e, fallback);
    } catch (...) {}
    try {
        logUndescribed(fallback, "unknown", 0, "not a standard exception");
    } catch (...) {}
    return fallback;
}

PlainError::LogRecorder PlainError::setLogRecorder(LogRecorder recorder) {
    std::lock_guard guard(recorderLock);
    std::swap(recorderStorage(), recorder);
    return recorder;
}

// A page that cannot be drawn, or whose read passed its deadline, is named with what helps: reading
// it again gives it the same outcome.
namespace {
std::string saidOf(ErrorCode code);
} // namespace

std::string PlainError::shortText(const std::string& error) {
    static const std::regex pagePrefix(R"(^[Pp]age (\d+ of \d+):\s*)");
    // The page service's own words for a page it cannot draw (its page counted from 0), the page
    // client's for a read that passed its deadline, and the service's for a step that passed its budget.
    static const std::regex unrendered(R"(^cannot render page (\d+) of (\d+)$)");
    static const std::regex overtime(
        R"(^page (\d+) took longer than ([\d.]+) seconds(?: to (draw|read its text|recognize its text))?$)");
    if (error == "The app closed unexpectedly each time it read this file." || error == modelServiceStoppedText)
        return error;
    // Kept in these words; shown beside the Read Again that reads them all.
    if (error == "It has more than 500 pages. Choose Retry Failed to read them all.")
        return saidOf(ErrorCode::tooManyPages);
    std::smatch found;
    std::string page = std::regex_search(error, found, pagePrefix) ? "Page " + found.str(1) : std::string();
    std::string rest = std::regex_replace(error, pagePrefix, "", std::regex_constants::format_first_only);
    if (rest == "not a readable PDF" || rest == "the PDF is password-protected" || rest == "the PDF has no pages") {
        rest[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])));
        return rest + ".";
    }
    // The page service's words for a page tree it refuses to follow.
    if (rest == "the PDF's page tree leads back into itself" ||
        rest == "the PDF's page tree is nested more than 64 levels deep" ||
        rest == "the PDF's page tree holds more than 1,000,000 entries")
        return "The PDF's" + rest.substr(std::string_view("the PDF's").size()) + "." + remedy;
    if (std::regex_match(rest, found, unrendered)) {
        if (page.empty() && found.str(2) != "1")
            page = "Page " + std::to_string(std::stoll(found.str(1)) + 1) + " of " + found.str(2);
        return (page.empty() ? std::string("The page") : page) + " can't be drawn: the file may be damaged there." +
               remedy;
    }
    if (std::regex_match(rest, found, overtime)) {
        if (page.empty()) page = "Page " + found.str(1);
        const std::string step = found[3].matched ? found.str(3) : "read";
        return page + " took longer than " + found.str(2) + " seconds to " + step + ", so it was given up." + remedy;
    }
    return "Couldn't finish reading it. Choose Read Again to try again.";
}

namespace {

std::string saidOf(ErrorCode code) {
    switch (code) {
    case ErrorCode::notPDF:
        return "This file isn't a PDF inside, so it can't be read.";
    case ErrorCode::damaged:
        return std::string("The PDF is damaged, so it can't be read.") + remedy;
    case ErrorCode::locked:
        return "The PDF is password-protected.";
    case ErrorCode::noPages:
        return "The PDF has no pages.";
    case ErrorCode::tooLarge:
        return std::string("The PDF is too large to read: it declares more than a document may hold.") + remedy;
    case ErrorCode::pageDamaged:
        return std::string("A page can't be drawn: the file may be damaged there.") + remedy;
    case ErrorCode::outOfMemory:
        return "There wasn't enough memory to read it. Close other apps, then choose Read Again.";
    case ErrorCode::timedOut:
        return "Reading it took longer than it may, so it was given up. Choose Read Again when the computer is less "
               "busy.";
    case ErrorCode::tooLongForModel:
        return "It's longer than the AI models can read at once.";
    case ErrorCode::modelNotLoaded:
    case ErrorCode::modelMissing:
        return "The AI models couldn't be loaded. Check them in Settings, then choose Read Again.";
    case ErrorCode::serviceEnded:
        return std::string("Reading it stopped the page reader on every try: the file may be damaged or too large to "
                           "read.") +
               remedy;
    case ErrorCode::tooManyPages:
        return "It has more than 500 pages. Choose Read Again to read them all.";
    case ErrorCode::memoryInUse:
        return "The memory set aside for reading documents was taken by documents being shown or printed. Choose "
               "Read Again once fewer are open.";
    case ErrorCode::failed:
        break;
    }
    return "Couldn't finish reading it. Choose Read Again to try again.";
}

} // namespace

std::string PlainError::failureText(ErrorCode code, const std::string& error) {
    const std::string named = shortText(error);
    if (code == ErrorCode::failed) return named;
    // shortText names a refused page tree, and the page that can't be drawn or took too long, more
    // closely than their kind does; those sentences, and only those, end with the remedy.
    const bool closer = code == ErrorCode::tooLarge || code == ErrorCode::pageDamaged || code == ErrorCode::timedOut;
    if (closer && named.ends_with(remedy)) return named;
    return saidOf(code);
}

bool PlainError::readingAgainCanHelp(ErrorCode code) {
    switch (code) {
    case ErrorCode::notPDF:
    case ErrorCode::damaged:
    case ErrorCode::locked:
    case ErrorCode::noPages:
    case ErrorCode::tooLarge:
    case ErrorCode::pageDamaged:
    case ErrorCode::tooLongForModel:
    case ErrorCode::serviceEnded:
        return false;
    case ErrorCode::failed:
    case ErrorCode::outOfMemory:
    case ErrorCode::timedOut:
    case ErrorCode::modelNotLoaded:
    case ErrorCode::modelMissing:
    case ErrorCode::tooManyPages:
    case ErrorCode::memoryInUse:
        break;
    }
    return true;
}

} // namespace qor
