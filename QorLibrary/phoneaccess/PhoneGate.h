#pragma once

#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace qor {

struct PhoneStore;

// Who may reach this computer over the phone link: the pins of the paired phones, the pins of
// removed ones and whether a pairing code is showing. The listener asks from its own threads for
// every connection and request; phone access rewrites it whenever its store changes.
class PhoneGate {
public:
    bool isPaired(const std::string& pin) const;
    bool pairing() const;
    bool isRemoved(const std::string& pin) const;

    // Both sets are replaced under one hold, so a reader sees either both old or both new ones.
    void load(const PhoneStore& store);
    void setPairing(bool open);

private:
    mutable std::mutex lock;
    std::unordered_set<std::string> pins;
    std::unordered_set<std::string> removed;
    bool pairingOpen = false;
};

} // namespace qor
