/*
 * Defines three failure texts and the set that holds them for lookup.
 */
#include "QorPages/PageReader+Texts.h"

namespace qor::PageReader {

const char* const unreadable = "not a readable PDF";
const char* const passwordProtected = "the PDF is password-protected";
const char* const noPages = "the PDF has no pages";

const std::set<std::string>& hopeless() {
    // Built at the first call; later calls share the same set.
    static const std::set<std::string> texts{unreadable, passwordProtected, noPages};
    return texts;
}

} // namespace qor::PageReader
