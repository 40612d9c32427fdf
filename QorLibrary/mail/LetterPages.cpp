// The printed tall page is cut into Letter pages by the page service, under a reader's memory limit
// and a read's budget: the page comes from an e-mail, so no PDF engine reads it in this process.

#include "mail/EmailPage.h"

#include "base/PlainError.h"

#include <QorPages/PagesClient.h>
#include <QorPages/WrittenFile.h>
#include <services/CopyMessages.h>

#include <chrono>
#include <system_error>

namespace qor {
namespace {

// The printed pages have a page service of their own, which a lock ends with the others.
PagesClient& cuttingService() {
    static PagesClient service;
    return service;
}

// A read's minute in the service, and the reply's way back.
constexpr std::chrono::seconds deadline{90};
// As large as the intake takes a file.
constexpr std::size_t mostBytes = 209'715'200;

std::string failureText(ErrorCode code) {
    switch (code) {
    case ErrorCode::tooLarge:
        return "The printed email is too large to cut into pages.";
    case ErrorCode::outOfMemory:
        return "There wasn't enough memory to cut the printed email into pages.";
    case ErrorCode::timedOut:
        return "The printed email took too long to cut into pages.";
    case ErrorCode::memoryInUse:
        return "The printed email couldn't be cut into pages now: the memory set aside for reading documents is in "
               "use by others being shown, printed or read.";
    default:
        return "The printed email couldn't be cut into pages.";
    }
}

} // namespace

std::string letterPages(const std::string& pdf) {
    CopyReply reply;
    try {
        const WrittenFile pages;
        try {
            reply = cuttingService().letters(SharedBytes(pdf), pages.forService(), deadline);
        } catch (const PagesTimeout&) {
            throw PlainError(failureText(ErrorCode::timedOut));
        }
        if (reply.error) throw PlainError(failureText(reply.errorCode.value_or(ErrorCode::failed)));
        return pages.bytes(mostBytes);
    } catch (const WrittenFile::TooLarge&) {
        throw PlainError(failureText(ErrorCode::tooLarge));
    } catch (const PlainError&) {
        throw;
    } catch (const std::exception&) {
        throw PlainError(failureText(ErrorCode::serviceEnded));
    }
}

} // namespace qor
