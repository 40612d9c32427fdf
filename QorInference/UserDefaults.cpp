/*
 * Gives the process one replaceable settings store, in memory until another is set, and implements
 * that in-memory store.
 */
#include "QorInference/UserDefaults.h"

namespace qor {

namespace {

std::mutex standardLock;

std::shared_ptr<UserDefaults>& standardDefaults() {
    static std::shared_ptr<UserDefaults> defaults = std::make_shared<MemoryDefaults>();
    return defaults;
}

} // namespace

std::optional<std::string> UserDefaults::string(const std::string& key) const {
    const Json stored = value(key);
    // No conversion is made: a stored number 5 yields none, not "5".
    if (!stored.is_string()) return std::nullopt;
    return stored.get<std::string>();
}

std::shared_ptr<UserDefaults> UserDefaults::standard() {
    std::lock_guard lock(standardLock);
    // Returns a shared owner, so a caller's store stays valid after setStandard replaces it.
    return standardDefaults();
}

void UserDefaults::setStandard(std::shared_ptr<UserDefaults> defaults) {
    std::lock_guard lock(standardLock);
    standardDefaults() = std::move(defaults);
}

Json MemoryDefaults::value(const std::string& key) const {
    std::lock_guard lock(mutex_);
    const auto found = values_.find(key);
    return found == values_.end() ? Json() : found->second;
}

void MemoryDefaults::setValue(const std::string& key, const Json& value) {
    std::lock_guard lock(mutex_);
    // Null erases the key, since value already answers null for an absent one.
    if (value.is_null()) {
        values_.erase(key);
        return;
    }
    values_[key] = value;
}

} // namespace qor
