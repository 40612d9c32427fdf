#include "feedback/GraphemeCount.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <memory>

namespace qor {

qsizetype graphemeCount(const QString& text) {
    if (text.isEmpty()) return 0;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return text.size();
    const icu::UnicodeString wide(reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()));
    breaks->setText(wide);
    qsizetype count = 0;
    for (int32_t at = breaks->next(); at != icu::BreakIterator::DONE; at = breaks->next()) ++count;
    return count;
}

} // namespace qor
