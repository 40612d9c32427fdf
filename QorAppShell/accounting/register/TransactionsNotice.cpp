/*
 * Turns a notice value into a list of captions, and those captions into the buttons of an info
 * banner. The captions serve as keys as well as texts: a button's style, callback, tooltip and
 * object name are picked by comparing them, so a caption reworded in one method must be reworded
 * in the other. The callbacks come from the caller, while the reports button is a link that
 * carries its own destination.
 */
#include "accounting/register/TransactionsNotice.h"

#include "controls/Banner.h"
#include "accounting/ledgerkit/LedgerTabLink.h"
#include "appearance/QorButtonStyle.h"

#include <QPushButton>

namespace qor {

// With next == undo this gives "Undo", "Dismiss"; with next == review and nothing left to review
// it gives "Dismiss" alone.
QStringList TransactionsNotice::captions(bool someNeedReview) const {
    QStringList shown;
    if (next == Next::review && someNeedReview) shown << QStringLiteral("Review");
    if (next == Next::reports) shown << QStringLiteral("See Reports");
    if (next == Next::undo) shown << QStringLiteral("Undo");
    shown << (next == Next::reading ? QStringLiteral("Cancel") : QStringLiteral("Dismiss"));
    return shown;
}

Banner* TransactionsNotice::banner(bool someNeedReview, const Actions& actions, QWidget* parent) const {
    QList<QWidget*> buttons;
    for (const QString& caption : captions(someNeedReview)) {
        QPushButton* button = nullptr;
        if (caption == QStringLiteral("See Reports")) {
            button = new LedgerTabLink(AccountingTab::reports, std::nullopt, parent);
            button->setText(caption);
            styleButton(button, ButtonVariant::outline, true);
        } else {
            const bool dismiss = caption == QStringLiteral("Dismiss") || caption == QStringLiteral("Cancel");
            button = makeButton(caption, dismiss ? ButtonVariant::ghost : ButtonVariant::outline, true, parent);
            const std::function<void()>& run = dismiss                               ? actions.dismiss
                                               : caption == QStringLiteral("Review") ? actions.review
                                                                                     : actions.undo;
            // run is copied into the connection, as the caller's actions may be gone by the time
            // of the click. An empty function makes the click do nothing.
            QObject::connect(button, &QPushButton::clicked, button, [run] {
                if (run) run();
            });
        }
        if (caption == QStringLiteral("Review"))
            button->setToolTip(QStringLiteral("Show the transactions that still need a category"));
        if (caption == QStringLiteral("Undo"))
            button->setToolTip(QStringLiteral("Put back each row's category from before (Edit \u25B8 Undo)"));
        // "See Reports" becomes transactions.notice.seereports.
        button->setObjectName(QStringLiteral("transactions.notice.") + caption.toLower().remove(u' '));
        buttons << button;
    }
    auto* shown = new Banner(Banner::Style::info,
                             next == Next::reading ? QStringLiteral("hourglass") : QStringLiteral("checkmark.circle"),
                             text, std::nullopt, buttons, parent);
    shown->setObjectName(QStringLiteral("transactions.notice"));
    return shown;
}

} // namespace qor
