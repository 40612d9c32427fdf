#pragma once

// The bill-payments family of the store: payments seen in the library and the bills they settled,
// marking paid, setting bills back to pending when their payment is gone, and the matching run of
// the calendar.

#include "base/Money.h"
#include "cards/DocumentCard.h"
#include "money/EventPaymentMatch.h"
#include "money/EventState.h"
#include "bank/StatementCoverage.h"
#include "bank/StatementMatch.h"
#include "store/money/DueEventStore.h"
#include "custody/Custody.h"
#include "database/SQLConnection.h"
#include "store/core/StoreCore.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace qor {

class CoverageStore;
class DueEventStore;

// What matching runs read besides the states. A run's marks change only the states, so one
// reading serves every run of a calendar fetch until something else in the library changes.
struct BillPaymentReadings {
    std::vector<CoveredLine> covered;
    std::vector<PaymentLine> lines; // of saved documents only
    std::set<std::int64_t> statementIDs;
    std::set<std::int64_t> withOwnLines; // bills that coverage can pay through their own lines
    // Read when a run first needs them: payments of every line, unsaved documents' included, and
    // the coverage of each bill document asked for so far (absent when it has none).
    std::optional<std::set<std::tuple<std::string, std::string, Cents>>> present;
    std::map<std::int64_t, std::vector<StatementMatch>> coverage;
    std::set<std::int64_t> coverageRead;
    // The states as the last run left them, its own marks in them, and the reading of them whose
    // payments were all found: only marks from present lines came after it.
    EventStatesReading states;
    std::optional<std::uint64_t> releasedAt;
    // The lines no state of that reading's has used, less those its runs' marks used since.
    std::optional<PaymentLinePool> pool;
    std::optional<std::uint64_t> poolAt;
};

class BillPaymentStore {
public:
    BillPaymentStore(StoreCore& core, CoverageStore& coverage, DueEventStore& dueEvents);
    BillPaymentStore(const BillPaymentStore&) = delete;
    BillPaymentStore& operator=(const BillPaymentStore&) = delete;

    std::vector<PaymentLine> paymentLines(bool includingUnsaved);
    std::set<std::int64_t> statementDocumentIDs();
    std::set<std::int64_t> paidOffStatementIDs();
    // Completes an open unpaid state with the payment (only a missing one with onlyIfNew); true
    // when a row changed. No custody event.
    bool markPaid(std::int64_t documentID, const std::string& dueDate, const EventPayment& payment, bool onlyIfNew);
    static bool markPaid(const SQLConnection& connection, std::int64_t documentID, const std::string& dueDate,
                         const EventPayment& payment, bool onlyIfNew);
    // The same with the state the row was left in, none when no row changed.
    static std::optional<std::pair<EventKey, EventState>> markedPaid(const SQLConnection& connection,
                                                                     std::int64_t documentID,
                                                                     const std::string& dueDate,
                                                                     const EventPayment& payment, bool onlyIfNew);
    // Completed states back to pending without payment, one "payment_gone" each, in one transaction.
    std::int64_t unmarkPaid(const std::vector<EventKey>& keys);
    bool recordNotedPayment(std::int64_t documentID, const DocumentCard& card, DocumentKind type);
    // The matching run: bills whose payment is gone released, open ones matched to payments, each
    // bill completed by a line with its "bill_paid_by_line" event. The number of bills changed.
    // All its marks and their events commit in one transaction: on an error none of them stays.
    std::int64_t matchBillPayments(const std::vector<EventCandidate>& candidates);
    // The same over readings that earlier runs may have filled.
    std::int64_t matchBillPayments(const std::vector<EventCandidate>& candidates, BillPaymentReadings& readings);
    BillPaymentReadings billPaymentReadings();
    // The bank-line coverage of these documents, read only for those the readings lack.
    std::map<std::int64_t, std::vector<StatementMatch>> bankLineCoverages(const std::set<std::int64_t>& documents,
                                                                          BillPaymentReadings& readings);
    std::int64_t releaseGonePayments();
    std::int64_t releaseGonePayments(const std::map<EventKey, EventState>& states);
    // Bills whose own lines the library's statement matches pay in full; the lines used are removed.
    std::set<EventKey> markBillsPaidByCoverage(const std::vector<EventCandidate>& candidates, PaymentLinePool& lines);

private:
    // A mark of a bill paid by a line, with its event when a row changed, inside the caller's
    // custody transaction.
    static bool markPaidByLine(const SQLConnection& connection, const EventCandidate& candidate,
                               const EventPayment& payment, std::vector<CustodyEvent>& events,
                               std::vector<std::pair<EventKey, EventState>>& marked);
    // The same with the run's coverage, read once for the whole run; none reads it.
    std::vector<PaymentLine> paymentLines(bool includingUnsaved, const std::vector<CoveredLine>& covered);
    std::int64_t releaseGonePayments(const std::map<EventKey, EventState>& states, BillPaymentReadings& readings);
    // The coverage rule's marks inside the caller's custody transaction; the readings hold the
    // coverage of every bill document among the candidates.
    static std::set<EventKey> markBillsPaidByCoverage(const SQLConnection& connection,
                                                      const std::vector<EventCandidate>& candidates,
                                                      PaymentLinePool& lines, const BillPaymentReadings& readings,
                                                      std::vector<CustodyEvent>& events,
                                                      std::vector<std::pair<EventKey, EventState>>& marked);
    // The bill documents among the candidates that the coverage rule looks at.
    static std::set<std::int64_t> coverageDocuments(const std::vector<EventCandidate>& candidates,
                                                    const BillPaymentReadings& readings);
    std::set<std::int64_t> idSet(const std::string& sql);
    std::set<std::int64_t> ownLineDocuments();

    StoreCore& core_;
    CoverageStore& coverage_;
    DueEventStore& dueEvents_;
};

} // namespace qor
