/*
 * Answers the register page's two hooks: one opens a row's sheet, the other puts a picker over the
 * row's table cell. The pickers' callbacks lead to choose, removeRule and createCategory, and a
 * covered line's label leads to release. The loader swaps its rows on every refresh, so a
 * transaction kept by a callback may be older than the loaded one; freshest looks it up again by
 * id before it is shown or categorised. Store work runs through the loader or the task layer and
 * comes back to the page, and the loader's rowsChanged drives follow, which keeps the open sheet
 * in step.
 */
#include "accounting/register/TransactionsDetail.h"

#include "appcore/AppTasks.h"
#include "accounting/ledgerkit/LedgerAlert.h"
#include "accounting/register/LedgerCategoryPicker.h"
#include "accounting/register/LedgerCoveredLabel.h"
#include "accounting/register/LedgerTransactionSheet.h"
#include "accounting/register/TransactionsPage.h"
#include "accounting/register/TransactionsTable.h"

#include <store/ImportStore.h>
#include <store/money/CategoryStore.h>
#include <store/money/CoverageStore.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QWidget>
#include <algorithm>

namespace qor {
namespace {

// Deletes the table's picker once its list has closed, whichever way it closed.
class ClosesWithPopover : public QObject {
public:
    // The filter is a child of the picker it points to, so it is deleted with it and the bare
    // pointer does not outlive the picker.
    ClosesWithPopover(LedgerCategoryPicker* picker) : QObject(picker), picker(picker) {}
    bool eventFilter(QObject*, QEvent* event) override {
        // Deletion waits for the event loop because the hide event is still being delivered.
        // Returning false lets the list handle the event as usual.
        if (event->type() == QEvent::Hide) picker->deleteLater();
        return false;
    }

private:
    LedgerCategoryPicker* picker;
};

} // namespace

TransactionsDetail* TransactionsDetail::attach(TransactionsPage* page, Open open) {
    // The page is the QObject parent and deletes the detail, which is why the hooks can hold a
    // bare pointer to it.
    auto* detail = new TransactionsDetail(page, std::move(open));
    page->setHooks({[detail](const LedgerTransaction& txn) { detail->present(txn); },
                    [detail](const LedgerTransaction& txn) { detail->pick(txn); }});
    return detail;
}

TransactionsDetail::TransactionsDetail(TransactionsPage* p, Open o) : QObject(p), page(p), open(std::move(o)) {
    connect(page->loader(), &TransactionsLoader::rowsChanged, this, &TransactionsDetail::follow);
}

// The cast relies on present being the one place that sets shown. Once the dialog is deleted the
// QPointer reads null, and so does the result.
LedgerTransactionSheet* TransactionsDetail::sheet() const { return static_cast<LedgerTransactionSheet*>(shown.data()); }

LedgerCategoryPicker* TransactionsDetail::picker() const { return static_cast<LedgerCategoryPicker*>(popover.data()); }

LedgerTransaction TransactionsDetail::freshest(const LedgerTransaction& txn) const {
    // The reference is into the loader's current snapshot, which a refresh may let go, so the row
    // is handed back by value.
    const auto& rows = page->loader()->rows();
    const std::optional<std::size_t> found = rows.find(txn.id);
    return found ? rows.transaction(*found) : txn;
}

LedgerTransactionSheet* TransactionsDetail::present(const LedgerTransaction& txn) {
    if (shown) shown->close();
    const LedgerTransaction row = freshest(txn);
    // Opening a document closes the sheet first, so the document's page is not behind it.
    shown = LedgerTransactionSheet::present(
        row, categorySlot(row, nullptr),
        [this](std::int64_t id) {
            if (shown) shown->close();
            if (open) open(id);
        },
        page);
    return sheet();
}

QWidget* TransactionsDetail::categorySlot(const LedgerTransaction& txn, QWidget* parent) {
    auto* holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("transactions.categorySlot"));
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    // Both members must be set before fillSlot, which reads them. One slot is tracked at a time: a
    // later call makes its holder the one that follow refills.
    slot = holder;
    slotRow = txn;
    fillSlot();
    return holder;
}

