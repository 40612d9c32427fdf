/*
 * Turns one journal entry into table rows, the controls laid over them and a context menu.
 * appendTo comes first and returns the entry's row number, which attachTo needs once the table
 * shows that model. Both read open, so it must not change between the two calls: it decides
 * whether line rows exist and whether their cells are spanned. The columns run number, day, memo,
 * state, debit, credit, actions, and the model leaves number, state and actions empty for the
 * widgets. The document and reverse callbacks also decide whether their controls appear at all.
 */
#include "accounting/ledgerkit/LedgerEntryRow.h"

#include "accounting/ledgerkit/LedgerTable.h"
#include "appcore/LedgerText.h"
#include "helpers/Pasteboard.h"
#include "controls/Pill.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/SymbolLabel.h"
#include "appearance/Symbols.h"
#include "theme/Theme.h"

#include <base/Money.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStandardItemModel>
#include <QToolButton>

namespace qor {
namespace {

// The connection holds its own copy of run, so the button still works after the row value that
// supplied it is gone. Whatever run refers to must outlive the button.
QToolButton* iconButton(const QIcon& icon, const QString& label, std::function<void()> run, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setFixedSize(28, 28);
    button->setIconSize({13, 13});
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(icon);
    button->setToolTip(label);
    button->setAccessibleName(label);
    QObject::connect(button, &QToolButton::clicked, button, [run = std::move(run)] { run(); });
    return button;
}

// Callers add widgets through host->layout(). They cast it to QHBoxLayout for addStretch, which
// QLayout lacks.
QWidget* cell(QWidget* parent, int left = 16) {
    auto* host = new QWidget(parent);
    auto* row = new QHBoxLayout(host);
    row->setContentsMargins(left, 0, 4, 0);
    row->setSpacing(2);
    return host;
}

} // namespace

std::int64_t LedgerEntryRow::total() const {
    // Posting refuses debits past 64 bits, so the limit only shows for a row that was never posted.
    return Money::orElse(INT64_MAX, [&] { return Money::sum(entry.lines, &JournalLine::debit); });
}

// An em dash from payablesDisplayDate is taken to mean that the text did not read as a day, and
// the stored text is then shown instead.
QString LedgerEntryRow::dayText(const std::string& date) {
    const QString text = QString::fromStdString(date);
    const QString shown = payablesDisplayDate(text);
    return shown == QStringLiteral("\u2014") ? text : shown;
}

QString LedgerEntryRow::spokenLabel() const {
    return QStringLiteral("Entry %1, ").arg(entry.id) + dayText(entry.date) + QStringLiteral(", ") +
           QString::fromStdString(entry.memo) + QStringLiteral(", ") + ledgerMoneyText(total(), false);
}

// A null accounts map and an ID the map lacks end in the same fallback, so a row can be drawn
// without a chart of accounts.
std::pair<QString, QString> LedgerEntryRow::account(std::int64_t id) const {
    if (accounts)
        if (const auto found = accounts->find(id); found != accounts->end())
            return {QString::fromStdString(found->second.code), QString::fromStdString(found->second.name)};
    return {QString(), QStringLiteral("Account %1").arg(id)};
}

QString LedgerEntryRow::lineLabel(const JournalLine& line) const {
    const auto [code, name] = account(line.accountID);
    // The side follows from the debit alone, so a line with no debit is read out as a credit, even
    // one of 0.
    const QString side = line.debit > 0 ? QStringLiteral("debit ") + ledgerMoneyText(line.debit, false)
                                        : QStringLiteral("credit ") + ledgerMoneyText(line.credit, false);
    return code + QStringLiteral(" ") + name + QStringLiteral(", ") + side;
}

int LedgerEntryRow::appendTo(QStandardItemModel* model) const {
    // The sum of the debits fills both money columns, which relies on the entry's two sides being
    // equal.
    const QString money = ledgerMoneyText(total(), false);
    QList<QStandardItem*> items;
    for (const QString& text :
         {QString(), dayText(entry.date), QString::fromStdString(entry.memo), QString(), money, money, QString()})
        items << new QStandardItem(text);
    // The ID sits on the first cell of the entry's own row. The line rows below get none, so
    // idRole tells the two kinds of row apart.
    items[0]->setData(QVariant::fromValue<qint64>(entry.id), LedgerTable::idRole);
    items[0]->setData(spokenLabel(), Qt::AccessibleTextRole);
    items[2]->setToolTip(QString::fromStdString(entry.memo));
    model->appendRow(items);
    // Taken before the lines are appended. With 5 rows already in the model, the entry lands in
    // row 5, its two lines in rows 6 and 7, and 5 is returned.
    const int row = model->rowCount() - 1;
    if (!open) return row;
    for (const JournalLine& line : entry.lines) {
        const auto [code, name] = account(line.accountID);
        QList<QStandardItem*> cells;
        // The seven texts match the columns of the entry's row. A missing account has an empty
        // code, so its name stands alone without the gap in front.
        for (const QString& text : {QString(), QString(), code.isEmpty() ? name : code + QStringLiteral("   ") + name,
                                    QString(), line.debit > 0 ? ledgerMoneyText(line.debit, false) : QString(),
                                    line.credit > 0 ? ledgerMoneyText(line.credit, false) : QString(), QString()})
            cells << new QStandardItem(text);
        cells[0]->setData(lineLabel(line), Qt::AccessibleTextRole);
        model->appendRow(cells);
    }
    return row;
}

// Needs the row number from appendTo and a table that already shows that model, because the
// widgets and spans are placed by index in the table's current model.
void LedgerEntryRow::attachTo(LedgerTable* table, int row) const {
    QAbstractItemModel* model = table->model();
    auto* number = cell(table->viewport(), 4);
    auto* chevron = iconButton(symbolIcon(open ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right")),
                               open ? QStringLiteral("Hide Lines") : QStringLiteral("Show Lines"), toggle, number);
    chevron->setObjectName(QStringLiteral("journal.toggle"));
    // Replaces the tooltip that iconButton took from the label. The accessible name keeps the
    // label as passed.
    chevron->setToolTip(open ? QStringLiteral("Hide lines") : QStringLiteral("Show lines"));
    number->layout()->addWidget(chevron);
    number->layout()->addWidget(new QLabel(QStringLiteral("#%1").arg(entry.id), number));
    static_cast<QHBoxLayout*>(number->layout())->addStretch(1);
    table->setIndexWidget(model->index(row, 0), number);

    auto* state = cell(table->viewport());
    state->layout()->addWidget(entry.reversedBy ? makePill(QStringLiteral("Reversed"), PillStyle::destructive, state)
                                                : makePill(QStringLiteral("Posted"), PillStyle::success, state));
    static_cast<QHBoxLayout*>(state->layout())->addStretch(1);
    table->setIndexWidget(model->index(row, 3), state);

    auto* actions = cell(table->viewport());
    actions->setObjectName(QStringLiteral("journal.actions.%1").arg(entry.id));
    if (document)
        actions->layout()->addWidget(iconButton(symbolIcon(QStringLiteral("doc.text"), Theme::accent()),
                                                QStringLiteral("Open Source Document"), document, actions));
    // A reverse callback wins over the hint. Without one, an entry that follows a transaction gets
    // an icon saying where to reverse it, and other entries get nothing here.
    if (reverse) {
        auto* button = iconButton(symbolIcon(QStringLiteral("arrow.uturn.backward"), Theme::warning()),
                                  QStringLiteral("Reverse Entry"), reverse, actions);
        button->setObjectName(QStringLiteral("journal.reverse"));
        actions->layout()->addWidget(button);
    } else if (entry.followsTransaction) {
        auto* info = makeSymbolLabel(
            QStringLiteral("info.circle"), [] { return Theme::mutedForeground(); }, 13, actions);
        info->setFixedSize(28, 28);
        info->setAlignment(Qt::AlignCenter);
        info->setToolTip(QStringLiteral("Made by Post to Books. Change or reverse it on the Transactions page."));
        info->setAccessibleName(info->toolTip());
        actions->layout()->addWidget(info);
    }
    static_cast<QHBoxLayout*>(actions->layout())->addStretch(1);
    table->setIndexWidget(model->index(row, 6), actions);

    if (!open) return;
    // Counting starts at 1 because row itself is the entry. For an entry in row 5 with two lines,
    // rows 6 and 7 are spanned, and the account text in column 2 runs on over the empty state
    // column.
    for (std::size_t line = 1; line <= entry.lines.size(); ++line)
        table->setSpan(row + static_cast<int>(line), 2, 1, 2);
}

// The menu belongs to parent and is returned without being shown. Its actions hold copies of the
// memo, the amount and the callbacks, so they do not depend on this row staying alive.
QMenu* LedgerEntryRow::menu(QWidget* parent) const {
    auto* shown = new QMenu(parent);
    shown->addAction(open ? QStringLiteral("Hide Lines") : QStringLiteral("Show Lines"), shown, toggle);
    const QString memo = QString::fromStdString(entry.memo);
    shown->addAction(QStringLiteral("Copy Memo"), shown, [memo] { copyToPasteboard(memo); });
    const QString money = ledgerMoneyText(total(), false);
    shown->addAction(QStringLiteral("Copy Amount"), shown, [money] { copyToPasteboard(money); });
    if (document) shown->addAction(QStringLiteral("Open Source Document"), shown, document);
    if (reverse) {
        shown->addAction(QStringLiteral("Reverse Entry\u2026"), shown, reverse);
    } else if (entry.followsTransaction) {
        // Disabled and without a callback: it tells the person where the reversal is done, under
        // the same condition as the info icon in attachTo.
        shown->addAction(QStringLiteral("Reverse on Transactions"))->setEnabled(false);
    }
    return shown;
}

} // namespace qor
