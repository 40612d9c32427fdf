/*
 * Loads a report's inputs from the store, then builds its grid by the chosen row kind: categories
 * and payees are computed from the register's rows, accounts from the journal entries and the
 * chart.
 */
#include "ledgerreports/LedgerReportSource.h"

#include "store/ImportStore.h"
#include "store/cards/EntityNameStore.h"
#include "store/books/ChartOfAccountsStore.h"
#include "store/books/JournalStore.h"
#include "store/books/BookRecordStore.h"

namespace qor {

LedgerReportSource LedgerReportSource::read(ImportStore& store) {
    std::vector<LedgerTransaction> all = loadLedgerTransactions(store, false);
    std::vector<JournalEntry> entries = store.journal().journalEntries();
    std::vector<LedgerAccount> accounts = store.chart().accounts();
    std::vector<LedgerClass> classes = store.bookRecords().ledgerClasses();
    return {std::move(entries), std::move(accounts), std::move(all), std::move(classes),
            store.entityNames().entityResolver()};
}

LedgerReportGrid reportGrid(const LedgerReportChoices& spec, const LedgerReportSource& source) {
    switch (spec.rows) {
    case LedgerReportChoices::Rows::categories:
        return LedgerReportGrid::forCategories(spec, source.all, source.classes);
    case LedgerReportChoices::Rows::payees:
        return LedgerReportGrid::forPayees(spec, source.all, source.resolver);
    case LedgerReportChoices::Rows::accounts:
        break;
    }
    // The accounts case breaks out of the switch to reach this return, so a row kind outside the
    // listed ones would also get the account grid instead of running off the end.
    return LedgerReportGrid::forAccounts(spec, source.entries, source.accounts);
}

} // namespace qor
