#pragma once

// The outside services of the chain of custody, settings of the build: the time-stamp
// authorities with the root each one's replies must chain to, the OpenTimestamps calendars, the
// Bitcoin block explorers, and the addresses the export's README gives.

#include <array>
#include <string>

namespace qor {

struct CustodySettings {
    std::string qualifiedAuthority; // the default authority
    std::string freeAuthority;
    std::string qualifiedRootPEM; // empty when the build has no certificate for it
    std::string freeRootPEM;
    std::array<std::string, 2> calendars;
    std::array<std::string, 2> explorers; // the header comes from the first; the second confirms its hash
    std::string otsClientSource;
    std::string otsWebSite;
    // The least work a Bitcoin block header must show before its Merkle root is believed.
    double minimumDifficulty = 1e13;
};

// The values are fixed for the life of the process.
const CustodySettings& custodySettings();

} // namespace qor
