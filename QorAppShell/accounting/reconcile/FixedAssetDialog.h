#pragma once

// The sheet in which one fixed asset is added or changed: name, asset account, In Service date,
// cost, salvage value, life, the account that paid for a new one, and its disposal. The store
// checks and posts everything on Save; once depreciation has posted only the name and the
// disposal can change.

#include <books/FixedAsset.h>
#include <books/LedgerAccount.h>

#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qor {

class PayablesDateField;
class PopupSelect;

// "5 yr" for whole years, else "30 mo".
QString assetLifeText(std::int64_t months);
// A life typed in years as whole months, halves away from zero; none for text that is no number
// or a size of a million years or more.
std::optional<std::int64_t> lifeMonths(const QString& years);
// The confirmation before an asset leaves the books; remove runs when it is given.
void confirmAssetRemoval(QWidget* parent, const QString& name, std::function<void()> remove);

class FixedAssetDialog : public QDialog {
    Q_OBJECT
public:
    // posted: for a possible asset, the source key of the line that bought it.
    FixedAssetDialog(FixedAsset asset, std::optional<QString> posted, std::function<void()> saved,
                     QWidget* parent = nullptr);

    std::optional<QString> costMessage() const;
    std::optional<QString> salvageMessage() const;
    std::optional<QString> lifeMessage() const;
    bool canSave() const;
    void save();
    void askToRemove();
    void remove();

    QLineEdit* nameField() const { return name; }
    QLineEdit* costField() const { return cost; }
    QLineEdit* salvageField() const { return salvage; }
    QLineEdit* yearsField() const { return years; }
    PopupSelect* accountSelect() const { return account; }
    PopupSelect* payerSelect() const { return paidFrom; }
    PayablesDateField* placedField() const { return placed; }
    QCheckBox* disposedToggle() const { return disposed; }
    PayablesDateField* disposedField() const { return disposedOn; }
    QPushButton* saveButton() const { return saveAction; }
    QPushButton* removeButton() const { return removeAction; }
    std::optional<QString> error() const { return failure; }
    QString payerHelp() const;

signals:
    void loaded();
    void failed(const QString& message);

private:
    void load();
    void fill(const std::vector<LedgerAccount>& chart, std::optional<std::int64_t> booked);
    void refresh();
    void fail(const QString& message);

    FixedAsset asset;
    std::optional<QString> posted;
    std::function<void()> saved;
    std::vector<LedgerAccount> chart;
    std::optional<LedgerAccount> booked;
    std::optional<QString> failure;
    QLineEdit* name;
    PopupSelect* account = nullptr;
    PayablesDateField* placed;
    QLineEdit* cost;
    QLineEdit* salvage;
    QLineEdit* years;
    QLabel* costNote;
    QLabel* salvageNote;
    QLabel* lifeNote;
    QWidget* accountCell;
    QWidget* payerCell = nullptr;
    PopupSelect* paidFrom = nullptr;
    QLabel* payerNote = nullptr;
    QCheckBox* disposed;
    PayablesDateField* disposedOn;
    QLabel* disposalHelp;
    QLabel* errorLabel;
    QPushButton* removeAction = nullptr;
    QPushButton* saveAction;
    QObject* requests;
};

} // namespace qor
