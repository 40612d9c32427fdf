#pragma once

// What the tests of a locked library's memory share: markers made at random as the test runs, so
// that no copy lies in the program's file, their UTF-16 form as Qt holds text, and the services
// the application runs beside: the real page service and the scripted inference service, whose
// empty replies keep the reading short and hold nothing of a document.

#include <platform/PrivateMemory.h>
#include <testing/MemoryScan.h>
#include <vault/VaultCrypto.h>
#include <vault/VaultFile.h>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace qor::test {

// Random letters and digits.
inline std::string randomWord(std::size_t length) {
    std::string word(length, '0');
    std::vector<std::uint8_t> bytes(length);
    VaultCrypto::randomBytes(bytes.data(), bytes.size());
    for (std::size_t i = 0; i < length; ++i) word[i] = RecoveryCode::alphabet[bytes[i] % 32];
    VaultCrypto::wipe(bytes.data(), bytes.size());
    return word;
}

inline Bytes utf16(const std::string& ascii) {
    Bytes units;
    for (char c : ascii) units.insert(units.end(), {std::uint8_t(c), 0});
    return units;
}

inline void wipe(std::string& text) { VaultCrypto::wipe(text.data(), text.size()); }

// The test program's main: the application's memory kept to itself, as it keeps it, and its
// services started from a folder of the real page service and the scripted inference service.
inline int runBesideScriptedModels(int argc, char** argv, const char* servicePrograms, const char* scriptedInference,
                                   const char* testModels) {
    PrivateMemory::keepFromOthers();
    QTemporaryDir services;
    const std::filesystem::path folder = services.path().toStdString();
    std::filesystem::create_symlink(scriptedInference, folder / "quorrel-inference");
    std::filesystem::create_symlink(std::filesystem::path(servicePrograms) / "quorrel-pages", folder / "quorrel-pages");
    ::setenv("QOR_SERVICE_DIR", folder.c_str(), 1);
    ::setenv("QOR_TEST_MODELS", testModels, 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

} // namespace qor::test
