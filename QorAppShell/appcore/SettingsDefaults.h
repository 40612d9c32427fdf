#pragma once

#include <QorInference/UserDefaults.h>

namespace qor {

// The models' stored choices live in the application's settings file beside every other
// setting. Texts are stored as they are, so keys the settings window reads stay plain;
// objects and lists are kept as their JSON text, in their order; other values come back as text.
class SettingsDefaults final : public UserDefaults {
public:
    Json value(const std::string& key) const override;
    void setValue(const std::string& key, const Json& value) override;
};

} // namespace qor
