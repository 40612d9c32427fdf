#pragma once

#include "answers/Asker.h"
#include "vault/SymmetricKey.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace qor {

class ImportStore;

// The library as phone access sees it, asked from the link's threads: the application answers
// from the vault session, tests from a session of their own.
class PhoneLibrary {
public:
    virtual ~PhoneLibrary() = default;
    // The open library's store, unlocked or veiled; none while locked.
    virtual std::shared_ptr<ImportStore> store() = 0;
    // The library's folder, beside which scans are staged.
    virtual std::filesystem::path folder() = 0;
    // The root key while the library is unlocked (not veiled); pairing seals it for the phone.
    virtual std::optional<SymmetricKey> rootKey() = 0;
    // Opens a locked library with a key a phone unwrapped, recording "unlocked" with the method
    // "iphone" and the phone's name. Throws when it can't; does nothing unless locked.
    virtual void unlockFromPhone(const SymmetricKey& rootKey, const std::string& phoneName) = 0;
    // Starts or resumes reading the import queue, returning once it has been asked to.
    virtual void startReading() = 0;
    // The library's question answering; none without the AI models.
    virtual std::optional<Asker> asker() = 0;
    // A phone's answer begins or ends: the count that keeps the AI mode from switching meanwhile.
    virtual void answerWritten(bool begins) = 0;
};

} // namespace qor
