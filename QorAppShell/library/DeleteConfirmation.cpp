/*
 * Builds the questions asked before documents are deleted and the message boxes that ask them. The
 * three dialog functions differ in title, message and button label and share one helper, which
 * opens the box and returns at once. The answer arrives later through the box's finished signal,
 * and the caller's callback does the actual deleting.
 */
#include "library/DeleteConfirmation.h"

#include <QMessageBox>
#include <QPushButton>

namespace qor {
namespace {

// The returned box is already open and deletes itself when closed, so a caller must not delete it
// or keep the pointer past that.
QMessageBox* ask(const QString& title, const QString& message, const QString& button, QWidget* parent,
                 std::function<void()> remove) {
    auto* box =
        new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::Cancel, parent ? parent->window() : nullptr);
    box->setObjectName(QStringLiteral("document.deleteConfirmation"));
    box->setInformativeText(message);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    auto* confirm = box->addButton(button, QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("document.confirmDelete"));
    // Cancel, Escape and closing the window all end in finished too, so the clicked button is
    // compared before anything is removed. An empty callback is allowed and does nothing.
    QObject::connect(box, &QMessageBox::finished, box, [box, confirm, remove = std::move(remove)] {
        if (box->clickedButton() == confirm && remove) remove();
    });
    box->open();
    return box;
}

} // namespace

QString documentDeleteText(const std::optional<QString>& name, qsizetype count) {
    // The count is tested first, so a name is ignored unless exactly one document is meant.
    if (count != 1) return QStringLiteral("Delete %1 Documents?").arg(count);
    return name ? QStringLiteral("Delete \u201c") + *name + QStringLiteral("\u201d?")
                : QStringLiteral("Delete Document?");
}

// Only a count of 1 gets the singular wording, in both places where the text refers to the
// documents.
QString documentDeleteMessage(qsizetype count) {
    const bool one = count == 1;
    return (one ? QStringLiteral("Its stored copy and what was read from it are removed. ")
                : QStringLiteral("Their stored copies and what was read from them are removed. ")) +
           QStringLiteral("A statement's lines leave your books, each on its own date, at the next Post to Books. ") +
           QStringLiteral("Saved chats and notebook reports, tables and notes keep what they already used from ") +
           (one ? QStringLiteral("it") : QStringLiteral("them")) + QStringLiteral(". This can't be undone.");
}

namespace DeleteConfirmation {

QString copyMessage(const std::optional<QString>& original) {
    return QStringLiteral("The copy and what was read from it are removed; \u201c") +
           original.value_or(QStringLiteral("the other document")) +
           QStringLiteral("\u201d stays in your library. This can't be undone.");
}

QMessageBox* document(const QString& name, QWidget* parent, std::function<void()> remove) {
    return ask(documentDeleteText(name, 1), documentDeleteMessage(1), QStringLiteral("Delete"), parent,
               std::move(remove));
}

QMessageBox* titled(const QString& title, QWidget* parent, std::function<void()> remove) {
    return ask(title, documentDeleteMessage(1), QStringLiteral("Delete"), parent, std::move(remove));
}

QMessageBox* copy(const std::optional<QString>& original, QWidget* parent, std::function<void()> remove) {
    return ask(QStringLiteral("Delete This Copy?"), copyMessage(original), QStringLiteral("Delete This Copy"), parent,
               std::move(remove));
}

} // namespace DeleteConfirmation
} // namespace qor
