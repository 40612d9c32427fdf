#pragma once

// The accounting area's reconciliation section: the session of the open reconciliation, or the
// statement periods waiting for one with the Manual Setup form; below either, the history with
// its exports and the Reopen of an account's latest reconciliation.

#include "accounting/reconcile/ReconciliationData.h"
#include "accounting/reconcile/ReconciliationSetup.h"

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace qor {

class LedgerTable;
class LoadedView;
class PageBody;
class ReconciliationSession;

class ReconciliationPage : public QWidget {
    Q_OBJECT
public:
    using Open = std::function<void(std::int64_t)>;
    explicit ReconciliationPage(Open open, QWidget* parent = nullptr);

    // A change made by the session or the set-up form: the notice, when any, is shown and
    // announced, and the page reloads.
    void changed(std::optional<QString> notice);
    // Clears the notice and reloads.
    void refresh();
    void reload();
    // Fills the form from the period with the account the books hold it under, opens Manual
    // Setup and scrolls to it.
    void reconcile(const ReconciliationPeriod& period);
    void exportCSV(const Reconciliation& reconciliation);
    // The export's file, written to the path without asking.
    void exportCSV(const Reconciliation& reconciliation, const QString& path);
    void reopen(const Reconciliation& reconciliation);
    void setManualOpen(bool open);

    const std::optional<ReconciliationData>& data() const { return loaded; }
    const ReconcileForm& form() const { return values; }
    bool manualOpen() const { return manual; }
    std::optional<QString> notice() const;
    std::optional<QString> historyError() const { return historyFailure; }
    ReconciliationSession* session() const;
    ReconciliationSetup* setup() const;
    LedgerTable* periodsTable() const;
    LedgerTable* historyTable() const;

signals:
    void loadFinished();
    // An export has ended: its file written, its save panel open, or its failure shown.
    void exported();
    void reopenFinished();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void showNotice(std::optional<QString> text);
    void display(const ReconciliationData& data);
    void showWaiting(const ReconciliationData& data);
    void showHistory(const ReconciliationData& data);
    void buildSetup();
    void drawDisclosure();
    void exportLines(const Reconciliation& reconciliation,
                     std::function<void(const std::vector<ReconcileLine>&)> write);
    void showHistoryError(const QString& message);

    Open open;
    ReconcileForm values = ReconcileForm::manual();
    bool manual = false;
    std::optional<ReconciliationData> loaded;
    std::optional<QString> historyFailure;
    PageBody* body;
    QLabel* noticeLabel;
    LoadedView* view;
    QWidget* content;
    QVBoxLayout* sessionHolder;
    QWidget* waiting;
    QVBoxLayout* waitingColumn;
    QWidget* setupSection;
    QPushButton* disclosure;
    QWidget* historySection;
    QVBoxLayout* historyColumn;
    QLabel* historyErrorLabel;
    QPointer<ReconciliationSession> current;
    QPointer<ReconciliationSetup> setupForm;
    QPointer<LedgerTable> periods;
    QPointer<LedgerTable> history;
    QWidget* periodsPart = nullptr;
    QObject* writes;
    QObject* lookups;
};

} // namespace qor
