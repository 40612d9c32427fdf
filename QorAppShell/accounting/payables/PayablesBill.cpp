/*
 * Builds the bills by joining library rows with cards, statement coverage, vendor terms and
 * calendar states, then lets receipts settle some of them and drops duplicates. Amount paid,
 * balance and status are worked out on demand from the fields that this join fills. Both loaders
 * release gone payments before the join, so that the states it reads already show those bills
 * open. Recording and reopening write to the due-event store under the document id and event day,
 * so their effect shows only in bills loaded afterwards.
 */
#include "accounting/payables/PayablesBill.h"

#include "base/DocumentKind.h"
#include "helpers/CalendarLogic.h"
#include "calendar/CalendarBills.h"
#include "theme/Theme.h"

#include <base/Money.h>
#include <money/BillCards.h>
#include <store/ImportStore.h>
#include <store/cards/EntityNameStore.h>
#include <store/money/BillPaymentStore.h>
#include <store/money/CoverageStore.h>
#include <store/money/DueEventStore.h>
#include <store/documents/DocumentStore.h>
#include <store/books/BookRecordStore.h>
#include <store/documents/LibraryRowStore.h>
#include <base/PlainError.h>
#include <cards/Spending.h>
#include <base/TextOrder.h>

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace qor {

namespace {

// When Money::add can't give the sum, the result stays at the end of the range. A sum overflows
// only if both numbers have the same sign, so the sign of b is enough to pick the end: the largest
// value plus 1 stays the largest value.
std::int64_t addClamped(std::int64_t a, std::int64_t b) {
    const std::int64_t limit =
        b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return Money::orElse(limit, [&] { return Money::add(a, b); });
}

// With a total of 10000, 12500 becomes 10000 and -300 becomes 0. The early return covers credits,
// since std::clamp needs a lower bound that is not above the upper one.
std::int64_t heldWithinTotal(std::int64_t paid, std::int64_t total) {
    if (total <= 0) return 0;
    return std::clamp<std::int64_t>(paid, 0, total);
}

bool blank(const std::optional<std::string>& text) {
    return !text || text->find_first_not_of(" \t\r\n") == std::string::npos;
}

QString today() { return calendarDayString(QDateTime::currentDateTime()); }

template <class T>
int threeWay(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

// The bounds apply once, after the whole sum, so a negative line first takes away from the others:
// 8000 and -3000 on a total of 10000 give 5000.
std::int64_t PayablesBill::paidCents() const {
    std::int64_t paid = recorded ? recorded->cents : 0;
    for (const StatementMatch& payment : payments) paid = addClamped(paid, payment.cents);
    return heldWithinTotal(paid, totalCents);
}

std::int64_t PayablesBill::shownPaidCents() const { return settled || receiptPaid ? totalCents : paidCents(); }

// An open credit has nothing paid, so its balance is its negative total: -2500 stays -2500.
// Callers that need an amount to pay must hold this at 0 themselves.
std::int64_t PayablesBill::balanceCents() const { return dismissed ? 0 : totalCents - shownPaidCents(); }

// Days are compared as text, which follows the calendar for "yyyy-MM-dd". On a total of 10000, a
// line of 4000 dated 2024-03-05 and a recorded 1000 dated 2024-03-20 leave 6000 as of 2024-03-10.
// Settled, receipt-paid and dismissed bills give 0 whatever the day is.
std::int64_t PayablesBill::balanceCents(const std::string& asOf) const {
    if (settled || receiptPaid || dismissed) return 0;
    std::int64_t paid = 0;
    for (const StatementMatch& payment : payments)
        if (!payment.date || *payment.date <= asOf) paid = addClamped(paid, payment.cents);
    if (recorded && recorded->date <= asOf) paid = addClamped(paid, recorded->cents);
    return totalCents - heldWithinTotal(paid, totalCents);
}

// The day to show and to test for overdue: a rescheduled day wins over the printed one, and the
// day from the terms comes last.
std::optional<std::string> PayablesBill::dueDay() const {
    if (rescheduledTo) return rescheduledTo;
    if (dueDate) return dueDate;
    return termsDue;
}

// Leaves out the rescheduled day and the terms day, so a bill that was moved still finds its saved
// state under the same key.
std::optional<std::string> PayablesBill::eventDay() const { return dueDate ? dueDate : date; }

// The order decides mixed cases: a dismissed bill whose lines cover its total is "paid", and one
// partly covered is "dismissed". With a total of 0 nothing counts as paid, so such a bill stays
// "pending" until it is settled or dismissed.
std::string PayablesBill::statusKey() const {
    const std::int64_t paid = paidCents();
    if (settled || receiptPaid || (paid > 0 && paid == totalCents)) return "paid";
    if (dismissed) return "dismissed";
    if (paid > 0) return "partially_paid";
    return "pending";
}

// Credit comes before all else, even on a settled bill, and Overdue hides Partly Paid. A bill due
// on 2024-03-10 is not overdue on that day, only from 2024-03-11.
QString PayablesBill::statusText(const QString& day) const {
    if (totalCents < 0) return QStringLiteral("Credit");
    const auto due = dueDay();
    if (!dismissed && !settled && !receiptPaid && paidCents() < totalCents && due && QString::fromStdString(*due) < day)
        return QStringLiteral("Overdue");
    const std::string key = statusKey();
    if (key == "partially_paid") return QStringLiteral("Partly Paid");
    if (key == "pending") return QStringLiteral("Unpaid");
    if (key == "paid") return QStringLiteral("Paid");
    return QStringLiteral("Dismissed");
}

QString PayablesBill::statusText() const { return statusText(today()); }

// Matches on the words statusText returns, so a word changed there must change here too or it
// loses its tint. Credit, Paid and Dismissed have none.
std::optional<std::function<QColor()>> PayablesBill::statusTint(const QString& day) const {
    const QString text = statusText(day);
    if (text == QStringLiteral("Overdue")) return std::function<QColor()>(&Theme::destructive);
    if (text == QStringLiteral("Partly Paid")) return std::function<QColor()>(&Theme::warning);
    if (text == QStringLiteral("Unpaid")) return std::function<QColor()>(&Theme::accent);
    return std::nullopt;
}

std::optional<std::function<QColor()>> PayablesBill::statusTint() const { return statusTint(today()); }

// A missing day compares as empty text and so comes before every dated bill. The day must stay the
// same throughout one sort, since the status words depend on it.
int PayablesBill::compare(const PayablesBill& a, const PayablesBill& b, int column, const QString& day) {
    switch (column) {
    case 0:
        return localizedStandardCompare(a.ref, b.ref);
    case 1:
        return localizedStandardCompare(a.vendor, b.vendor);
    case 2:
        return threeWay(a.date.value_or(""), b.date.value_or(""));
    case 3:
        return threeWay(a.dueDay().value_or(""), b.dueDay().value_or(""));
    case 4:
        return threeWay(a.totalCents, b.totalCents);
    case 5:
        return threeWay(a.balanceCents(), b.balanceCents());
    default:
        return localizedStandardCompare(a.statusText(day).toStdString(), b.statusText(day).toStdString());
    }
}

namespace {

// Reads the stores in bulk, then works in three passes: fill each bill, settle by receipt,
// collapse duplicates. The receipt pass addresses bills by their position in out, so none may be
// removed before it ends.
std::vector<PayablesBill> storedBills(ImportStore& store, const std::atomic<bool>* cancelled) {
    const std::vector<CoveredLine> covered = store.coverage().coveredLines();
    const EntityResolver resolver = store.entityNames().entityResolver();
    const std::map<EventKey, EventState> states = store.dueEvents().eventStates();
    const std::vector<LibraryRow> rows = store.rows().libraryRows("");
    const std::vector<LibraryRow> bills = billRows(store, rows);
    const std::vector<Vendor> vendors = store.bookRecords().vendors();
    std::set<std::int64_t> billIDs;
    for (const LibraryRow& row : bills) billIDs.insert(row.id);
    const std::map<std::int64_t, std::string> terms =
        CalendarModel::termsDueDays(bills, vendors, resolver, billIDs, {});
    std::vector<std::int64_t> ids;
    for (const LibraryRow& row : bills) ids.push_back(row.id);
    const CoverageStore::BillReads read = store.coverage().billReads(ids, covered);
    const std::map<std::int64_t, BillCard>& cards = read.cards;
    const std::map<std::int64_t, std::vector<StatementMatch>>& coverage = read.paidBy;

    std::vector<PayablesBill> out;
    out.reserve(bills.size());
    for (const LibraryRow& row : bills) {
        // Checked in this pass only; the receipt and duplicate passes run to their end.
        if (cancelled && cancelled->load()) throw BillsLoadCancelled();
        const auto cardAt = cards.find(row.id);
        const BillCard* card = cardAt == cards.end() ? nullptr : &cardAt->second;
        PayablesBill bill;
        bill.id = row.id;
        if (card && !blank(card->reference))
            bill.ref = *card->reference;
        else if (!blank(row.title))
            bill.ref = *row.title;
        else
            bill.ref = row.name;
        bill.vendor = blank(row.issuer) ? std::string("\u2014") : resolver.nameFor(*row.issuer);
        bill.date = row.date;
        // A card's due day counts even when it is absent; the row's own serves only bills without
        // a card.
        bill.dueDate = card ? card->dueDate : row.dueDate;
        if (card) {
            bill.items = card->items;
            bill.printedTaxCents = card->taxCents;
            bill.category = card->category;
        }
        if (const auto paid = coverage.find(row.id); paid != coverage.end()) bill.payments = paid->second;
        // Without a total on the row, the card's items are added up; with no items either, the
        // total stays 0.
        if (row.totalCents) {
            bill.totalCents = *row.totalCents;
        } else {
            for (const CardItem& item : bill.items) bill.totalCents = addClamped(bill.totalCents, item.cents);
        }
        if (const auto termsDay = terms.find(row.id); termsDay != terms.end()) bill.termsDue = termsDay->second;

        // Must be the day that eventDay gives, or states saved by recording and marking would not
        // be found.
        const std::optional<std::string> keyDay = bill.dueDate ? bill.dueDate : row.date;
        const EventState* state = nullptr;
        if (keyDay)
            if (const auto found = states.find({row.id, *keyDay}); found != states.end()) state = &found->second;
        // An open state that names its statement payment shows no lines.
        if (state && isOpen(state->status) && state->paidBy) bill.payments.clear();
        if (state) {
            bill.settled = state->status == EventStatus::completed;
            if (bill.settled) bill.settledBy = state->paidBy;
            bill.dismissed = state->status == EventStatus::dismissed;
            bill.rescheduledTo = state->rescheduledTo;
            // A completed event leaves its recorded payment out of the bill, but the saved state
            // may still hold it, and reopenBill relies on that.
            if (isOpen(state->status)) bill.recorded = state->recorded;
        }
        // No saved state counts as open. Where a state already names its payment,
        // recordBillPayment throws on a part payment.
        bill.recordable = !state || (isOpen(state->status) && !state->paidBy);
        out.push_back(std::move(bill));
    }

    // A saved receipt from the same vendor settles a bill nothing else pays.
    std::vector<Spending::Payment> payments;
    // Leads from a position in payments back to one in out. Candidate bills are pushed before any
    // receipt, so an index below the size of this list is a bill.
    std::vector<std::size_t> candidateAt;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const PayablesBill& bill = out[i];
        if (bill.paidCents() != 0 || bill.settled || bill.totalCents < 1 || bill.rescheduledTo || bill.dueDate ||
            bill.termsDue)
            continue;
        // Any state saved on the bill's day, even an open one, keeps receipts from settling it.
        if (bill.date && states.count({bill.id, *bill.date})) continue;
        payments.push_back({bill.id, bill.date, bill.totalCents, false, true, bill.dueDate, bill.vendor, std::nullopt});
        candidateAt.push_back(i);
    }
    if (!payments.empty())
        for (const LibraryRow& row : rows) {
            if (row.type != DocumentKind::receipt || !row.showsCard() || row.duplicateOf || !row.isHomeCurrency() ||
                !row.date || row.totalCents.value_or(0) <= 0)
                continue;
            payments.push_back({row.id, row.date, *row.totalCents, false, false, std::nullopt,
                                row.issuer ? resolver.nameFor(*row.issuer) : std::string(), std::nullopt});
        }
    for (std::size_t index : Spending::billsPaidByReceipts(payments))
        if (index < candidateAt.size()) out[candidateAt[index]].receiptPaid = true;

    // One bill read from two documents shows once.
    std::vector<CalendarModel::BillEvent> events;
    std::set<std::int64_t> eventless;
    // A bill with a due day from its terms is placed on its own date, as eventDay does, and not on
    // the terms day. Bills in eventless skip the duplicate check and are kept.
    for (const PayablesBill& bill : out) {
        if (bill.dueDate)
            events.push_back({bill.id, bill.vendor, bill.totalCents, *bill.dueDate});
        else if (bill.termsDue && bill.date)
            events.push_back({bill.id, bill.vendor, bill.totalCents, *bill.date});
        else
            eventless.insert(bill.id);
    }
    const auto identities = CalendarModel::billIdentities(bills, resolver);
    // Points into out, so nothing may be added to or moved from it until collapseDuplicates has
    // finished calling order.
    std::map<std::int64_t, const PayablesBill*> byID;
    for (const PayablesBill& bill : out) byID[bill.id] = &bill;
    const auto order = [&](const CalendarModel::BillEvent& event) {
        const PayablesBill& bill = *byID.at(event.id);
        const auto day = bill.eventDay();
        const auto identity = identities.find(event.id);
        return CalendarModel::EventOrder{day && states.count({bill.id, *day}) > 0,
                                         identity == identities.end() ? std::string() : identity->second.dated,
                                         event.id};
    };
    std::set<std::int64_t> surviving = eventless;
    for (const CalendarModel::BillEvent& event : CalendarModel::collapseDuplicates(events, identities, order))
        surviving.insert(event.id);
    std::vector<PayablesBill> kept;
    kept.reserve(out.size());
    // Walking out again keeps the library's order, whatever order the survivors came in.
    for (PayablesBill& bill : out)
        if (surviving.count(bill.id)) kept.push_back(std::move(bill));
    return kept;
}

} // namespace

std::vector<PayablesBill> loadPayablesBills(ImportStore& store, const std::atomic<bool>* cancelled) {
    store.billPayments().releaseGonePayments();
    return storedBills(store, cancelled);
}

std::optional<std::vector<PayablesBill>> readPayablesBills(ImportStore& store, const std::atomic<bool>* cancelled) {
    // Releasing writes only when a payment is gone, and a write on the read lane fails.
    try {
        // Only the release is inside the try, so an error while reading the bills still reaches
        // the caller.
        store.billPayments().releaseGonePayments();
    } catch (const SQLError&) {
        return std::nullopt;
    }
    return storedBills(store, cancelled);
}

RecordedPayment recordBillPayment(const PayablesBill& bill, std::int64_t cents, const std::string& day,
                                  ImportStore& store) {
    const auto keyDay = bill.eventDay();
    if (!keyDay || cents < 1) return RecordedPayment::nothing;
    // With 10000 owed, 12000 marks the bill paid with 10000, while 4000 goes on as a part payment.
    // A dismissed bill has a balance of 0, so there the given amount itself is kept.
    if (bill.dismissed || cents >= bill.balanceCents()) {
        // What was left to pay is what this payment paid; the excess is not kept.
        store.dueEvents().markBillPaid(
            true, bill.id, *keyDay,
            PaidAmount{bill.dismissed ? cents : std::max<std::int64_t>(0, bill.balanceCents()), day});
        return RecordedPayment::markedPaid;
    }
    const EventKey key{bill.id, *keyDay};
    // The state is read again because the bill passed in may be older than what is saved; an event
    // closed or matched since then throws below.
    const std::map<EventKey, EventState> states = store.dueEvents().eventStates();
    const auto found = states.find(key);
    EventState state = found == states.end() ? EventState(EventStatus::pending) : found->second;
    if (!isOpen(state.status) || state.paidBy)
        throw PlainError(std::string("Use Mark Paid on this bill once it's paid in full."));
    const EventPayment before = state.recorded.value_or(EventPayment{"", "", 0});
    // Part payments merge into one with the later day: 3000 on 2024-03-02 and then 2000 on
    // 2024-02-28 leave 5000 on 2024-03-02. The empty date of a first payment sorts before any day.
    // The PaidAmount saved alongside holds this payment only.
    state.recorded = EventPayment{"", std::max(before.date, day), addClamped(before.cents, cents)};
    store.dueEvents().saveEventState(state, key, std::string("bill_part_paid"), PaidAmount{cents, day});
    return RecordedPayment::partPaid;
}

void reopenBill(ImportStore& store, std::int64_t documentID, const std::string& eventDay) {
    const EventKey key{documentID, eventDay};
    const std::map<EventKey, EventState> states = store.dueEvents().eventStates();
    const auto found = states.find(key);
    // Only the status changes here, so the recorded payment stays in the state. An event that
    // names a statement payment, or has nothing recorded, is reopened by markBillPaid instead.
    if (found != states.end() && found->second.status == EventStatus::completed && found->second.recorded &&
        !found->second.paidBy) {
        // Marking paid kept what the person recorded by hand; reopening gives it back.
        EventState state = found->second;
        state.status = EventStatus::pending;
        store.dueEvents().saveEventState(state, key, std::string("bill_marked_unpaid"));
        return;
    }
    store.dueEvents().markBillPaid(false, documentID, eventDay);
}

std::int64_t unitCents(const CardItem& item) {
    if (item.unitCents) return *item.unitCents;
    // Written as a negated test so that a quantity that is not a number also ends here.
    if (!item.quantity || !(*item.quantity > 0)) return item.cents;
    // 1000 over 3 gives 333, and 5 over 2 gives 3.
    const double quotient = std::round(static_cast<double>(item.cents) / *item.quantity);
    // 2^63 is the first double outside the range.
    if (!std::isfinite(quotient) || quotient >= 9223372036854775808.0 || quotient < -9223372036854775808.0)
        return item.cents;
    return static_cast<std::int64_t>(quotient);
}

} // namespace qor