// The slot is made again from the row as it now stands; the old view may still be in its own click.
void TransactionsDetail::fillSlot() {
    if (!slot) return;
    QLayout* row = slot->layout();
    // takeAt gives up the layout item but does not delete its widget, so the two are freed apart.
    // Hiding comes first, or the old view would stay visible beside the new one until the event
    // loop deletes it.
    while (QLayoutItem* item = row->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    // The row is stored back, not just read, because follow compares against it to tell whether
    // the slot is out of date.
    slotRow = freshest(slotRow);
    const LedgerTransaction& txn = slotRow;
    if (txn.covered) {
        row->addWidget(new LedgerCoveredLabel(
            *txn.covered, [this, line = *txn.covered] { release(line); }, slot));
        return;
    }
    // The callbacks copy txn although it is a reference here: it names slotRow, which the next
    // fill overwrites while the old picker may still be running its click.
    row->addWidget(new LedgerCategoryPicker(
        txn, page->loader()->categories(), [this, txn](std::optional<std::int64_t> id) { choose(txn, id); },
        [this, txn] { removeRule(txn); }, [this, txn](const QString& name) { createCategory(name, txn); }, slot));
}

// The open sheet and its slot follow the row through refreshes and loads.
void TransactionsDetail::follow() {
    if (!shown) return;
    const LedgerTransaction fresh = freshest(sheet()->transaction());
    // The sheet gets the row even when the slot is left alone below.
    sheet()->setTransaction(fresh);
    // A refresh that left the row as it was keeps its picker, an open list included.
    if (fresh == slotRow) return;
    fillSlot();
}

LedgerCategoryPicker* TransactionsDetail::pick(const LedgerTransaction& given) {
    // One picker at a time: the earlier one is on its way out before popover is pointed at the new
    // one.
    if (popover) popover->deleteLater();
    const LedgerTransaction txn = freshest(given);
    TransactionsTable* table = page->table();
    const QRect cell = table->categoryCell(QString::fromStdString(txn.id));
    auto* made = new LedgerCategoryPicker(
        txn, page->loader()->categories(), [this, txn](std::optional<std::int64_t> id) { choose(txn, id); },
        [this, txn] { removeRule(txn); }, [this, txn](const QString& name) { createCategory(name, txn); },
        table->viewport());
    made->setObjectName(QStringLiteral("transactions.categoryPicker"));
    // The picker's face stands over the cell it opens from, and goes with its list.
    if (cell.isValid()) {
        // Inset by 12 on each side and centred on the cell's height. A cell with left 100, width
        // 200 and centre y 100 gives a picker 30 high the place x 112, y 85, width 176. Without a
        // valid cell the picker keeps its default place but still opens.
        const int height = made->sizeHint().height();
        made->setGeometry(cell.left() + 12, cell.center().y() - height / 2, cell.width() - 24, height);
    }
    // Installed before the list opens, so that even its first close removes the picker.
    made->popover()->installEventFilter(new ClosesWithPopover(made));
    made->show();
    made->openPopover();
    popover = made;
    return made;
}

void TransactionsDetail::choose(const LedgerTransaction& given, std::optional<std::int64_t> category) {
    const LedgerTransaction txn = freshest(given);
    // This row lives on the stack, so the pointer given to categorize is good for the length of
    // the call.
    TransactionRow row;
    row.txn = txn;
    page->categorize({&row}, category, QStringLiteral("Categorize"));
    // Taking a category away, or a row without a merchant, leaves nothing to make a rule from.
    // These early returns start no check, so ruleChecked is not emitted for them.
    if (!category || txn.merchant.empty()) return;
    const auto& categories = page->loader()->categories();
    // The chosen category is copied into the callback below, since the loader's list may change
    // before the rules arrive.
    const auto chosen = std::find_if(categories.begin(), categories.end(),
                                     [&](const TransactionCategory& c) { return c.id == *category; });
    if (chosen == categories.end()) return;
    // Behind the category's own write on the library's worker; the newest pick's offer wins.
    AppTasks::shared().library(
        &work, [](ImportStore& store) { return store.categories().merchantRules(); },
        [this, merchant = txn.merchant, offered = *chosen](const Outcome<MerchantRules>& rules) {
            // Rules that cannot be read only skip the check.
            if (!rules.ok() || ruleCategory(merchant, rules.value()) != offered.id)
                page->setPendingRule(LedgerPendingRule{merchant, offered});
            emit ruleChecked();
        });
}

void TransactionsDetail::removeRule(const LedgerTransaction& txn) {
    // The matching rule's own key is looked up and cleared, since it is the rule's merchant and
    // not the row's that names it. With no matching rule nothing is written, but the refresh still
    // re-categorises the rows.
    page->loader()->refresh([merchant = txn.merchant](ImportStore& store) {
        const MerchantRules rules = store.categories().merchantRules();
        if (const auto key = matchingRuleMerchant(merchant, rules))
            store.categories().setMerchantRule(*key, std::nullopt);
    });
}

void TransactionsDetail::createCategory(const QString& name, const LedgerTransaction& txn) {
    // Each creation has an owner of its own, where choose shares one, so that a second creation
    // does not take the place of the first.
    auto* write = new QObject(this);
    AppTasks::shared().library(
        write, [name = name.toStdString()](ImportStore& store) { return store.categories().addCategory(name); },
        [this, write, txn](const Outcome<TransactionCategory>& outcome) {
            write->deleteLater();
            if (!outcome.ok()) return presentLedgerAlert(page, TransactionsLoader::failureMessage(outcome.error()));
            // The list must hold the new category before the row is given its id.
            page->loader()->appendCategory(outcome.value());
            // No rule is offered for a category that nothing else has yet.
            TransactionRow row;
            // Looked up again here because the rows may have been replaced while the store was
            // writing.
            row.txn = freshest(txn);
            page->categorize({&row}, outcome.value().id, QStringLiteral("Categorize"));
        });
}

// The line is named in the store by its document and its ord there. A failure shows an alert and
// stops; the reload and the released signal follow success alone.
void TransactionsDetail::release(const CoveredLine& line) {
    auto* write = new QObject(this);
    AppTasks::shared().library(
        write,
        [document = line.document, ord = line.ord](ImportStore& store) { store.coverage().releaseLine(document, ord); },
        [this, write](const Outcome<Done>& outcome) {
            write->deleteLater();
            if (!outcome.ok()) return presentLedgerAlert(page, TransactionsLoader::failureMessage(outcome.error()));
            page->reloadWritten();
            emit released();
        });
}

} // namespace qor

#include "moc_TransactionsDetail.cpp"
