#pragma once

// The working view of one open reconciliation: its four figures, a warning when bank-file lines or
// statement transactions of the period are not in the books yet, the account's lines to tick, and
// Check All, Discard, Post Adjustment and Finish. The store makes every change and computes every
// figure; after each change the page reloads and hands in the new totals, and the lines are read again.

#include <books/Reconciliation.h>

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QUndoStack;

namespace qor {

class CheckOffTable;
class LedgerAmountLabel;
class LoadedView;

class ReconciliationSession : public QWidget {
    Q_OBJECT
public:
    using Changed = std::function<void(std::optional<QString>)>;
    ReconciliationSession(Reconciliation reconciliation, QString account, Changed changed, QWidget* parent = nullptr);
    ~ReconciliationSession() override;

    // The store's newest figures for the same reconciliation; the lines are read again.
    void setReconciliation(const Reconciliation& reconciliation);
    const Reconciliation& reconciliation() const { return shown; }
    void reloadLines();

    // The phrase of the unposted warning for the count and statement day.
    static QString unpostedText(std::int64_t count, const QString& day);

    void tick(const ReconcileLine& line);
    // Check All while a line is unticked, else Uncheck All; one undo step either way.
    void checkAll();
    void postAdjustment();
    void finish();
    void discard();
    void askToAdjust();
    void askToDiscard();

    CheckOffTable* table() const { return grid; }
    QPushButton* bulkButton() const { return bulk; }
    QPushButton* finishButton() const { return finishAction; }
    QPushButton* adjustButton() const { return adjustAction; }
    std::optional<QString> error() const { return failure; }
    std::int64_t unpostedCount() const { return unposted; }
    bool linesLoaded() const { return loaded; }
    // The text of a figure: "Beginning Balance", "Cleared", "Ending Balance" or "Difference".
    QString figure(const QString& title) const;
    QLabel* figureLabel(const QString& title) const;
    QString warningText() const;
    QString emptyText() const;

signals:
    void linesRead();
    void changeFailed(const QString& message);
    void unpostedCounted();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool allTicked() const;
    void showFigures();
    void showLines(const std::vector<ReconcileLine>& lines);
    void countUnposted();
    void fail(const QString& message);
    void succeeded(std::optional<QString> notice = std::nullopt);
    // Sets each line to the flag in order on the worker; the first refusal stops it.
    void setLines(std::vector<ReconcileLine> lines, bool cleared);
    // The lines scroll within a table that ends above the action row at the foot of the page's
    // view, so that the figures over them stay in sight while lines are ticked.
    void fitTable();
    void fitTableLater();

    Reconciliation shown;
    QString account;
    Changed changed;
    QPointer<QUndoStack> undo;
    std::optional<QString> failure;
    std::int64_t unposted = 0;
    bool loaded = false;
    QObject* linesRequest;
    QObject* writes;
    QLabel* title;
    std::vector<std::pair<QString, LedgerAmountLabel*>> figures;
    QWidget* warning;
    QLabel* warningLabel;
    LoadedView* linesView;
    CheckOffTable* grid;
    QWidget* empty;
    QLabel* emptyLabel;
    QWidget* linesBox;
    QLabel* errorLabel;
    QPushButton* bulk;
    QPushButton* adjustAction;
    QPushButton* finishAction;
    QPointer<QWidget> pageView;
    bool fitting = false;
};

} // namespace qor
