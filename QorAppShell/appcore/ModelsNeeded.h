#pragma once

// What a page says when a feature waits for the AI models, true to what this build does: one
// that downloads them says to download them, one that downloads nothing says where the files go.

#include <QString>

namespace qor {

// A folder as a person reads it, the home folder written "~".
QString homeShortened(const QString& folder);

// The sentence of what needs the models ("Questions need the AI models."), then how to get them.
QString needsModelsText(const QString& what);

} // namespace qor
