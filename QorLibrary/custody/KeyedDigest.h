#pragma once

// Origin texts that could name a person or a mailbox are kept as keyed digests under the
// library's custody key: the same text gives the same digest within a library and another digest
// in any other library.

#include <vault/SymmetricKey.h>

#include <memory>
#include <string>
#include <string_view>

namespace qor {

// The lower-case hexadecimal HMAC-SHA256 of the text's UTF-8 bytes as given: always 64 digits.
std::string keyedDigestHex(std::string_view text, const SymmetricKey& key);

// A copy of a key that is wiped when its last holder lets it go.
std::shared_ptr<const SymmetricKey> wipedKeyCopy(const SymmetricKey& key);

} // namespace qor
