#include "accounting/bankimport/BankColumnMapping.h"

#include "appearance/AppStyle.h"
#include "controls/CopyBanner.h"
#include "accounting/ledgerkit/PayablesParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace qor {

namespace {

QString columnValue(const std::optional<std::int64_t>& column) { return column ? QString::number(*column) : QString(); }

std::vector<PayablesOption> columnOptions(const QStringList& names, bool withNone) {
    std::vector<PayablesOption> options;
    if (withNone) options.push_back({QString(), QStringLiteral("None")});
    for (qsizetype i = 0; i < names.size(); ++i) options.push_back({QString::number(i), names[i]});
    return options;
}

} // namespace

BankCSVMapping withAmountLayout(BankCSVMapping mapping, const QString& layout) {
    if (layout == QStringLiteral("two")) {
        mapping.debit = mapping.debit ? mapping.debit : mapping.amount;
        mapping.amount.reset();
        return mapping;
    }
    mapping.amount = mapping.amount ? mapping.amount : (mapping.debit ? mapping.debit : std::optional<std::int64_t>(0));
    mapping.debit.reset();
    mapping.credit.reset();
    return mapping;
}

QString headerRowTitle(std::optional<std::int64_t> headerRow) {
    if (!headerRow) return QStringLiteral("First row has column names");
    return QStringLiteral("Row %1 has column names").arg(*headerRow + 1);
}

std::optional<std::int64_t> chosenColumn(const QString& value) {
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    if (!integer.match(value).hasMatch()) return std::nullopt;
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    return ok ? std::optional<std::int64_t>(number) : std::nullopt;
}

BankColumnMapping::BankColumnMapping(Changed c, QWidget* parent)
    : QWidget(parent), changed(std::move(c)), layout(new QVBoxLayout(this)) {
    layout->setContentsMargins(0, 0, 0, 0);
}

void BankColumnMapping::setMapping(const BankCSVMapping& m, const QStringList& n) {
    if (content && m == mapping && n == names) return;
    mapping = m;
    names = n;
    rebuild();
}

QWidget* BankColumnMapping::pickerColumn(const QString& title, std::vector<PayablesOption> options,
                                         const QString& selection,
                                         std::function<void(BankCSVMapping&, const QString&)> write) {
    auto* column = new QWidget;
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    auto* heading = new QLabel(title, column);
    heading->setFont(appLabelFont());
    auto* select = new PayablesSelect(title, std::nullopt, std::move(options), selection, std::nullopt, 40, column);
    // Five pickers share the row: each may be narrower than its longest column name.
    select->setMinimumWidth(72);
    stack->addWidget(heading);
    stack->addWidget(select);
    connect(select, &PayablesSelect::selected, this, [this, write](const QString& value) {
        BankCSVMapping next = mapping;
        write(next, value);
        changed(next);
    });
    return column;
}

void BankColumnMapping::rebuild() {
    if (content) {
        content->hide();
        content->deleteLater();
    }
    content = new QWidget(this);
    layout->addWidget(content);
    auto* block = new QVBoxLayout(content);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(12);
    auto* pickers = new QHBoxLayout;
    pickers->setSpacing(12);
    pickers->addWidget(pickerColumn(QStringLiteral("Date"), columnOptions(names, false), QString::number(mapping.date),
                                    [](BankCSVMapping& m, const QString& v) { m.date = chosenColumn(v).value_or(0); }),
                       1, Qt::AlignTop);
    pickers->addWidget(
        pickerColumn(QStringLiteral("Description"), columnOptions(names, false), QString::number(mapping.description),
                     [](BankCSVMapping& m, const QString& v) { m.description = chosenColumn(v).value_or(0); }),
        1, Qt::AlignTop);
    pickers->addWidget(pickerColumn(QStringLiteral("Amount columns"),
                                    {{QStringLiteral("one"), QStringLiteral("1 column")},
                                     {QStringLiteral("two"), QStringLiteral("2 columns")}},
                                    mapping.amount ? QStringLiteral("one") : QStringLiteral("two"),
                                    [](BankCSVMapping& m, const QString& v) { m = withAmountLayout(m, v); }),
                       1, Qt::AlignTop);
    if (mapping.amount) {
        pickers->addWidget(pickerColumn(QStringLiteral("Amount"), columnOptions(names, false),
                                        columnValue(mapping.amount),
                                        [](BankCSVMapping& m, const QString& v) { m.amount = chosenColumn(v); }),
                           1, Qt::AlignTop);
        pickers->addWidget(pickerColumn(QStringLiteral("Debit or credit"), columnOptions(names, true),
                                        columnValue(mapping.direction),
                                        [](BankCSVMapping& m, const QString& v) { m.direction = chosenColumn(v); }),
                           1, Qt::AlignTop);
    } else {
        pickers->addWidget(pickerColumn(QStringLiteral("Debit (money out)"), columnOptions(names, true),
                                        columnValue(mapping.debit),
                                        [](BankCSVMapping& m, const QString& v) { m.debit = chosenColumn(v); }),
                           1, Qt::AlignTop);
        pickers->addWidget(pickerColumn(QStringLiteral("Credit (money in)"), columnOptions(names, true),
                                        columnValue(mapping.credit),
                                        [](BankCSVMapping& m, const QString& v) { m.credit = chosenColumn(v); }),
                           1, Qt::AlignTop);
    }
    block->addLayout(pickers);
    auto* options = new QHBoxLayout;
    options->setSpacing(24);
    const auto check = [&](const QString& title, bool on, bool BankCSVMapping::*flag) {
        auto* row = new CheckRow(title, on, content);
        connect(row, &CheckRow::toggled, this, [this, flag](bool value) {
            BankCSVMapping next = mapping;
            next.*flag = value;
            changed(next);
        });
        options->addWidget(row);
    };
    check(headerRowTitle(mapping.headerRow), mapping.hasHeader, &BankCSVMapping::hasHeader);
    check(QStringLiteral("Charges are positive (Amex)"), mapping.chargesPositive, &BankCSVMapping::chargesPositive);
    check(QStringLiteral("Day first (05/03 is 5 March)"), mapping.dayFirst, &BankCSVMapping::dayFirst);
    options->addStretch(1);
    block->addLayout(options);
}

} // namespace qor
