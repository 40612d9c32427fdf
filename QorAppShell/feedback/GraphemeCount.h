#pragma once

#include <QString>

namespace qor {

// Characters as the person sees them: grapheme clusters, so an emoji of several code points is one.
qsizetype graphemeCount(const QString& text);

} // namespace qor
