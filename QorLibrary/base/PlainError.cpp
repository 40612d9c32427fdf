/*
 * Turns errors into the sentences a person reads, in two separate ways. A caught exception goes
 * through report, which prefers the exception's own description and otherwise logs the details and
 * returns the caller's fallback. A stored reading error goes through failureText or shortText,
 * which parse the text back into a PageFailure where they can and word it from its fields, with
 * more general sentences to fall back on. The log recorder is the only state that changes, and one
 * mutex guards it.
 */
#include "base/PlainError.h"

#include "base/ReadingFailure.h"

#include <cxxabi.h>
#include <syslog.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <typeinfo>

namespace qor {

namespace {

// What helps with a file that reads the same way on every try.
const char* const remedy = " Save it again as a new PDF from the app that opens it, or scan it, and import that.";

// Held while the recorder runs as well as while it is swapped, so a recorder must not call
// setLogRecorder: the mutex isn't recursive.
std::mutex recorderLock;
PlainError::LogRecorder& recorderStorage() {
    static PlainError::LogRecorder recorder;
    return recorder;
}

std::string typeName(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle returns memory from malloc, hence std::free as the deleter. If it fails, the
    // raw type name is used.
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

// A system_error gives its category and value, so value 2 of the generic category is logged as
// "generic 2" after the fallback; another exception has no code and is logged by its type name
// with 0.
std::string fallbackAfterLogging(const std::exception& error, const std::string& fallback) {
    if (const auto* system = dynamic_cast<const std::system_error*>(&error))
        logUndescribed(fallback, system->code().category().name(), system->code().value(), error.what());
    else
        logUndescribed(fallback, typeName(typeid(error)), 0, error.what());
    return fallback;
}

} // namespace

// The base class is built first and value_or copies from the parameter, so the description is
// still whole when it is moved into the member. Without one, what() gives the default text while
// userDescription() stays empty.
PlainError::PlainError(std::optional<std::string> description)
    : std::runtime_error(description.value_or("an error without a description")),
      errorDescription(std::move(description)) {}

std::string PlainError::report(const std::exception& error, const std::string& fallback) noexcept {
    try {
        // An empty description counts as none: the person never reads an empty line.
        if (const auto* facing = dynamic_cast<const UserFacingError*>(&error)) {
            // The cast reaches across to the interface, so an exception of another class that
            // derives from UserFacingError is asked too, not just a PlainError.
            auto text = facing->userDescription();
            if (text && !text->empty()) return *text;
        }
        // Building the log entry can throw, for want of memory for example; the catch keeps that
        // from ending the program through noexcept.
        return fallbackAfterLogging(error, fallback);
    } catch (...) {
        return fallback;
    }
}

std::string PlainError::report(const std::exception_ptr& error, const std::string& fallback) noexcept {
    try {
        // Rethrowing is the way to get at the exception's type. A null pointer skips it and, like
        // an exception not derived from std::exception, ends in the "unknown" entry with code 0.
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
    // After the swap the parameter holds the previous recorder, which is returned; setting an
    // empty one sends later entries to the system log again.
    std::swap(recorderStorage(), recorder);
    return recorder;
}

namespace {

const char* const readAgain = "Couldn't finish reading it. Choose Read Again to try again.";

// There is no default label, so the compiler's switch warning can point out a code added without a
// sentence. The generic code leaves the switch for readAgain.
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
    return readAgain;
}

// The page as a sentence names it: of how many where that is known, "The page" of a document of one.
std::string pageNamed(const PageFailure& failure) {
    // Page 3 gives "Page 3 of 12" when 12 pages are known and "Page 3" when the count isn't; a
    // missing page number counts as 1.
    const std::string page = "Page " + std::to_string(failure.page.value_or(1));
    if (!failure.pages) return page;
    if (*failure.pages == 1) return "The page";
    return page + " of " + std::to_string(*failure.pages);
}

// What a step the page took too long at is said as.
std::optional<std::string> stepWords(const std::optional<PageFailure::Step>& step) {
    // A missing step still gives a verb, but the measure step gives none, which makes closely
    // return nothing and leaves its caller to use a general sentence.
    if (!step) return "read";
    switch (*step) {
    case PageFailure::Step::draw:
        return "draw";
    case PageFailure::Step::readText:
        return "read its text";
    case PageFailure::Step::recognize:
        return "recognize its text";
    case PageFailure::Step::measure:
        break;
    }
    return std::nullopt;
}

// A refused page tree, and a page that cannot be drawn or whose read passed its deadline, named
// with what helps: reading it again gives it the same outcome. None for other failures.
std::optional<std::string> closely(const PageFailure& failure) {
    using Kind = PageFailure::Kind;
    switch (failure.kind) {
    case Kind::treeLoops:
    case Kind::treeTooDeep:
    case Kind::treeTooLarge:
        return "The PDF's " + pageTreeWords(failure) + "." + remedy;
    case Kind::undrawn:
        return pageNamed(failure) + " can't be drawn: the file may be damaged there." + remedy;
    case Kind::tooLong:
    case Kind::deadline: {
        const auto step = stepWords(failure.step);
        if (!step) return std::nullopt;
        // With page 3 of 12, the draw step and 20 from secondsText, this reads "Page 3 of 12 took
        // longer than 20 seconds to draw, so it was given up." The remedy brings its own leading
        // space.
        return pageNamed(failure) + " took longer than " + secondsText(failure) + " seconds to " + *step +
               ", so it was given up." + remedy;
    }
    default:
        return std::nullopt;
    }
}

// The file's own failures, said as sentences of their texts.
std::optional<std::string> ofTheFile(const PageFailure& failure) {
    using Kind = PageFailure::Kind;
    switch (failure.kind) {
    case Kind::unreadable:
        return "Not a readable PDF.";
    case Kind::passwordProtected:
        return "The PDF is password-protected.";
    case Kind::noPages:
        return "The PDF has no pages.";
    default:
        return std::nullopt;
    }
}

} // namespace

// The first comparisons are exact and depend on the stored wording: if one of these sentences is
// changed, errors stored with the old one no longer match it.
std::string PlainError::shortText(const std::string& error) {
    if (error == "The app closed unexpectedly each time it read this file." || error == modelServiceStoppedText)
        return error;
    // Kept in these words; shown beside the Read Again that reads them all.
    if (error == "It has more than 500 pages. Choose Retry Failed to read them all.")
        return saidOf(ErrorCode::tooManyPages);
    const auto failure = ReadingFailure::named(error);
    if (!failure) return readAgain;
    // The two helpers cover different kinds. A kind in neither, or a page over its time in the
    // measure step, gets readAgain.
    if (auto said = ofTheFile(*failure)) return *said;
    return closely(*failure).value_or(readAgain);
}

std::string PlainError::failureText(ErrorCode code, const std::string& error) {
    if (code == ErrorCode::failed) return shortText(error);
    // A refused page tree, and the page that can't be drawn or took too long, are named more
    // closely than their kind names them.
    const bool closer = code == ErrorCode::tooLarge || code == ErrorCode::pageDamaged || code == ErrorCode::timedOut;
    // The text is parsed only for the three codes that closely can refine. A timedOut error whose
    // text names no page failure still gets the general timedOut sentence.
    if (const auto failure = closer ? ReadingFailure::named(error) : std::nullopt)
        if (auto said = closely(*failure)) return *said;
    return saidOf(code);
}

// The codes answered with true are those whose saidOf sentence tells the person to choose Read
// Again; keep the two switches in step when a code is added or moved.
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
