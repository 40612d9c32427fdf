/*
 * Writes one dismissal flag through the category store on the library's task layer, then runs the
 * caller's callback or shows the error's message in an alert.
 */
#include "accounting/ledgerkit/StoredDismissal.h"

#include "appcore/AppTasks.h"
#include "accounting/ledgerkit/LedgerAlert.h"
#include "appcore/UserMessage.h"

#include <store/ImportStore.h>
#include <store/money/CategoryStore.h>

#include <QPointer>

namespace qor {

void storeDismissal(QWidget* owner, const std::string& key, bool dismissed, std::function<void()> stored) {
    QPointer<QWidget> guard(owner);
    // A child of owner, so it goes with the widget if that is destroyed first.
    auto* request = new QObject(owner);
    AppTasks::shared().library(
        request, [key, dismissed](ImportStore& s) { s.categories().setAnomalyDismissed(key, dismissed); },
        [guard, request, stored = std::move(stored)](const Outcome<Done>& outcome) {
            request->deleteLater();
            if (!outcome.ok()) return presentLedgerAlert(guard, userMessage(outcome.error()));
            stored();
        });
}

} // namespace qor
