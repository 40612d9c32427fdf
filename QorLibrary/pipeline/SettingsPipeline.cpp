/*
 * Reads two stored switches and decides from them whether a document goes without prose.
 */
#include "pipeline/SettingsPipeline.h"

#include "base/DocumentKind.h"

#include <QorInference/UserDefaults.h>

namespace qor {

namespace {

bool flag(const UserDefaults& defaults, const char* key) {
    const Json value = defaults.value(key);
    if (value.is_boolean()) return value.get<bool>();
    // A stored 0 reads as off, 0.5 as on; text falls through to on.
    if (value.is_number()) return value.get<double>() != 0;
    return true;
}

} // namespace

SettingsPipeline SettingsPipeline::read(const UserDefaults& defaults) {
    // Filled by position: swapped flags would still compile.
    return {flag(defaults, markdownKey), flag(defaults, receiptProseKey)};
}

bool SettingsPipeline::skipsProse(bool mostlyTextLayer, const std::optional<std::string>& kind) const {
    // An unknown kind compares unequal, so its prose is still written.
    if (markdown && !receiptProse && mostlyTextLayer) return kind == DocumentKind::receipt;
    return !markdown;
}

} // namespace qor
