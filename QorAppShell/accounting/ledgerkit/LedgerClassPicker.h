#pragma once

#include <books/BookRecords.h>
#include <ledger/LedgerTransaction.h>

#include <QWidget>
#include <vector>

namespace qor {

class PopupSelect;
struct PopupOption;

// The class of one transaction: a select of "No class" and the active classes (and the inactive
// one the transaction already carries). Nothing shows while the library has no classes. A pick is
// stored under the transaction's storage key; a failed write says so and keeps the old class.
class LedgerClassPicker : public QWidget {
    Q_OBJECT
public:
    explicit LedgerClassPicker(LedgerTransaction transaction, QWidget* parent = nullptr);
    void loadClasses();
    std::vector<PopupOption> options() const;
    void choose(const QString& value);
    QString chosen() const { return current; }
    PopupSelect* select() const { return picker; }

signals:
    void classesLoaded();
    void chosenChanged(const QString& value);

private:
    void rebuild();
    LedgerTransaction txn;
    std::vector<LedgerClass> classes;
    QString current;
    PopupSelect* picker = nullptr;
};

} // namespace qor
