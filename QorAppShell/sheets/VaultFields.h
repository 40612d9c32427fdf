#pragma once

// The small pieces the vault screens share: masked fields, the red problem line, titles, and the
// check of a new password.

#include <QString>

class QLabel;
class QLineEdit;
class QWidget;
class QHBoxLayout;

namespace qor {

class Spinner;

// A masked field 40 pixels high; id is its object name and accessibility identifier.
QLineEdit* makeSecretField(const QString& label, const QString& id, QWidget* parent);
// Keeps text selected in widget out of the X11 primary selection, where any program could read it.
void keepOutOfSelection(QWidget* widget);
QLabel* makeVaultTitle(const QString& text, QWidget* parent, bool headline = false);
QLabel* makeVaultText(const QString& text, QWidget* parent, bool muted = true);
// A hidden red line; showProblem shows it and announces each new text.
QLabel* makeProblemLabel(const QString& id, QWidget* parent);
void showProblem(QLabel* label, const QString& text);
// A spinner with an optional label, hidden until shown.
QWidget* makeProgressLine(const QString& text, QWidget* parent);
// "Use at least 12 characters." or "The passwords don't match.", in that order; empty when fine.
QString newPasswordProblem(const QString& password, const QString& confirm);

} // namespace qor
