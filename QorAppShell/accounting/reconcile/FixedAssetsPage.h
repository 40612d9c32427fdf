#pragma once

// The accounting area's fixed assets: every asset with its cost, depreciation so far, book value
// and status, filtered by status; Post Depreciation posts every month that has ended; the asset
// dialog adds and edits them. Beside the assets a list of possible assets can be put in place.

#include <books/FixedAsset.h>
#include <findings/PossibleAssets.h>

#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QPushButton;
class QStandardItemModel;
class QVBoxLayout;

namespace qor {

class FixedAssetDialog;
class ImportStore;
class LedgerFilters;
class LedgerTable;
class LoadedView;

struct FixedAssetsData {
    std::vector<FixedAsset> assets; // by In Service day, then id
    std::int64_t due = 0;           // months of depreciation that have ended, over every asset
};

class FixedAssetsPage : public QWidget {
    Q_OBJECT
public:
    using Open = std::function<void(std::int64_t)>;
    explicit FixedAssetsPage(Open open, QWidget* parent = nullptr);

    // "Disposed", "Fully Depreciated" or "Active".
    static QString status(const FixedAsset& asset);
    // The document a source key names: the number after "doc:", or a statement line's document.
    static std::optional<std::int64_t> sourceDocumentID(const QString& source);
    static QString postButtonTitle(std::int64_t due);

    // The list of possible assets shown above the filter; the page owns it from now on. None
    // takes it away.
    void setPossibleAssets(QWidget* list);
    // Opens the dialog on a new asset of the account with that code, filled from a possible asset.
    void addAsset(const QString& accountCode, FixedAsset asset, std::optional<QString> posted);
    // Add as Asset on a possible asset: a vehicle title on the vehicles account, a purchase on equipment.
    void addPossible(const LedgerPossibleAsset& candidate);

    void reload();
    void setFilter(const QString& tab);
    void newAsset();
    void edit(const FixedAsset& asset);
    void postDepreciation(const QString& through);
    void askToRemove(const FixedAsset& asset);
    void remove(const FixedAsset& asset);

    const std::optional<FixedAssetsData>& data() const { return loaded; }
    std::vector<FixedAsset> shownAssets() const;
    LedgerTable* table() const { return grid; }
    QPushButton* postButton() const { return post; }
    FixedAssetDialog* dialog() const;
    QWidget* emptyState() const { return empty; }

signals:
    void loadFinished();
    void postFinished();
    void removeFinished();
    void dialogOpened();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void display(const FixedAssetsData& data);
    void fillRows();
    void openDialog(FixedAsset asset, std::optional<QString> posted);
    void write(std::function<void(ImportStore&)> work, std::function<void()> done);

    Open open;
    QString tab = QStringLiteral("All");
    std::optional<FixedAssetsData> loaded;
    QPushButton* post;
    QVBoxLayout* possibleHolder;
    QPointer<QWidget> possible;
    LedgerFilters* filters;
    LoadedView* view;
    QWidget* content;
    LedgerTable* grid;
    QStandardItemModel* rows;
    QWidget* empty = nullptr;
    QPointer<FixedAssetDialog> editing;
    QObject* writes;
};

} // namespace qor
