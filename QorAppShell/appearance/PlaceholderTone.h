#pragma once

// The hint a field shows while it is empty, in the muted text colour in both appearances. The
// style sheet colours every widget's text, and Qt then draws a field's hint in that colour at half
// strength, which on a light page leaves it under 4.5:1.

namespace qor::PlaceholderTone {

// Starts keeping every field's hint in the muted colour; later calls do nothing.
void install();

} // namespace qor::PlaceholderTone
