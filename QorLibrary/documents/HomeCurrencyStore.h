#pragma once
// The library's recorded home currency, kept in its custody log.
#include "base/PlainError.h"

#include <optional>
#include <string>

namespace qor {

class ImportStore;

// A change of home currency that the library refuses; the text is the whole message.
struct HomeCurrencyChangeError : PlainError {
    using PlainError::PlainError;
};

namespace HomeCurrencyStore {

// The code of the newest "home_currency" event, when it is a known code.
std::optional<std::string> recordedHomeCurrency(ImportStore& store);
// Whether the library holds any document, journal line, bank line or manual event.
bool libraryHasData(ImportStore& store);
// The recorded code; the first open of a library records the current default.
std::string ensureHomeCurrencyRecorded(ImportStore& store);
// Records a new code; refused when it would change the scale of stored amounts.
void changeHomeCurrency(ImportStore& store, const std::string& code);

} // namespace HomeCurrencyStore

} // namespace qor
