/*
 * Lists purchases that may be assets, each with buttons to add it, set it aside or open its
 * document. reload() fetches the candidates in the background and display() rebuilds the rows,
 * hiding the whole list when there are none. Setting one aside stores that, loads again and adds
 * an undo step. The list's own hiding must not clear the undo stack, so display() and hideEvent()
 * depend on each other.
 */
#include "accounting/findings/PossibleAssetsList.h"

#include "appearance/Announce.h"
#include "appcore/LibraryChanges.h"
#include "appcore/AppTasks.h"
#include "accounting/ledgerkit/LedgerEntryRow.h"
#include "accounting/ledgerkit/LedgerTable.h"
#include "appcore/LedgerText.h"
#include "accounting/ledgerkit/LedgerTitle.h"
#include "accounting/ledgerkit/PayablesParts.h"
#include "appearance/QorButtonStyle.h"
#include "theme/Theme.h"
#include "accounting/ledgerkit/StoredDismissal.h"
#include "appcore/Undo.h"

#include <base/HomeCurrency.h>
#include <store/ImportStore.h>

#include <QHBoxLayout>
#include <QHideEvent>
#include <QPushButton>
#include <QStandardItemModel>
#include <QUndoStack>
#include <QVBoxLayout>

namespace qor {
namespace {

// addRow() fills the cells in this order and puts the buttons in column 3, so the two must change
// together.
const std::vector<LedgerColumn> candidateColumns = {
    {QStringLiteral("Possible Asset"), std::nullopt, std::nullopt, false, false},
    {QStringLiteral("Date"), 120, std::nullopt, false, false},
    {QStringLiteral("Amount"), 120, std::nullopt, true, false},
    {QStringLiteral("Actions"), 272, std::nullopt, false, false},
};

// The titles repeat in each row, so the accessible name adds the candidate's name to tell the
// buttons apart.
QPushButton* actionButton(const QString& title, ButtonVariant variant, const QString& name, QWidget* parent) {
    auto* button = makeButton(title, variant, true, parent);
    button->setAccessibleName(title + QStringLiteral(", ") + name);
    return button;
}

} // namespace

QString PossibleAssetsList::helpText() {
    // The figure is in cents, so it stands for 2500.00 before it is scaled for the currency in
    // use.
    return QStringLiteral("Purchases of ") +
           ledgerMoneyText(HomeCurrency::scaledThreshold(250000, HomeCurrency::cachedCode()), true) +
           QStringLiteral(" or more and vehicle titles, which may be things you'll use for years");
}

PossibleAssetsList::PossibleAssetsList(Add a, Open o, QWidget* parent)
    : QWidget(parent), add(std::move(a)), open(std::move(o)) {
    setObjectName(QStringLiteral("possibleAssets"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new LedgerTitle(QStringLiteral("Possible Assets"), helpText(), std::nullopt, this));
    grid = new LedgerTable(candidateColumns, false, this);
    grid->setObjectName(QStringLiteral("possibleAssets.table"));
    // The dereference relies on these columns yielding a minimum width.
    grid->setMinimumWidth(*LedgerTable::minimumWidth(candidateColumns));
    rows = new QStandardItemModel(0, static_cast<int>(candidateColumns.size()), this);
    grid->setModel(rows);
    column->addWidget(grid);
    hide();
    LibraryChanges::onChange(this, ledgerChanges, [this] { reload(); });
    // The load can't wait for showEvent(): the list starts hidden and shows itself only once
    // display() has candidates.
    reload();
}

PossibleAssetsList::~PossibleAssetsList() {
    if (running) running->request_stop();
    forgetUndo();
}

void PossibleAssetsList::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    undoStack = undoManager(this);
}

void PossibleAssetsList::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // When the last candidate is set aside, display() hides the list with shown already empty. The
    // steps are kept then, so that the user can still undo. Hiding a list that has candidates
    // means the page was left, and clears them.
    if (!event->spontaneous() && !shown.empty()) forgetUndo();
}

void PossibleAssetsList::forgetUndo() {
    if (undoStack) undoStack->clear();
}

