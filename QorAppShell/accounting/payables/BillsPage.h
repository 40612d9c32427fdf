#pragma once

// The accounting area's bills: every bill to pay in one sortable table, filtered by status and
// vendor, with a notice after a change to a bill and, under an opened row, the bill's detail.

#include "accounting/payables/PayablesBill.h"
#include "accounting/ledgerkit/PayablesParts.h"
#include "accounting/ledgerkit/PopupSelect.h"
#include "accounting/ledgerkit/PayablesTable.h"

#include <books/BookRecords.h>
#include <people/EntityName.h>

#include <QPointer>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QHBoxLayout;
class QStandardItemModel;
class QVBoxLayout;

namespace qor {

class Banner;
class LedgerFilters;
class LedgerPager;
class LoadedView;
class PayablesBillDetail;

class BillsPage : public QWidget {
    Q_OBJECT
public:
    // Bills shown at once.
    static constexpr int pageSize = 50;
    using Open = std::function<void(std::int64_t)>;
    explicit BillsPage(Open open, QWidget* parent = nullptr);
    ~BillsPage() override;

    struct Choice {
        QString filter = QStringLiteral("All");
        QString vendor = QStringLiteral("all");
        std::optional<PayablesSort> sort;
        std::optional<BillNotice> notice;
    };
    // The loaded bills the choice shows, in its order; the bill of the notice always shows.
    static std::vector<PayablesBill> shown(const std::vector<PayablesBill>& bills, const Choice& choice,
                                           const EntityResolver& resolver, const QString& today);
    // The same, as positions in bills.
    static std::vector<std::size_t> shownIndices(const std::vector<PayablesBill>& bills, const Choice& choice,
                                                 const EntityResolver& resolver, const QString& today);
    // "All Vendors", then every vendor of the bills or the saved ones that is not inactive, by name.
    static std::vector<PopupOption> vendorOptions(const std::vector<PayablesBill>& bills,
                                                  const std::vector<Vendor>& saved, const EntityResolver& resolver);

    void reload();
    void setFilter(const QString& filter);
    void setVendor(const QString& vendor);
    void setSort(const std::optional<PayablesSort>& sort);
    void toggle(std::int64_t bill);
    void setNotice(const std::optional<BillNotice>& notice);
    // Zero-based; a new filter, vendor or sort starts again at the first page.
    void setPage(int page);
    int page() const { return pageNumber; }
    LedgerPager* pagerStrip() const { return pager; }

    const std::optional<std::vector<PayablesBill>>& bills() const { return loaded; }
    std::vector<PayablesBill> shownBills() const;
    std::optional<std::int64_t> expandedBill() const { return expanded; }
    const std::optional<BillNotice>& currentNotice() const { return choice.notice; }
    PayablesTable* table() const { return grid; }
    PopupSelect* vendorPicker() const { return picker; }
    LedgerFilters* filterChips() const { return filters; }
    PayablesBillDetail* detail() const { return opened; }
    Banner* noticeBanner() const { return banner; }
    QWidget* emptyState() const { return empty; }
    LoadedView* loadedView() const { return view; }

signals:
    void loadFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillRows();
    // The choice changed, or the bills: the next fill filters and sorts them again.
    void refilter();
    void replaceRows(QStandardItemModel* fresh);
    void fitDetail();
    void askForRoom(const std::vector<PayablesBill>& list);
    void showNotice();
    void load(bool onLibraryLane);
    void rebuildPicker();
    void undo();

    Open open;
    Choice choice;
    std::optional<std::vector<PayablesBill>> loaded;
    std::vector<Vendor> saved;
    EntityResolver resolver;
    std::optional<std::int64_t> expanded;
    // The shown bills' positions, kept while the choice, the bills and the day stay, so that turning
    // a page filters and sorts nothing.
    std::optional<std::vector<std::size_t>> shownOrder;
    QString shownOn;
    int pageNumber = 0;
    LedgerPager* pager;
    std::shared_ptr<std::atomic<bool>> running;

    QHBoxLayout* pickerRow; // holds the vendor picker, which is made anew with every load
    LedgerFilters* filters;
    PopupSelect* picker = nullptr;
    QVBoxLayout* noticeHolder;
    Banner* banner = nullptr;
    LoadedView* view;
    QWidget* content;
    PayablesTable* grid;
    QStandardItemModel* rows;
    // The shown rows' status tints, which follow the appearance and so are asked for as they paint.
    std::vector<std::optional<std::function<QColor()>>> rowTints;
    QWidget* empty = nullptr;
    PayablesBillDetail* opened = nullptr;
    int detailRow = -1;
};

} // namespace qor
