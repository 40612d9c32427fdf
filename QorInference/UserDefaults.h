#pragma once

#include <services/JsonCoding.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace qor {

// The application's stored settings as the model code reads and writes them: one JSON value per
// plain key, null when nothing is stored. The application installs a store over its own settings
// at start; until then, and in tests, values live in memory for the life of the process.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;
    virtual Json value(const std::string& key) const = 0;
    virtual void setValue(const std::string& key, const Json& value) = 0;

    // The text stored under the key; none when nothing or something other than a text is stored.
    std::optional<std::string> string(const std::string& key) const;

    static std::shared_ptr<UserDefaults> standard();
    static void setStandard(std::shared_ptr<UserDefaults> defaults);
};

class MemoryDefaults final : public UserDefaults {
public:
    Json value(const std::string& key) const override;
    void setValue(const std::string& key, const Json& value) override;

private:
    mutable std::mutex mutex_;
    std::map<std::string, Json> values_;
};

} // namespace qor
