/*
 * Asks the journal store for entries that don't match the history log and turns the answer into at
 * most one Banner. The constructor and each reported ledger change call check(), whose answer
 * updates failing and listed, then goes through display() before checked() is emitted. A change of
 * the simple-mode setting calls display() alone, since it affects the advice and the link but not
 * the findings.
 */
#include "accounting/ledgerreports/LedgerProblemsBanner.h"

#include "appcore/LibraryChanges.h"
#include "appcore/AppSettings.h"
#include "appcore/AppTasks.h"
#include "appearance/RetireWidget.h"
#include "controls/Banner.h"
#include "accounting/ledgerkit/LedgerTabLink.h"
#include "appearance/QorButtonStyle.h"

#include <store/ImportStore.h>
#include <store/books/JournalStore.h>

#include <QVBoxLayout>

namespace qor {
namespace {

// With ten problems all are named and no ellipsis follows; with twelve, the first ten are named
// and the ellipsis stands for the other two.
constexpr std::size_t namedAtMost = 10;

} // namespace

LedgerProblemsBanner::LedgerProblemsBanner(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ledgerProblems"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    setVisible(false);
    LibraryChanges::onChange(this, ledgerChanges, [this] { check(); });
    connect(&AppSettings::shared(), &AppSettings::changed, this, [this](const QString& key) {
        if (key == SettingKeys::accountingSimple) display();
    });
    check();
}

// Problems 12 and 40 begin the text as "Entries #12, #40 don't match". An empty list would leave
// the sentence without numbers, so display() asks for it only when listed has entries.
QString LedgerProblemsBanner::detailText(const std::vector<std::int64_t>& problems, bool simple) {
    QStringList named;
    for (std::size_t i = 0; i < std::min(problems.size(), namedAtMost); ++i)
        named << QStringLiteral("#") + QString::number(problems[i]);
    return QStringLiteral("Entries ") + named.join(QStringLiteral(", ")) +
           (problems.size() > namedAtMost ? QStringLiteral("\u2026") : QString()) +
           QStringLiteral(" don't match what the history log recorded when they posted, so reports that include "
                          "them may be wrong. ") +
           (simple ? QStringLiteral("Switch on Advanced to check them against their documents on Journal Entries.")
                   : QStringLiteral("Check them against their documents on Journal Entries, and reverse any that are "
                                    "wrong."));
}

// A newer check takes the ticket, so the answer of one a library change replaced is dropped.
void LedgerProblemsBanner::check() {
    AppTasks::shared().library(
        this, [](ImportStore& store) { return store.journal().ledgerHistoryMismatches(); },
        [this](const Outcome<std::vector<std::int64_t>>& outcome) {
            failing = !outcome.ok();
            // A failed check leaves the ids of the last successful one in listed, so problems()
            // can be non-empty while failed() is true; display() tests failing first.
            if (outcome.ok()) listed = outcome.value();
            display();
            emit checked();
        });
}

void LedgerProblemsBanner::display() {
    // The member is cleared before the old banner is retired, so banner() can't hand out one that
    // is on its way out.
    retireWidget(std::exchange(shown, nullptr));
    const QString icon = QStringLiteral("exclamationmark.triangle");
    if (failing) {
        shown = new Banner(Banner::Style::warning, icon,
                           QStringLiteral("Couldn't check the journal against the history log"),
                           QStringLiteral("Reports may include entries changed after they were posted."), {}, this);
    } else if (!listed.empty()) {
        const bool simple = accountingSimple();
        QList<QWidget*> actions;
        // In simple mode the text asks for Advanced first, so the link to the journal is left out.
        if (!simple) {
            auto* link = new LedgerTabLink(AccountingTab::journalEntries, std::nullopt);
            link->setObjectName(QStringLiteral("ledgerProblems.journal"));
            link->setText(QStringLiteral("Journal Entries"));
            styleButton(link, ButtonVariant::outline, true);
            actions << link;
        }
        shown = new Banner(Banner::Style::warning, icon,
                           QStringLiteral("Some journal entries have changed since they were recorded"),
                           detailText(listed, simple), actions, this);
    }
    if (shown) layout()->addWidget(shown);
    setVisible(shown != nullptr);
}

} // namespace qor

#include "moc_LedgerProblemsBanner.cpp"
