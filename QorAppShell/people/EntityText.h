#pragma once

// Names of the entity pages as the person reads them.

#include "appearance/AppStyle.h"
#include "controls/ToneLabel.h"

#include <people/DocumentPeople.h>
#include <theme/Theme.h>

#include <QString>

#include <string>

namespace qor {

inline QString qtext(const std::string& text) { return QString::fromStdString(text); }
// In typographic quotation marks: “Acme”.
inline QString quoted(const std::string& name) {
    return QStringLiteral("\u201C") + qtext(name) + QStringLiteral("\u201D");
}
inline QString kindText(EntityKind kind) {
    const std::string_view raw = rawValue(kind);
    return QString::fromUtf8(raw.data(), qsizetype(raw.size()));
}

// A line of the caption font in the muted colour.
inline QLabel* mutedCaption(const QString& text, QWidget* parent) {
    return new ToneLabel(
        text, appCaptionFont(), [] { return Theme::mutedForeground(); }, parent);
}

} // namespace qor
