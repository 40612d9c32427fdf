#pragma once

// The accounting area's classes: every class with, for one calendar year, the number of its
// transactions and their revenue, expenses and net result; a class's full profit and loss on
// request; new classes, renames, deactivation and reactivation.

#include "accounting/budgets/LedgerProfitLossCard.h"

#include <books/BookRecords.h>

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLineEdit;
class QStandardItemModel;
class QVBoxLayout;

namespace qor {

class LedgerTable;
class LoadedView;

struct LedgerClassYear {
    LedgerClass item;
    std::int64_t count = 0; // its transactions dated in the year, counted or not by the statement
    LedgerProfitLoss report;

    // One row per class in the given order, inactive ones included.
    static std::vector<LedgerClassYear> rows(const std::vector<LedgerClass>& classes,
                                             const std::vector<LedgerTransaction>& transactions, int year);
};

class ClassesPage : public QWidget {
    Q_OBJECT
public:
    using Open = std::function<void(std::int64_t)>;
    explicit ClassesPage(Open open, QWidget* parent = nullptr);

    void load();
    // The rows again from the transactions and classes in hand, for the page's year.
    void recompute();
    void setYear(int year);
    void newClass();
    // Shows the class's profit and loss, or hides it when it is the one shown.
    void toggleSelection(std::int64_t id);
    void showProfitLoss(std::int64_t id);
    void rename(const LedgerClass& item);
    void save(std::int64_t id, const QString& name, bool active);

    int year() const { return shownYear; }
    std::optional<std::int64_t> selected() const { return chosen; }
    const std::optional<std::vector<LedgerClassYear>>& rows() const { return shownRows; }
    LedgerTable* table() const { return grid; }
    LedgerProfitLossCard* card() const { return profitLoss; }
    QLineEdit* yearField() const { return yearText; }
    QWidget* emptyState() const { return empty; }
    LoadedView* loadedView() const { return view; }

signals:
    void loadFinished();
    void rowsShown();
    void saved();
    void namingOpened();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void display(std::vector<LedgerClassYear> rows);
    void fillRows();
    void placeCard();
    void contextMenu(const QPoint& at);

    Open open;
    std::shared_ptr<const std::vector<LedgerTransaction>> all;
    std::optional<std::vector<LedgerClass>> classes;
    std::optional<std::vector<LedgerClassYear>> shownRows;
    int shownYear;
    std::optional<std::int64_t> chosen;

    QLineEdit* yearText;
    LoadedView* view;
    QWidget* content;
    LedgerTable* grid;
    QStandardItemModel* model;
    QWidget* empty = nullptr;
    QVBoxLayout* cardHolder;
    QPointer<LedgerProfitLossCard> profitLoss;
    QObject* computing;
    QObject* writes;
};

} // namespace qor
