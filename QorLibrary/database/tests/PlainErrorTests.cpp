/*
 * Pins the sentences a person is shown when something fails, and what goes to the log beside them.
 * Two tests pass exceptions through reported, which swaps the log recorder for the length of one
 * call, so both the returned text and the logged entries can be compared. The next two give stored
 * failure words to shortText, and to failureText together with an error code, and compare whole
 * sentences. The last sorts error codes by whether reading again can help. A change of wording in
 * the library has to be made here too, since nothing is compared loosely.
 */
#include "base/PlainError.h"
#include "database/SQLConnection.h"
#include "database/SealedFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

namespace qor {
namespace {

// Serves twice: as the text expected for an undescribed error and as the beginning of the log
// entry expected for it.
const std::string fallback = "Quorrel couldn't read or save this.";

// Runs report with a recorder attached and hands back its text and the entries it logged.
std::pair<std::string, std::vector<std::string>> reported(const std::exception_ptr& error) {
    std::vector<std::string> entries;
    // The recorder writes into a local vector by reference, so it may stay installed no longer
    // than this call.
    auto previous = PlainError::setLogRecorder([&](const std::string& entry) { entries.push_back(entry); });
    std::string text = PlainError::report(error, fallback);
    // Put back before returning: a later report would otherwise write into a vector that no longer
    // exists, and the next test would find a foreign recorder.
    PlainError::setLogRecorder(std::move(previous));
    return {text, entries};
}

// An error built from a text alone is shown word for word, without the fallback. SQLError falls on
// either side: made from a text it counts as described here, made from a code and a text it counts
// as undescribed in the next test.
TEST(PlainError, DescribedSpeaksForItselfAndLogsNothing) {
    const auto [text, entries] = reported(std::make_exception_ptr(PlainError("Name the category.")));
    EXPECT_EQ(text, "Name the category.");
    EXPECT_TRUE(entries.empty());
    // Code that catches it as a plain std::exception gets the same sentence that report returns.
    EXPECT_STREQ(PlainError("Name the category.").what(), "Name the category.");
    // The database layer's errors speak for themselves too, the locked library's in its own words.
    for (const auto& error : {std::make_exception_ptr(SQLError(libraryLockedText)),
                              std::make_exception_ptr(SealedFileError(libraryLockedText))})
        EXPECT_EQ(reported(error), (std::pair{std::string(libraryLockedText), std::vector<std::string>{}}));
}

// A logged entry is the fallback, a domain, a number, a colon and the error's own words. For the
// filesystem error, domain and number come from its error code, so no_such_file_or_directory gives
// "generic 2". The SQLError logs 0 although it was built with 1, and a thrown 42 has no words at
// all, so fixed ones stand in.
TEST(PlainError, UndescribedErrorsFallBackAndAreLoggedOnce) {
    struct Case {
        std::exception_ptr error;
        std::string entry;
    };
    // PlainError() and PlainError("") differ in the log: the first gets words saying that a
    // description is missing, the second ends right after the colon and the space.
    const Case cases[] = {
        {std::make_exception_ptr(PlainError()), fallback + " qor::PlainError 0: an error without a description"},
        // An empty description would leave the person an empty line.
        {std::make_exception_ptr(PlainError("")), fallback + " qor::PlainError 0: "},
        // A statement of ours that SQLite refused says nothing the person could act on.
        {std::make_exception_ptr(SQLError(1, "no such table: t in: SELECT x FROM t")),
         fallback + " qor::SQLError 0: no such table: t in: SELECT x FROM t"},
        {std::make_exception_ptr(
             std::filesystem::filesystem_error("open", std::make_error_code(std::errc::no_such_file_or_directory))),
         fallback + " generic 2: filesystem error: open: No such file or directory"},
        {std::make_exception_ptr(42), fallback + " unknown 0: not a standard exception"},
    };
    for (const Case& c : cases) {
        const auto [text, entries] = reported(c.error);
        EXPECT_EQ(text, fallback) << c.entry;
        // Comparing with a list of one checks the count as well as the words: an error logged
        // twice fails here.
        EXPECT_EQ(entries, std::vector<std::string>{c.entry});
    }
}

TEST(PlainError, ShortTextNamesPermanentFailuresAndAsksToReadAgainOtherwise) {
    // The answer for all stored words that aren't recognized, empty ones included.
    const std::string readAgain = "Couldn't finish reading it. Choose Read Again to try again.";
    // Starts with a space because it is appended to a finished sentence.
    const std::string remedy = " Save it again as a new PDF from the app that opens it, or scan it, and import that.";
    // A leading "page 3 of 12: " is dropped when the failure concerns the whole PDF, but not when
    // it stands later in the text. "cannot render" counts pages from 0 and the shown sentence from
    // 1, so page 4 of 9 becomes "Page 5 of 9", and a single page is called "The page". "took
    // longer" already counts from 1, so page 7 stays 7 and takes its total from the prefix if
    // there is one. The match covers the whole text: a trailing " (damaged)" or an unknown verb
    // such as "paint" leads to readAgain.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"page 3 of 12: the PDF has no pages", "The PDF has no pages."},
        {"not a readable PDF", "Not a readable PDF."},
        {"the PDF is password-protected", "The PDF is password-protected."},
        {"page 3 of 12: the page couldn't be read", readAgain},
        {"", readAgain},
        {"The file is damaged. page 1 of 2: the PDF has no pages", readAgain},
        {"It has more than 500 pages. Choose Retry Failed to read them all.",
         "It has more than 500 pages. Choose Read Again to read them all."},
        {"The app closed unexpectedly each time it read this file.",
         "The app closed unexpectedly each time it read this file."},
        {"The library is locked.", readAgain},
        // A page that fails the same way on every try is named, with what helps instead.
        {"page 3 of 12: cannot render page 2 of 12",
         "Page 3 of 12 can't be drawn: the file may be damaged there." + remedy},
        {"cannot render page 4 of 9", "Page 5 of 9 can't be drawn: the file may be damaged there." + remedy},
        {"cannot render page 0 of 1", "The page can't be drawn: the file may be damaged there." + remedy},
        {"page 7 took longer than 120.0 seconds",
         "Page 7 took longer than 120.0 seconds to read, so it was given up." + remedy},
        {"page 2 of 3: page 2 took longer than 120.0 seconds",
         "Page 2 of 3 took longer than 120.0 seconds to read, so it was given up." + remedy},
        {"page 2 of 3: page 2 took longer than 100 seconds to recognize its text",
         "Page 2 of 3 took longer than 100 seconds to recognize its text, so it was given up." + remedy},
        {"page 1 took longer than 100 seconds to draw",
         "Page 1 took longer than 100 seconds to draw, so it was given up." + remedy},
        {"page 1 took longer than 100 seconds to paint", readAgain},
        // A page tree the page service refuses to follow is said as it is.
        {"the PDF's page tree leads back into itself", "The PDF's page tree leads back into itself." + remedy},
        {"page 1 of 1: the PDF's page tree is nested more than 64 levels deep",
         "The PDF's page tree is nested more than 64 levels deep." + remedy},
        {"the PDF's page tree holds more than 1,000,000 entries",
         "The PDF's page tree holds more than 1,000,000 entries." + remedy},
        {"the PDF's page tree is lovely", readAgain},
        {"page 2 of 3: cannot render page 1 of 3 (damaged)", readAgain},
        {"model took longer than 120 seconds", readAgain},
    };
    for (const auto& [stored, shown] : cases) EXPECT_EQ(PlainError::shortText(stored), shown) << stored;
}

// A stored failure of a known kind says what happened, whatever its words; words that name a page
// or a page tree more closely still do, and the generic kind reads as the stored words have it.
TEST(PlainError, FailureTextSaysWhatTheKindOfFailureWas) {
    const std::string readAgain = "Couldn't finish reading it. Choose Read Again to try again.";
    const std::string remedy = " Save it again as a new PDF from the app that opens it, or scan it, and import that.";
    // Each case holds the code, the stored words and the sentence shown. With tooLarge, words
    // about the page tree win over the general sentence, while "page 1 of 2: not a readable PDF"
    // gives way to it, though shortText alone would have shown those words. The same holds for
    // timedOut: a named page is kept, a model's timeout gets the general sentence.
    const std::vector<std::tuple<ErrorCode, std::string, std::string>> cases{
        {ErrorCode::failed, "page 2 of 3: recognition failed", readAgain},
        {ErrorCode::failed, "not a readable PDF", "Not a readable PDF."},
        {ErrorCode::notPDF, "not a readable PDF", "This file isn't a PDF inside, so it can't be read."},
        {ErrorCode::damaged, "qpdf: xref not found", "The PDF is damaged, so it can't be read." + remedy},
        {ErrorCode::locked, "page 1 of 4: locked", "The PDF is password-protected."},
        {ErrorCode::noPages, "", "The PDF has no pages."},
        {ErrorCode::tooLarge, "the PDF's page tree leads back into itself",
         "The PDF's page tree leads back into itself." + remedy},
        {ErrorCode::tooLarge, "page 1 of 2: not a readable PDF",
         "The PDF is too large to read: it declares more than a document may hold." + remedy},
        {ErrorCode::pageDamaged, "page 3 of 12: cannot render page 2 of 12",
         "Page 3 of 12 can't be drawn: the file may be damaged there." + remedy},
        {ErrorCode::outOfMemory, "not enough memory to read page 4",
         "There wasn't enough memory to read it. Close other apps, then choose Read Again."},
        {ErrorCode::timedOut, "page 2 of 3: page 2 took longer than 60 seconds to draw",
         "Page 2 of 3 took longer than 60 seconds to draw, so it was given up." + remedy},
        {ErrorCode::timedOut, "model took longer than 120 seconds",
         "Reading it took longer than it may, so it was given up. Choose Read Again when the computer is less busy."},
        {ErrorCode::tooLongForModel, "card: chat template: prompt 3012 tokens fills the context 2048",
         "It's longer than the AI models can read at once."},
        {ErrorCode::serviceEnded, "the page reader stopped: connection lost",
         "Reading it stopped the page reader on every try: the file may be damaged or too large to read." + remedy},
        {ErrorCode::tooManyPages, "It has more than 500 pages. Choose Retry Failed to read them all.",
         "It has more than 500 pages. Choose Read Again to read them all."},
        {ErrorCode::memoryInUse, "the memory the page services may hold together is in use",
         "The memory set aside for reading documents was taken by documents being shown or printed. Choose Read "
         "Again once fewer are open."},
    };
    for (const auto& [code, stored, shown] : cases)
        EXPECT_EQ(PlainError::failureText(code, stored), shown) << rawValue(code) << ": " << stored;
}

// Read Again is offered where another reading can end otherwise: not for a file no reading opens.
TEST(PlainError, ReadingAgainHelpsOnlyWhereTheFailureCanEndOtherwise) {
    // timedOut belongs here although the sentence for a page that took too long offers a new copy
    // instead: the code alone decides, not the stored words.
    for (const auto code : {ErrorCode::failed, ErrorCode::outOfMemory, ErrorCode::timedOut, ErrorCode::modelNotLoaded,
                            ErrorCode::modelMissing, ErrorCode::tooManyPages, ErrorCode::memoryInUse})
        EXPECT_TRUE(PlainError::readingAgainCanHelp(code)) << rawValue(code);
    // None of the sentences expected for these kinds above asks for Read Again, and the two must
    // stay in step. A new error code is tested once it is added to one of these two lists.
    for (const auto code :
         {ErrorCode::notPDF, ErrorCode::damaged, ErrorCode::locked, ErrorCode::noPages, ErrorCode::tooLarge,
          ErrorCode::pageDamaged, ErrorCode::tooLongForModel, ErrorCode::serviceEnded})
        EXPECT_FALSE(PlainError::readingAgainCanHelp(code)) << rawValue(code);
}

} // namespace
} // namespace qor
