#pragma once

// The bills to pay, derived from the saved documents each time they are read: a document's row
// and card, its calendar state, the due day its vendor's terms give, the statement and bank lines
// that paid it and a receipt that settles it. Nothing of a bill is stored but the payments the
// person records.

#include <calendar/CalendarBills.h>
#include <cards/DocumentCard.h>
#include <money/EventState.h>
#include <store/documents/LibraryRow.h>
#include <bank/StatementMatch.h>

#include <QColor>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qor {

class ImportStore;

struct PayablesBill {
    std::int64_t id = 0; // the document
    std::string ref;     // the printed reference, else the row's title, else the document name
    std::string vendor;  // "—" without an issuer
    std::optional<std::string> date;
    std::optional<std::string> dueDate; // printed on the card
    std::int64_t totalCents = 0;
    std::vector<CardItem> items;
    std::vector<StatementMatch> payments; // lines that paid it; none while its open state names one
    std::optional<std::int64_t> printedTaxCents;
    bool settled = false; // its event is completed
    std::optional<EventPayment> settledBy;
    bool recordable = false; // a payment may be recorded by hand
    std::optional<EventPayment> recorded;
    bool receiptPaid = false;
    std::optional<std::string> termsDue;
    std::optional<std::string> category;
    bool dismissed = false;
    std::optional<std::string> rescheduledTo;
    bool operator==(const PayablesBill&) const = default;

    // The recorded payment and the payment lines, held between 0 and the total.
    std::int64_t paidCents() const;
    // The total for a bill settled or paid by a receipt, else paidCents.
    std::int64_t shownPaidCents() const;
    std::int64_t balanceCents() const;
    // Counting only payments dated on or before the day; undated lines always count.
    std::int64_t balanceCents(const std::string& asOf) const;
    std::optional<std::string> dueDay() const;
    // The day that keys its calendar event: the printed due day, else the date.
    std::optional<std::string> eventDay() const;
    // "paid", "dismissed", "partially_paid" or "pending".
    std::string statusKey() const;
    bool isUnpaid() const { return statusKey() != "paid"; }
    // "Credit", "Overdue", "Partly Paid", "Unpaid", "Paid" or "Dismissed"; today as "yyyy-MM-dd".
    QString statusText(const QString& today) const;
    QString statusText() const;
    std::optional<std::function<QColor()>> statusTint(const QString& today) const;
    std::optional<std::function<QColor()>> statusTint() const;

    // -1 when a comes first in ascending order of the bills table's column, 1 when b does.
    static int compare(const PayablesBill& a, const PayablesBill& b, int column, const QString& today);
};

// A notice about one bill, shown above the bills.
struct BillNotice {
    std::int64_t bill = 0;
    QString text;
    bool operator==(const BillNotice&) const = default;
};

// The load ended because a newer one started.
struct BillsLoadCancelled : std::runtime_error {
    BillsLoadCancelled() : std::runtime_error("The bills load was cancelled.") {}
};

// Every bill, in the library rows' order, once bills whose paying line is gone opened again. Runs on
// the library lane; stops between two bills once cancelled is set.
std::vector<PayablesBill> loadPayablesBills(ImportStore& store, const std::atomic<bool>* cancelled = nullptr);
// The same for the read lane, which writes nothing: none when a bill's paying line is gone, as
// opening it again is a write; the bills are then loaded on the library lane.
std::optional<std::vector<PayablesBill>> readPayablesBills(ImportStore& store,
                                                           const std::atomic<bool>* cancelled = nullptr);

enum class RecordedPayment { nothing, markedPaid, partPaid };

// A payment by check or cash: the whole balance (or anything on a dismissed bill) marks it paid,
// less adds to its recorded payment. Throws "Use Mark Paid on this bill once it's paid in full."
// when the event is closed or already names a statement payment.
RecordedPayment recordBillPayment(const PayablesBill& bill, std::int64_t cents, const std::string& day,
                                  ImportStore& store);

// Reopens a bill marked paid; a payment the person recorded on it before comes back with it.
void reopenBill(ImportStore& store, std::int64_t documentID, const std::string& eventDay);

// The unit price of a line item: its own, else its amount over its quantity, rounded half away
// from zero; the amount itself without a quantity above zero or when the quotient does not fit.
std::int64_t unitCents(const CardItem& item);

} // namespace qor
