#pragma once

// The anomalies of the books: five chips counting the open findings and filtering them by kind, a
// strip between open and dismissed findings, and the table of findings. Detection runs with the
// load on the library's worker; dismissing and restoring are stored, and undone and redone.

#include <findings/AnomalyFindings.h>

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

class QStandardItemModel;
class QUndoStack;
class QAbstractButton;

namespace qor {

class ImportStore;
class LedgerFilters;
class LedgerTable;
class LoadedView;

class AnomaliesPage : public QWidget {
    Q_OBJECT
public:
    using Open = std::function<void(std::int64_t)>;
    explicit AnomaliesPage(Open open, QWidget* parent = nullptr);
    ~AnomaliesPage() override;

    void reload();
    // "Open" or "Dismissed".
    void setStatus(const QString& status);
    QString status() const { return shownStatus; }
    // Clears the kind when it is the one shown, else shows only that kind.
    void toggleKind(LedgerAnomaly::Kind kind);
    void showEveryKind();
    std::optional<LedgerAnomaly::Kind> kind() const { return shownKind; }
    // Stores or deletes the finding's dismissal; a new step puts its undo on the window's stack.
    void setDismissed(const LedgerAnomaly& finding, bool dismissed, bool registersUndo);
    // Opens the document of the listed finding with that key; nothing without one.
    void openRow(const QString& key);

    const std::optional<AnomalyFindings>& findings() const { return loaded; }
    std::vector<LedgerAnomaly> listed() const;
    LedgerTable* table() const { return grid; }
    // The five chips: "Open", then one per kind.
    const std::vector<QAbstractButton*>& chips() const { return chipButtons; }

signals:
    void loadFinished();
    void dismissalStored();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void show(const AnomalyFindings& findings);
    void refresh();
    void fillRows(const std::vector<LedgerAnomaly>& rows);
    void addRow(const LedgerAnomaly& finding);
    void contextMenu(const QPoint& at);
    void forgetUndo();

    Open open;
    QString shownStatus = QStringLiteral("Open");
    std::optional<LedgerAnomaly::Kind> shownKind;
    std::optional<AnomalyFindings> loaded;
    std::shared_ptr<std::stop_source> running;
    QPointer<QUndoStack> undoStack;
    LoadedView* view;
    QWidget* content;
    std::vector<QAbstractButton*> chipButtons;
    LedgerFilters* filters;
    LedgerTable* grid;
    QStandardItemModel* rows;
    QWidget* empty;
};

} // namespace qor
