/*
 * Runs the ledger query on a worker and passes the outcome to the callback given at construction.
 */
#include "accounting/ledgerkit/LedgerRowsLoader.h"

namespace qor {

LedgerRowsLoader::LedgerRowsLoader(bool includeCovered, Deliver d, QObject* parent)
    : QObject(parent), covered(includeCovered), deliver(std::move(d)) {}

LedgerRowsLoader::~LedgerRowsLoader() {
    if (running) running->request_stop();
}

void LedgerRowsLoader::load() {
    if (running) running->request_stop();
    // A stop request cannot be withdrawn, so each load gets a source of its own; the worker holds
    // copies of the token and flag, not the loader.
    running = std::make_shared<std::stop_source>();
    AppTasks::shared().library(
        this,
        [stop = running->get_token(), includeCovered = covered](ImportStore& store) {
            return loadLedgerTransactions(store, includeCovered, stop);
        },
        [this](const Outcome<Rows>& outcome) { deliver(outcome); });
}

} // namespace qor

#include "moc_LedgerRowsLoader.cpp"