// A failed read shows no candidates rather than old ones that may be wrong; a stopped one never
// answers, as only a newer request or the list's going stops it.
void PossibleAssetsList::reload() {
    if (running) running->request_stop();
    // A stopped source stays stopped, so each load needs a new one.
    running = std::make_shared<std::stop_source>();
    AppTasks::shared().library(
        this,
        [stop = running->get_token(), currency = HomeCurrency::cachedCode()](ImportStore& store) {
            return loadPossibleAssets(store, currency, stop);
        },
        [this](const Outcome<std::vector<LedgerPossibleAsset>>& outcome) {
            display(outcome.ok() ? outcome.value() : std::vector<LedgerPossibleAsset>{});
            emit loadFinished();
        });
}

void PossibleAssetsList::display(std::vector<LedgerPossibleAsset> candidates) {
    // This must come before setVisible(), which can call hideEvent() at once, and that reads
    // shown.
    shown = std::move(candidates);
    rows->setRowCount(0);
    for (const LedgerPossibleAsset& candidate : shown) addRow(candidate);
    setVisible(!shown.empty());
    grid->updateGeometry();
}

void PossibleAssetsList::addRow(const LedgerPossibleAsset& candidate) {
    const QString name = QString::fromStdString(candidate.name);
    QList<QStandardItem*> items;
    // A candidate without an amount shows a dash, so an unknown price isn't taken for zero.
    for (const QString& text :
         {name, LedgerEntryRow::dayText(candidate.date),
          candidate.cents ? ledgerMoneyText(*candidate.cents, false) : QStringLiteral("-"), QString()})
        items << new QStandardItem(text);
    items[0]->setData(QString::fromStdString(candidate.id), LedgerTable::idRole);
    items[0]->setToolTip(name);
    // Appended before the buttons are placed, because setIndexWidget() needs the index of an
    // existing row.
    rows->appendRow(items);

    auto* actions = new QWidget(grid->viewport());
    auto* line = new QHBoxLayout(actions);
    line->setContentsMargins(16, 0, 4, 0);
    line->setSpacing(8);
    auto* adding = actionButton(QStringLiteral("Add as Asset"), ButtonVariant::primary, name, actions);
    adding->setObjectName(QStringLiteral("possibleAssets.add"));
    // The candidate is captured by copy, as the next display() replaces the vector it comes from.
    connect(adding, &QPushButton::clicked, this, [this, candidate] {
        if (add) add(candidate);
    });
    line->addWidget(adding);
    auto* aside = actionButton(QStringLiteral("Not an Asset"), ButtonVariant::outline, name, actions);
    aside->setObjectName(QStringLiteral("possibleAssets.dismiss"));
    connect(aside, &QPushButton::clicked, this, [this, candidate] { setDismissed(candidate, true, true); });
    line->addWidget(aside);
    // This button comes last, so a row without a document needs no filler to keep the other two in
    // line.
    if (candidate.documentID)
        line->addWidget(new PayablesRowAction(
            {QStringLiteral("doc.text"), [] { return Theme::accent(); }, QStringLiteral("Open Document"), std::nullopt,
             name, std::nullopt},
            [this, id = *candidate.documentID] {
                if (open) open(id);
            },
            actions));
    line->addStretch(1);
    grid->setIndexWidget(rows->index(rows->rowCount() - 1, 3), actions);
}

void PossibleAssetsList::setDismissed(const LedgerPossibleAsset& candidate, bool dismissed, bool registersUndo) {
    QPointer<PossibleAssetsList> self(this);
    // The dismissal is stored under dismissalKey(), whereas the table rows are keyed by id.
    storeDismissal(this, candidate.dismissalKey(), dismissed, [self, candidate, dismissed, registersUndo] {
        self->reload();
        emit self->dismissalStored();
        // Only the user's own click goes on from here. Undo and redo pass false, or each replay
        // would add another step.
        if (!registersUndo) return;
        announce(self, QString::fromStdString(candidate.name) + QStringLiteral(" is not an asset"));
        UndoStep::registerStep(
            QStringLiteral("Not an Asset"),
            [self, candidate, dismissed] {
                // Undoing the dismissal of the only candidate works while the list is hidden: the
                // reload finds it again and display() shows the list. The check covers a step that
                // outlives the list.
                if (self) self->setDismissed(candidate, !dismissed, false);
            },
            [self, candidate, dismissed] {
                if (self) self->setDismissed(candidate, dismissed, false);
            },
            self->undoStack ? self->undoStack.data() : undoManager(self));
    });
}

} // namespace qor

#include "moc_PossibleAssetsList.cpp"
