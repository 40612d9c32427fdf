#pragma once

#include <QString>

namespace qor {

// The one address feedback is written to.
inline QString supportAddress() { return QStringLiteral("feedback@tarnwicklabs.com"); }

} // namespace qor
