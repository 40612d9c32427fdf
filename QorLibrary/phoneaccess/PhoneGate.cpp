/*
 * Answers the listener's questions from memory under one mutex, so none of them reads the store.
 * Loading a store replaces both pin sets and leaves the pairing flag as it is.
 */
#include "phoneaccess/PhoneGate.h"

#include "phoneaccess/PhoneStore.h"

namespace qor {

bool PhoneGate::isPaired(const std::string& pin) const {
    const std::lock_guard hold(lock);
    return pins.contains(pin);
}

bool PhoneGate::pairing() const {
    const std::lock_guard hold(lock);
    return pairingOpen;
}

bool PhoneGate::isRemoved(const std::string& pin) const {
    const std::lock_guard hold(lock);
    return removed.contains(pin);
}

void PhoneGate::load(const PhoneStore& store) {
    std::unordered_set<std::string> nextPins;
    for (const auto& phone : store.phones) nextPins.insert(phone.pin);
    std::unordered_set<std::string> nextRemoved;
    if (store.removed) nextRemoved.insert(store.removed->begin(), store.removed->end());
    // Taken once both new sets are built, so readers wait for two swaps only. Declared last, it is
    // released before the old sets, now in the locals, are freed.
    const std::lock_guard hold(lock);
    pins.swap(nextPins);
    removed.swap(nextRemoved);
}

void PhoneGate::setPairing(bool open) {
    const std::lock_guard hold(lock);
    pairingOpen = open;
}

} // namespace qor
