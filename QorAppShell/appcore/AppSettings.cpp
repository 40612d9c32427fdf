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

void AppSettings::setValue(const QString& key, const QVariant& value) {
    QSettings().setValue(key, value);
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
