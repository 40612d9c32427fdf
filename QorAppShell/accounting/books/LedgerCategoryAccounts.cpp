/*
 * Shows a row per transaction category with a select for the account it posts to, and writes a new
 * choice to the store at once. fill lays out the rows from the held chart and then builds the
 * selects over several turns. A selection goes through change to store; on success the owner's
 * reload runs, a note describes the move and an undo step is registered. Undo and redo call store
 * directly, so they reload in the same way but add no steps of their own.
 */
#include "accounting/books/LedgerCategoryAccounts.h"

#include "accounting/ledgerkit/BuiltInTurns.h"

#include "appearance/Announce.h"
#include "appearance/AppStyle.h"
#include "appcore/AppTasks.h"
#include "accounting/ledgerkit/LedgerAlert.h"
#include "accounting/ledgerkit/LedgerTable.h"
#include "accounting/ledgerkit/LedgerTitle.h"
#include "accounting/ledgerkit/PayablesParts.h"
#include "accounting/ledgerkit/PopupSelect.h"
#include "theme/Theme.h"
#include "controls/ToneLabel.h"
#include "appcore/Undo.h"
#include "appcore/UserMessage.h"

#include <store/ImportStore.h>
#include <store/books/ChartOfAccountsStore.h>

#include <QLabel>
#include <QPointer>
#include <QStandardItemModel>
#include <QUndoStack>
#include <QVBoxLayout>

