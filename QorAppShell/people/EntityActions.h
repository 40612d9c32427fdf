#pragma once

// The actions of an entity's profile: rename any entity; confirm a person or place, or take the
// confirmation back; remove a person or place after asking. Rename and confirmation undo from the
// Edit menu; a removal has no undo. Writes run on the library lane; a failed one is told in an
// alert and changes nothing it had not already written.

#include <entities/EntityModel.h>

#include <QPointer>
#include <QDialog>
#include <QMessageBox>
#include <QToolButton>

#include <functional>

class QLineEdit;

class QPushButton;

namespace qor {

class EntityActions : public QToolButton {
    Q_OBJECT
public:
    // host: while it lives, changed and removed may be called, also from an undo.
    EntityActions(EntityItem entity, QObject* host, std::function<void()> changed, std::function<void()> removed,
                  QWidget* parent = nullptr);

    // Organisations unless seen only on statements; persons and places with a row of their own.
    static bool offered(const EntityItem& entity);
    // Left after trimming white space and line breaks, as the store trims.
    static bool acceptsName(const QString& name);
    static void applyName(ImportStore& store, const EntityItem& entity, const std::string& name);
    static void applyConfirmed(ImportStore& store, const EntityItem& entity, bool confirmed);

    void openRename();
    void rename(const QString& name);
    void setConfirmed(bool confirmed);
    void openRemove();
    void remove();
    QDialog* renameDialog() const { return renaming_; }
    QLineEdit* nameField() const { return nameField_; }
    QPushButton* renameButton() const { return renameButton_; }
    QMessageBox* removeDialog() const { return removing_; }
    QMessageBox* failureAlert() const { return failure_; }

private:
    using Write = std::function<void(ImportStore&)>;
    // Runs the write; on success calls changed, then after (a first write registers its steps there).
    static void perform(QPointer<QObject> host, QPointer<EntityActions> self, Write write,
                        std::function<void()> changed, std::function<void()> after);
    void showFailure(const QString& text);

    EntityItem entity_;
    QPointer<QObject> host_;
    std::function<void()> changed_;
    std::function<void()> removed_;
    QPointer<QDialog> renaming_;
    QLineEdit* nameField_ = nullptr;
    QPushButton* renameButton_ = nullptr;
    QPointer<QMessageBox> removing_;
    QPointer<QMessageBox> failure_;
};

} // namespace qor
