/*
 * Defines the sentences for a file that can't be read at all, and gathers them into one set for
 * lookup.
 */
#include "QorPages/PageReadFailures.h"

namespace qor::PageReader {

const char* const unreadable = "not a readable PDF";
const char* const passwordProtected = "the PDF is password-protected";
const char* const noPages = "the PDF has no pages";
const char* const pageTreeLoops = "the PDF's page tree leads back into itself";
const char* const pageTreeTooDeep = "the PDF's page tree is nested more than 64 levels deep";
const char* const pageTreeTooLarge = "the PDF's page tree holds more than 1,000,000 entries";

const std::set<std::string>& hopeless() {
    // Filled once, at the first call, with string copies, so a lookup compares characters, not
    // pointers; a new text counts as hopeless only once listed here.
    static const std::set<std::string> texts{unreadable,    passwordProtected, noPages,
                                             pageTreeLoops, pageTreeTooDeep,   pageTreeTooLarge};
    return texts;
}

} // namespace qor::PageReader