namespace qor {
namespace {

// The order is fixed by fill, which puts the name in column 0 and the select in column 1 of a
// two-column model.
const std::vector<LedgerColumn> categoryColumns = {
    {QStringLiteral("Category"), 280, std::nullopt, false, false},
    {QStringLiteral("Account"), std::nullopt, std::nullopt, false, false},
};

// A category with no entry in the mapping gives nullopt, which the rest of the code shows as "Not
// posted".
std::optional<std::int64_t> mapped(const LedgerChart& chart, std::int64_t categoryID) {
    const auto found = chart.mapping.find(categoryID);
    if (found == chart.mapping.end()) return std::nullopt;
    return found->second;
}

} // namespace

// Gives text such as "5100 Office Supplies". An id that matches no account in the list reads "Not
// posted", just like no id.
QString LedgerCategoryAccounts::label(const std::vector<LedgerAccount>& accounts, std::optional<std::int64_t> id) {
    if (id)
        for (const LedgerAccount& account : accounts)
            if (account.id == *id) return QString::fromStdString(account.code + " " + account.name);
    return QStringLiteral("Not posted");
}

// An inactive account is left out unless this category already posts to it. If account 7 is
// inactive and mapped to this category, it stays in this select so the current choice can be
// shown, while categories mapped elsewhere do not offer it.
std::vector<LedgerAccount> LedgerCategoryAccounts::offered(const LedgerChart& chart, std::int64_t categoryID) {
    const std::optional<std::int64_t> current = mapped(chart, categoryID);
    std::vector<LedgerAccount> shown;
    for (const LedgerAccount& account : chart.accounts)
        if (account.active || account.id == current) shown.push_back(account);
    return shown;
}

// "12" gives account 12. Text that is not a decimal number gives nullopt, which is how the
// QString() value of the "Not posted" option clears a mapping.
std::optional<std::int64_t> LedgerCategoryAccounts::chosenAccount(const QString& value) {
    bool ok = false;
    const qint64 id = value.toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return id;
}

LedgerCategoryAccounts::LedgerCategoryAccounts(LedgerChart c, std::function<void()> r, QWidget* parent)
    : QWidget(parent), chart(std::move(c)), reload(std::move(r)), building(new BuiltInTurns(this)) {
    setObjectName(QStringLiteral("chart.categories"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 16, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(new LedgerTitle(
        QStringLiteral("Category Accounts"),
        QStringLiteral("The account a category\u2019s transactions post to in your books"), std::nullopt, this));
    auto* explain = new ToneLabel(
        QStringLiteral("Changing an account moves what the next Post to Books posts for that "
                       "category. Entries already posted stay where they are."),
        appCaptionFont(), [] { return Theme::mutedForeground(); }, this);
    explain->setWordWrap(true);
    layout->addWidget(explain);
    noteLabel = new QLabel(this);
    noteLabel->setObjectName(QStringLiteral("chart.categoryNote"));
    noteLabel->setFont(appBodyFont());
    noteLabel->setWordWrap(true);
    noteLabel->hide();
    layout->addWidget(noteLabel);
    grid = new LedgerTable(categoryColumns, false, this);
    // The result is dereferenced unchecked, so minimumWidth must return a value for these columns.
    grid->setMinimumWidth(*LedgerTable::minimumWidth(categoryColumns));
    // A category's name and its select keep to one row each, so no row is measured at a resize.
    grid->setOneLineRows(true);
    rows = new QStandardItemModel(0, 2, this);
    grid->setModel(rows);
    layout->addWidget(grid);
    // Comes last because fill uses the grid and the model made above.
    fill({});
}

void LedgerCategoryAccounts::setChart(LedgerChart c, std::function<void()> done) {
    // Replaced before fill, whose later turns read the categories from this member.
    chart = std::move(c);
    fill(std::move(done));
}

QString LedgerCategoryAccounts::note() const { return noteLabel->isHidden() ? QString() : noteLabel->text(); }

// Looks the select up by the object name given in fill, so it returns null for a category whose
// select has not been built yet.
PopupSelect* LedgerCategoryAccounts::select(std::int64_t categoryID) const {
    return findChild<PopupSelect*>(QStringLiteral("chart.categoryAccount.") + QString::number(categoryID));
}

void LedgerCategoryAccounts::fill(std::function<void()> done) {
    // Stops building for the previous rows first, as those row numbers would no longer match the
    // chart.
    building->stop();
    rows->setRowCount(0);
    // Row r must stay equal to index r in chart.categories; the turns below look up the category
    // by row alone.
    for (const TransactionCategory& category : chart.categories) {
        auto* name = new QStandardItem(QString::fromStdString(category.name));
        name->setData(QVariant::fromValue<qint64>(category.id), LedgerTable::idRole);
        rows->appendRow({name, new QStandardItem});
    }
    grid->updateGeometry();
    // Each select holds the whole chart: a few are made a turn.
    building->start(
        rows->rowCount(), 6,
        [this](int r) {
            const TransactionCategory& category = chart.categories[static_cast<std::size_t>(r)];
            std::vector<PopupOption> options{{QString(), QStringLiteral("Not posted")}};
            for (const LedgerAccount& account : offered(chart, category.id))
                options.push_back(
                    {QString::number(account.id), QString::fromStdString(account.code + " \u00B7 " + account.name)});
            const std::optional<std::int64_t> current = mapped(chart, category.id);
            auto* select =
                new PopupSelect(QStringLiteral("Account for ") + QString::fromStdString(category.name), std::nullopt,
                                options, current ? QString::number(*current) : QString(), 320, 40);
            select->setObjectName(QStringLiteral("chart.categoryAccount.") + QString::number(category.id));
            connect(select, &PopupSelect::selected, this,
                    [this, category](const QString& value) { change(category, chosenAccount(value)); });
            grid->setIndexWidget(rows->index(r, 1), select);
        },
        std::move(done));
}

void LedgerCategoryAccounts::setNote(const std::optional<QString>& text) {
    noteLabel->setText(text.value_or(QString()));
    noteLabel->setVisible(text.has_value());
}

// On failure an alert is shown and neither reload nor done runs. On success the order is reload,
// done, then the stored signal. done is called without a check, so it must hold a function.
void LedgerCategoryAccounts::store(std::int64_t categoryID, std::optional<std::int64_t> account,
                                   std::function<void()> done) {
    QPointer<LedgerCategoryAccounts> self(this);
    // A separate child object acts as the task's context for this one request, and is deleted once
    // the answer arrives.
    auto* request = new QObject(this);
    AppTasks::shared().library(
        request, [categoryID, account](ImportStore& s) { s.chart().setCategoryAccount(categoryID, account); },
        [self, request, done = std::move(done)](const Outcome<Done>& outcome) {
            request->deleteLater();
            if (!outcome.ok()) return presentLedgerAlert(self, userMessage(outcome.error()));
            self->reload();
            done();
            emit self->stored();
        });
}

void LedgerCategoryAccounts::change(const TransactionCategory& category, std::optional<std::int64_t> account) {
    // The old mapping and account list are copied before the store call, because reload may
    // replace the chart before the note is written. The note and the undo step both need the
    // values from before the change.
    const std::optional<std::int64_t> previous = mapped(chart, category.id);
    const std::vector<LedgerAccount> accounts = chart.accounts;
    const QString name = QString::fromStdString(category.name);
    QPointer<QUndoStack> undo = undoManager(this);
    store(category.id, account, [this, category, account, previous, accounts, name, undo] {
        // Reads, for example, "Travel now posts to 5200 Fares (was Not posted)."
        const QString text = name + QStringLiteral(" now posts to ") + label(accounts, account) +
                             QStringLiteral(" (was ") + label(accounts, previous) + QStringLiteral(").");
        setNote(text);
        announce(this, text);
        // Without an undo stack the change still stands and is announced; it just cannot be
        // undone.
        if (!undo) return;
        QPointer<LedgerCategoryAccounts> self(this);
        // Registered only after the store has succeeded, so a failed change leaves no step behind.
        // The first function restores the previous account and the second applies the new one
        // again.
        UndoStep::registerStep(
            QStringLiteral("Change Account for ") + name,
            [self, category, previous, accounts, name] {
                // The stack may outlive this widget, in which case the step does nothing.
                if (!self) return;
                self->store(category.id, previous, [self, previous, accounts, name] {
                    self->setNote(name + QStringLiteral(" is back to ") + label(accounts, previous) +
                                  QStringLiteral("."));
                });
            },
            [self, category, account] {
                if (!self) return;
                // Redo clears the note, so the text about being back to the old account does not
                // linger.
                self->store(category.id, account, [self] { self->setNote(std::nullopt); });
            },
            undo);
    });
}

} // namespace qor

#include "moc_LedgerCategoryAccounts.cpp"
