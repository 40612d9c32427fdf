#pragma once

// Marks a title for assistive technology as a heading, so that a screen reader can jump between
// the headings of a page or sheet. Qt gives labels no heading role of their own.

class QWidget;

namespace qor {

void markAccessibleHeading(QWidget* widget);

} // namespace qor
