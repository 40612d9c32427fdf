#include "appcore/AppSettings.h"

#include <QSettings>

namespace qor {

AppSettings& AppSettings::shared() {
    static AppSettings* settings = new AppSettings;
    return *settings;
}

bool AppSettings::boolValue(const QString& key, bool fallback) const {
    const QVariant v = value(key);
    if (!v.isValid()) return fallback;
    const QString text = v.toString();
    if (text == QLatin1String("true")) return true;
    if (text == QLatin1String("false")) return false;
    return fallback;
}

QVariant AppSettings::value(const QString& key) const { return QSettings().value(key); }

namespace {

// The file gives back what it stored as text: a stored true reads "true".
bool stored(const QVariant& held, const QVariant& value) {
    if (!held.isValid()) return false;
    if (held == value) return true;
    return held.typeId() == QMetaType::QString && value.typeId() != QMetaType::QString && value.canConvert<QString>() &&
           held.toString() == value.toString();
}

} // namespace

// A value the file holds already is not written again: each write rewrites the whole file, and
// pages that store a key on every reload would do so on the GUI thread.
void AppSettings::setValue(const QString& key, const QVariant& value) {
    QSettings settings;
    if (!stored(settings.value(key), value)) settings.setValue(key, value);
    emit changed(key);
}

void AppSettings::remove(const QString& key) {
    QSettings().remove(key);
    emit changed(key);
}

bool accountingSimple() { return AppSettings::shared().boolValue(SettingKeys::accountingSimple, true); }

namespace {
bool narrowVerdict = false;
}

bool shellIsNarrow() { return narrowVerdict; }
void setShellIsNarrow(bool narrow) { narrowVerdict = narrow; }

void recordSidebarCollapsed(bool collapsed) {
    auto& settings = AppSettings::shared();
    settings.setValue(SettingKeys::sidebarCollapsed, collapsed);
    settings.setValue(SettingKeys::sidebarAutoCollapsed, false);
    if (collapsed || shellIsNarrow()) settings.setValue(SettingKeys::sidebarOpenedNarrow, !collapsed);
}

} // namespace qor
