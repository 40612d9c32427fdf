#pragma once

// The accounting area's vendors: every company the person pays, the saved vendors beside the
// companies known only from saved bills, with their bill counts, what was paid and their terms.
// The vendor dialog adds and edits them; a row is deactivated or reactivated in place.

#include "accounting/payables/PayablesBill.h"

#include <books/BookRecords.h>
#include <people/EntityName.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLineEdit;
class QStandardItemModel;

namespace qor {

class LoadedView;
class PayablesTable;
class VendorDialog;

// One row of the vendors: a saved vendor, or a company known only from its bills.
struct PayablesVendor {
    std::string name;
    std::int64_t bills = 0;
    std::int64_t paidCents = 0;
    std::optional<Vendor> saved;
    bool operator==(const PayablesVendor&) const = default;

    // The row's identity: its name lower-cased.
    QString id() const;
    // "—" without terms, "Due on receipt" for 0 days, else "Net 30".
    QString termsText() const;
    bool active() const { return !saved || saved->active; }
    // The saved vendor, else a new one under the row's name.
    Vendor vendor() const;
    // What a screen reader says of the row: "Acme Supply, 2 bills, paid $1,250.00, Active".
    QString label() const;

    // The saved vendors with their companies' bills, then each other company of the bills, by
    // name: case ignored, numbers by value. Bills without an issuer count for none.
    static std::vector<PayablesVendor> rows(const std::vector<PayablesBill>& bills, const std::vector<Vendor>& vendors,
                                            const EntityResolver& resolver);
};

class VendorsPage : public QWidget {
    Q_OBJECT
public:
    using Open = std::function<void(std::int64_t)>;
    explicit VendorsPage(Open open, QWidget* parent = nullptr);
    ~VendorsPage() override;

    // The rows whose name holds the search, case ignored; every row without one.
    static std::vector<PayablesVendor> matching(const std::vector<PayablesVendor>& rows, const QString& search);

    void reload();
    void setSearch(const QString& text);
    void newVendor();
    void edit(const Vendor& vendor);
    void setActive(const Vendor& vendor, bool active);

    const std::optional<std::vector<PayablesVendor>>& vendors() const { return loaded; }
    std::vector<PayablesVendor> shownRows() const;
    PayablesTable* table() const { return grid; }
    QLineEdit* searchField() const { return search; }
    QWidget* emptyState() const { return empty; }
    LoadedView* loadedView() const { return view; }
    VendorDialog* dialog() const;

signals:
    void loadFinished();
    void activeFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void load(bool onLibraryLane);
    void fillRows();
    void askForRoom(const std::vector<PayablesVendor>& list);
    void openRow(const QString& id);
    void showMenu(const QPoint& at);

    std::optional<std::vector<PayablesVendor>> loaded;
    std::shared_ptr<std::atomic<bool>> running;
    QLineEdit* search;
    LoadedView* view;
    QWidget* content;
    PayablesTable* grid;
    QStandardItemModel* rows;
    QWidget* empty = nullptr;
    QPointer<VendorDialog> editing;
    QObject* writes;
};

} // namespace qor
