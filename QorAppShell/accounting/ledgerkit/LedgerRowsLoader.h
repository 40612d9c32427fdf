#pragma once

#include "appcore/AppTasks.h"

#include <ledger/LedgerTransaction.h>

#include <QObject>
#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

namespace qor {

// Loads the ledger's rows for one page on the library's worker. A newer load stops the one still
// running, and only the newest answer is handed over, on the GUI thread; a page that goes away
// stops its load and receives nothing.
class LedgerRowsLoader : public QObject {
    Q_OBJECT
public:
    using Rows = std::vector<LedgerTransaction>;
    using Deliver = std::function<void(const Outcome<Rows>&)>;
    LedgerRowsLoader(bool includeCovered, Deliver deliver, QObject* parent = nullptr);
    ~LedgerRowsLoader() override;
    void load();

private:
    bool covered;
    Deliver deliver;
    std::shared_ptr<std::stop_source> running;
};

} // namespace qor
