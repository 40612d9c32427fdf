#pragma once

// The colours of the categories' palette, by the names a category stores ("emerald", "sky").

#include <QColor>
#include <QString>

#include <optional>

namespace qor {

// The palette colour a category's stored colour name stands for; none for any other name.
std::optional<QColor> categoryPaletteColor(const QString& name);

} // namespace qor
