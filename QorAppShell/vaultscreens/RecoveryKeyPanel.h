#pragma once

// One recovery key on show, with the ways to take it away: a copy that clears itself, a printed
// sheet and a text file. It never changes the vault.

#include <vault/RecoveryCode.h>

#include <QWidget>

class QLabel;

namespace qor {

class VaultSessionModel;

class RecoveryKeyPanel : public QWidget {
    Q_OBJECT
public:
    RecoveryKeyPanel(RecoveryCode code, VaultSessionModel& session, QWidget* parent = nullptr);
    // The text printed and saved: the key with the moment of saving.
    QString sheetText() const;
    QString note() const;
    void copy();
    void print();
    void save();

private:
    void setNote(const QString& text);

    RecoveryCode recovery;
    VaultSessionModel& session;
    QLabel* noteLabel;
};

} // namespace qor
