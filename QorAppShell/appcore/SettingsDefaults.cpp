/*
 * Translates between JSON values and the application's settings, where a stored byte array is the
 * sign by which reading knows to parse JSON again.
 */
#include "appcore/SettingsDefaults.h"

#include "appcore/AppSettings.h"

#include <QByteArray>

namespace qor {

Json SettingsDefaults::value(const std::string& key) const {
    const QVariant stored = AppSettings::shared().value(QString::fromStdString(key));
    if (!stored.isValid()) return Json();
    if (stored.typeId() == QMetaType::QByteArray) {
        const QByteArray text = stored.toByteArray();
        // Parsing doesn't throw: damaged text gives a discarded value, returned as null just as a
        // missing key is.
        const Json parsed = Json::parse(text.constData(), nullptr, false);
        return parsed.is_discarded() ? Json() : parsed;
    }
    return stored.toString().toStdString();
}

void SettingsDefaults::setValue(const std::string& key, const Json& value) {
    const QString name = QString::fromStdString(key);
    // Null removes the key, so null is never stored as the text "null".
    if (value.is_null()) {
        AppSettings::shared().remove(name);
        return;
    }
    if (value.is_structured()) {
        AppSettings::shared().setValue(name, QByteArray::fromStdString(value.dump()));
        return;
    }
    AppSettings::shared().setValue(name, value.is_string() ? QString::fromStdString(value.get<std::string>())
                                                           : QString::fromStdString(value.dump()));
}

} // namespace qor
