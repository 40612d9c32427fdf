#pragma once

#include <QFrame>

namespace qor {

// A 1-pixel separator line in the theme's border colour.
QFrame* makeHairline(QWidget* parent = nullptr);

} // namespace qor
