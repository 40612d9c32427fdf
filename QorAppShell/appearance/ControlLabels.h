#pragma once

#include <QLabel>

namespace qor {

// The labels the shared controls are built from: one styled by its object name, and a
// centred caption that wraps within a fixed width.
QLabel* makeLabel(const QString& text, const char* objectName, QWidget* parent, bool wrap = false);
QLabel* makeWrappedCaption(const QString& text, int width, QWidget* parent);

} // namespace qor
