#pragma once

// The words and dialogs with which the app asks before documents are deleted, the same wherever
// documents are deleted.

#include <QString>
#include <functional>
#include <optional>

class QMessageBox;
class QWidget;

namespace qor {

// "Delete “Rent.pdf”?", "Delete Document?", "Delete 3 Documents?"
QString documentDeleteText(const std::optional<QString>& name, qsizetype count);
QString documentDeleteMessage(qsizetype count);

namespace DeleteConfirmation {

QString copyMessage(const std::optional<QString>& original);

// Window-modal over parent's window; remove runs only on the destructive button. Closes itself.
QMessageBox* document(const QString& name, QWidget* parent, std::function<void()> remove);
// One document, under a title of the caller's.
QMessageBox* titled(const QString& title, QWidget* parent, std::function<void()> remove);
// For a document that may copy the one named original.
QMessageBox* copy(const std::optional<QString>& original, QWidget* parent, std::function<void()> remove);

} // namespace DeleteConfirmation
} // namespace qor
