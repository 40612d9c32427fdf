#pragma once

// Purchases and vehicle titles that may be fixed assets, for the fixed-assets page to show beside
// its assets: loaded off the GUI thread, hidden while there is none. "Not an Asset" sets one aside
// (undone and redone here); adding one and opening its document are the page's.

#include <findings/PossibleAssets.h>

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

class QStandardItemModel;
class QUndoStack;

namespace qor {

class LedgerTable;

class PossibleAssetsList : public QWidget {
    Q_OBJECT
public:
    using Add = std::function<void(const LedgerPossibleAsset&)>;
    using Open = std::function<void(std::int64_t)>;
    PossibleAssetsList(Add add, Open open, QWidget* parent = nullptr);
    ~PossibleAssetsList() override;

    static QString helpText();

    void reload();
    // Stores or deletes the candidate's "asset|" dismissal; a new step goes on the window's stack.
    void setDismissed(const LedgerPossibleAsset& candidate, bool dismissed, bool registersUndo);
    const std::vector<LedgerPossibleAsset>& candidates() const { return shown; }
    LedgerTable* table() const { return grid; }

signals:
    void loadFinished();
    void dismissalStored();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void display(std::vector<LedgerPossibleAsset> candidates);
    void addRow(const LedgerPossibleAsset& candidate);
    void forgetUndo();

    Add add;
    Open open;
    std::vector<LedgerPossibleAsset> shown;
    std::shared_ptr<std::stop_source> running;
    QPointer<QUndoStack> undoStack;
    LedgerTable* grid;
    QStandardItemModel* rows;
};

} // namespace qor
