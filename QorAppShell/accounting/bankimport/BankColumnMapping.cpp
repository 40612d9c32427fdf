/*
 * Lays out the controls with which a person corrects how a bank's CSV file is read, and turns each
 * choice into a changed copy of the mapping. setMapping stores what the sheet hands in and calls
 * rebuild, which makes the widgets anew from that state. A control copies the stored mapping,
 * edits the copy and passes it to the changed callback; the stored mapping itself stays as it was
 * until setMapping is called again. The free functions translate between the texts the pickers
 * carry as values and the mapping's columns, and hold no state.
 */
#include "accounting/bankimport/BankColumnMapping.h"

#include "appearance/AppStyle.h"
#include "controls/CopyBanner.h"
#include "appearance/QorButtonStyle.h"
#include "controls/ToneLabel.h"
#include "accounting/ledgerkit/PayablesParts.h"
#include "accounting/ledgerkit/PopupSelect.h"

#include <base/HomeCurrency.h>
#include <bank/BankCSV.h>
#include <theme/Theme.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace qor {

namespace {

// An unset column becomes the empty text, which is the value of the None entry in columnOptions,
// so that the picker has an entry to show for it. Column 3 becomes "3", and chosenColumn reads
// both back.
QString columnValue(const std::optional<std::int64_t>& column) { return column ? QString::number(*column) : QString(); }

// The value of an entry is the column's index from zero, not its name, so two columns of the same
// name stay apart.
std::vector<PopupOption> columnOptions(const QStringList& names, bool withNone) {
    std::vector<PopupOption> options;
    if (withNone) options.push_back({QString(), QStringLiteral("None")});
    for (qsizetype i = 0; i < names.size(); ++i) options.push_back({QString::number(i), names[i]});
    return options;
}

// The code pages bank files are written in when they are not in Unicode.
const std::vector<std::pair<QString, QString>>& codePages() {
    // Built at the first call and kept, as callers get a reference to it. The first text of a pair
    // goes into the mapping's encoding, the second is what the person reads.
    static const std::vector<std::pair<QString, QString>> pages{
        {QStringLiteral("windows-1252"), QStringLiteral("Western (Windows-1252)")},
        {QStringLiteral("ISO-8859-1"), QStringLiteral("Western (ISO 8859-1)")},
        {QStringLiteral("ISO-8859-15"), QStringLiteral("Western (ISO 8859-15)")},
        {QStringLiteral("windows-1257"), QStringLiteral("Baltic (Windows-1257)")},
        {QStringLiteral("ISO-8859-13"), QStringLiteral("Baltic (ISO 8859-13)")},
        {QStringLiteral("ISO-8859-4"), QStringLiteral("Baltic and Nordic (ISO 8859-4)")},
        {QStringLiteral("windows-1250"), QStringLiteral("Central European (Windows-1250)")},
        {QStringLiteral("ISO-8859-2"), QStringLiteral("Central European (ISO 8859-2)")},
        {QStringLiteral("windows-1251"), QStringLiteral("Cyrillic (Windows-1251)")},
        {QStringLiteral("KOI8-R"), QStringLiteral("Cyrillic (KOI8-R)")},
        {QStringLiteral("KOI8-U"), QStringLiteral("Ukrainian (KOI8-U)")},
        {QStringLiteral("ISO-8859-5"), QStringLiteral("Cyrillic (ISO 8859-5)")},
        {QStringLiteral("windows-1253"), QStringLiteral("Greek (Windows-1253)")},
        {QStringLiteral("ISO-8859-7"), QStringLiteral("Greek (ISO 8859-7)")},
        {QStringLiteral("windows-1254"), QStringLiteral("Turkish (Windows-1254)")},
        {QStringLiteral("ISO-8859-9"), QStringLiteral("Turkish (ISO 8859-9)")},
        {QStringLiteral("Shift_JIS"), QStringLiteral("Japanese (Shift_JIS)")},
        {QStringLiteral("EUC-JP"), QStringLiteral("Japanese (EUC-JP)")},
        {QStringLiteral("GB18030"), QStringLiteral("Chinese, Simplified (GB18030)")},
        {QStringLiteral("Big5"), QStringLiteral("Chinese, Traditional (Big5)")},
        {QStringLiteral("EUC-KR"), QStringLiteral("Korean (EUC-KR)")},
    };
    return pages;
}

} // namespace

BankCSVMapping withAmountLayout(BankCSVMapping mapping, const QString& layout) {
    if (layout == QStringLiteral("two")) {
        // A debit column already set wins over the amount column. With amount 3 and no debit,
        // debit becomes 3 and credit stays unset for the person to choose.
        mapping.debit = mapping.debit ? mapping.debit : mapping.amount;
        // Dropped after the line above has read it. An unset amount is also what tells the
        // two-column layout from the other in rebuild.
        mapping.amount.reset();
        return mapping;
    }
    // The amount must end up set, or rebuild would show two columns again. It falls back from
    // amount to debit to the first column: debit 2 and credit 3 give amount 2, and the credit
    // column is forgotten. Any layout text but "two" comes here.
    mapping.amount = mapping.amount ? mapping.amount : (mapping.debit ? mapping.debit : std::optional<std::int64_t>(0));
    mapping.debit.reset();
    mapping.credit.reset();
    return mapping;
}

QString feeValue(std::int64_t column, bool takenOff) {
    // Joins two fields of the mapping into one text, so that a single picker can set both; withFee
    // takes it apart again.
    return QString::number(column) + (takenOff ? QStringLiteral(":off") : QStringLiteral(":add"));
}

BankCSVMapping withFee(BankCSVMapping mapping, const QString& value) {
    // The part before the colon is the column: "3:off" gives "3". The empty value of None gives an
    // empty part, which chosenColumn reads as no column.
    mapping.fee = chosenColumn(value.section(QLatin1Char(':'), 0, 0));
    // Without a fee the flag is put back to false, so no leftover from an earlier choice stays in
    // the mapping.
    mapping.feeTakenOff = mapping.fee && value.endsWith(QStringLiteral(":off"));
    return mapping;
}

QString headerRowTitle(std::optional<std::int64_t> headerRow) {
    if (!headerRow) return QStringLiteral("First row has column names");
    // The header row is counted from zero and shown from one: 4 reads "Row 5 has column names".
    return QStringLiteral("Row %1 has column names").arg(*headerRow + 1);
}

std::optional<std::int64_t> chosenColumn(const QString& value) {
    // Stricter than toLongLong, which would also take spaces around the number. An empty text
    // fails here, which is how None becomes no column.
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    if (!integer.match(value).hasMatch()) return std::nullopt;
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    // A text of digits can still be too long for 64 bits; the conversion then fails and the result
    // is no column rather than a wrong one. The number is not held against the count of columns
    // here.
    return ok ? std::optional<std::int64_t>(number) : std::nullopt;
}

std::optional<QString> datePatternProblem(const QString& pattern) {
    // Trimmed as the field's handler trims it, so that both judge the same text and a field of
    // mere spaces counts as empty.
    const QString typed = pattern.trimmed();
    if (typed.isEmpty() || BankCSV::readsWholeDates(typed.toStdString())) return std::nullopt;
    return QStringLiteral("A date pattern needs d for the day, M for the month and y for the year, such as "
                          "dd/yyyy/MM or d MMM yyyy.");
}

BankColumnMapping::BankColumnMapping(Changed c, QWidget* parent)
    : QWidget(parent), changed(std::move(c)), layout(new QVBoxLayout(this)) {
    // The block stays empty until the first setMapping: content is null up to then.
    layout->setContentsMargins(0, 0, 0, 0);
}

void BankColumnMapping::setMapping(const BankCSVMapping& m, const QStringList& n, const std::string& split,
                                   const std::string& page, const BankRecordTypes& types, bool fee, bool turns) {
    // The same state again leaves the widgets alone, so the keyboard focus and a pattern being
    // typed survive a refresh that changes nothing. The test of content lets the first call
    // through even when its arguments equal the members' initial values.
    if (content && m == mapping && n == names && split == delimiter && page == codePage && types == recordTypes &&
        fee == feeOffered && turns == signsTurn)
        return;
    // Everything is stored before rebuild runs, as the new widgets are made from these members.
    // The old pattern field may also report its text once more when it is hidden, and its handler
    // must then find the new pattern in mapping.
    signsTurn = turns;
    mapping = m;
    names = n;
    delimiter = split;
    codePage = page;
    recordTypes = types;
    feeOffered = fee;
    // The new field starts from the mapping's pattern, so a message about a refused text no longer
    // belongs to what it shows.
    patternProblem.clear();
    rebuild();
}

void BankColumnMapping::focusDate() {
    // There is no picker before the first rebuild; the call then does nothing.
    if (datePicker) datePicker->setFocus(Qt::OtherFocusReason);
}

// The pattern is taken when the person leaves the field or presses Return; one that cannot read whole
// dates is named and not taken.
QWidget* BankColumnMapping::patternColumn() {
    // Made without a parent, like the columns of pickerColumn. It gets one when rebuild adds the
    // grid it was placed in to the block.
    auto* column = new QWidget;
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    auto* heading = new QLabel(QStringLiteral("Date pattern"), column);
    heading->setFont(appLabelFont());
    patternField = new QLineEdit(QString::fromStdString(mapping.datePattern.value_or("")), column);
    patternField->setObjectName(QStringLiteral("bankImportDatePattern"));
    patternField->setPlaceholderText(QStringLiteral("e.g. dd/yyyy/MM"));
    patternField->setAccessibleName(QStringLiteral("Date pattern"));
    patternField->setToolTip(QStringLiteral("For dates the usual forms miss: d day, M month, y year, as in "
                                            "dd/yyyy/MM or d MMM yyyy. Leave it empty for the usual forms."));
    patternField->setFixedHeight(40);
    patternField->setFont(appBodyFont());
    auto* problem = new ToneLabel(
        patternProblem, appFont(12), [] { return Theme::color(Theme::Color::destructive); }, column);
    problem->setObjectName(QStringLiteral("bankImportDatePatternProblem"));
    problem->setWordWrap(true);
    problem->setVisible(!patternProblem.isEmpty());
    stack->addWidget(heading);
    stack->addWidget(patternField);
    stack->addWidget(problem);
    // Sent on Return and when the field loses the focus, so the same text can arrive twice.
    connect(patternField, &QLineEdit::editingFinished, this, [this, problem] {
        const QString typed = patternField->text().trimmed();
        // An empty text becomes no pattern rather than an empty one, so that it equals a mapping
        // that has none.
        const std::optional<std::string> pattern =
            typed.isEmpty() ? std::nullopt : std::optional<std::string>(typed.toStdString());
        // A refused pattern stays in the field with the message under it. The changed callback is
        // not called, as the rebuild that may follow would wipe the text the person still has to
        // correct.
        if (const auto wrong = datePatternProblem(typed)) {
            patternProblem = *wrong;
            problem->setText(*wrong);
            problem->show();
            return;
        }
        // Hidden before the comparison, so that typing the former pattern again clears the message
        // too.
        problem->hide();
        // Stops a repeated report of the same text, which would otherwise redraw the block for
        // nothing.
        if (pattern == mapping.datePattern) return;
        BankCSVMapping next = mapping;
        next.datePattern = pattern;
        // An emptied field leaves the dates to the guess again.
        next.datePatternTyped = pattern.has_value();
        // Comes last: the callback may set the mapping and so replace the field and the label this
        // handler belongs to.
        changed(next);
    });
    return column;
}

// Makes a heading over a picker. The write function puts the chosen value into a copy of the
// mapping, so a caller says just which field a value belongs to and the copying and reporting are
// done here.
QWidget* BankColumnMapping::pickerColumn(const QString& title, std::vector<PopupOption> options,
                                         const QString& selection,
                                         std::function<void(BankCSVMapping&, const QString&)> write) {
    auto* column = new QWidget;
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    auto* heading = new QLabel(title, column);
    heading->setFont(appLabelFont());
    auto* select = new PopupSelect(title, std::nullopt, std::move(options), selection, std::nullopt, 40, column);
    // Three pickers share a row: each may be narrower than its longest column name.
    select->setMinimumWidth(72);
    stack->addWidget(heading);
    stack->addWidget(select);
    connect(select, &PopupSelect::selected, this, [this, write](const QString& value) {
        // Copied at the time of the choice, not when the picker was made, so that it starts from
        // the mapping now stored.
        BankCSVMapping next = mapping;
        write(next, value);
        changed(next);
    });
    return column;
}

// Which controls there are depends on the mapping, such as the amount layout, a fee or a record
// type, so the whole block is replaced instead of being brought up to date piece by piece.
void BankColumnMapping::rebuild() {
    // A pattern taken with Return keeps the keyboard in its field, where Return does nothing more.
    const bool typing = patternField && patternField->hasFocus();
    // This often runs inside a signal of one of the old widgets, through changed and setMapping,
    // so they may not be deleted at once; deleteLater waits for the event loop. They are hidden
    // now so that the old and the new block don't show together. Hiding also moves the focus on,
    // which is why typing is read first.
    if (content) {
        content->hide();
        content->deleteLater();
    }
    content = new QWidget(this);
    layout->addWidget(content);
    auto* block = new QVBoxLayout(content);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(12);
    // Three pickers a row, so that each is wide enough for the names of a bank's columns.
    const auto grid = [&] {
        auto* cells = new QGridLayout;
        cells->setHorizontalSpacing(12);
        cells->setVerticalSpacing(12);
        // Equal stretch keeps the three columns the same width, also in a row that isn't full.
        for (int column = 0; column < 3; ++column) cells->setColumnStretch(column, 1);
        return cells;
    };
    const auto place = [](QGridLayout* cells, QWidget* widget) {
        // The count of widgets placed so far gives the next cell: the fifth finds 4, so it goes to
        // row 1, column 1. This holds while each widget fills one cell, so a wider one has to be
        // placed last.
        const int at = cells->count();
        cells->addWidget(widget, at / 3, at % 3, Qt::AlignTop);
    };
    auto* pickers = grid();
    // The date column can't be unset, so None isn't offered and a value that can't be read as a
    // column falls back to the first one. The description works the same way.
    QWidget* dateColumn =
        pickerColumn(QStringLiteral("Date"), columnOptions(names, false), QString::number(mapping.date),
                     [](BankCSVMapping& m, const QString& v) { m.date = chosenColumn(v).value_or(0); });
    datePicker = dateColumn->findChild<PopupSelect*>();
    // Connected after the picker's own handler, and Qt calls handlers in the order they were
    // connected. The mapping is therefore handed on before dateChosen is told; if that has rebuilt
    // the block, focusDate already reaches the new picker.
    connect(static_cast<PopupSelect*>(datePicker), &PopupSelect::selected, this, [this] {
        if (dateChosen) dateChosen();
    });
    place(pickers, dateColumn);
    place(pickers,
          pickerColumn(QStringLiteral("Description"), columnOptions(names, false), QString::number(mapping.description),
                       [](BankCSVMapping& m, const QString& v) { m.description = chosenColumn(v).value_or(0); }));
    // The mapping has no field for the layout; it is read from whether an amount column is set,
    // and withAmountLayout keeps to that.
    place(pickers, pickerColumn(QStringLiteral("Amount columns"),
                                {{QStringLiteral("one"), QStringLiteral("1 column")},
                                 {QStringLiteral("two"), QStringLiteral("2 columns")}},
                                mapping.amount ? QStringLiteral("one") : QStringLiteral("two"),
                                [](BankCSVMapping& m, const QString& v) { m = withAmountLayout(m, v); }));
    if (mapping.amount) {
        place(pickers, pickerColumn(QStringLiteral("Amount"), columnOptions(names, false), columnValue(mapping.amount),
                                    [](BankCSVMapping& m, const QString& v) { m.amount = chosenColumn(v); }));
        place(pickers, pickerColumn(QStringLiteral("Debit or credit"), columnOptions(names, true),
                                    columnValue(mapping.direction), [](BankCSVMapping& m, const QString& v) {
                                        m.direction = chosenColumn(v);
                                        // Values chosen for another column mean nothing in this one.
                                        m.debitValue.reset();
                                        m.creditValue.reset();
                                    }));
    } else {
        // Both may be None, and the layout still reads as two columns because amount stays unset.
        place(pickers,
              pickerColumn(QStringLiteral("Debit (money out)"), columnOptions(names, true), columnValue(mapping.debit),
                           [](BankCSVMapping& m, const QString& v) { m.debit = chosenColumn(v); }));
        place(pickers,
              pickerColumn(QStringLiteral("Credit (money in)"), columnOptions(names, true), columnValue(mapping.credit),
                           [](BankCSVMapping& m, const QString& v) { m.credit = chosenColumn(v); }));
    }
    place(pickers, pickerColumn(QStringLiteral("Balance"), columnOptions(names, true), columnValue(mapping.balance),
                                [](BankCSVMapping& m, const QString& v) { m.balance = chosenColumn(v); }));
    block->addLayout(pickers);
    auto* options = new QGridLayout;
    options->setHorizontalSpacing(24);
    options->setVerticalSpacing(8);
    options->setColumnStretch(0, 1);
    options->setColumnStretch(1, 1);
    // One helper serves all the check boxes: the pointer to member names the flag to set. The
    // handler keeps this and the flag by value, as it runs long after rebuild has returned.
    const auto check = [&](const QString& title, bool on, bool BankCSVMapping::*flag) {
        auto* row = new CheckRow(title, on, content);
        connect(row, &CheckRow::toggled, this, [this, flag](bool value) {
            BankCSVMapping next = mapping;
            next.*flag = value;
            changed(next);
        });
        // Two boxes a row: the third finds a count of 2 and starts row 1.
        const int at = options->count();
        options->addWidget(row, at / 2, at % 2);
    };
    check(headerRowTitle(mapping.headerRow), mapping.hasHeader, &BankCSVMapping::hasHeader);
    check(QStringLiteral("Charges are positive (Amex)"), mapping.chargesPositive, &BankCSVMapping::chargesPositive);
    if (!signsTurn) {
        // Finds the box by its being the last one added, so this must directly follow the check
        // call for charges. The box is disabled rather than left out, so that its tooltip can tell
        // why.
        QWidget* charges = options->itemAt(options->count() - 1)->widget();
        charges->setEnabled(false);
        charges->setToolTip(
            QStringLiteral("Every line of this file says itself whether it\u2019s money out or money in."));
    }
    check(QStringLiteral("Day first (05/03 is 5 March)"), mapping.dayFirst, &BankCSVMapping::dayFirst);
    // A currency without minor units has no amounts written in them.
    if (const std::int64_t minor = HomeCurrency::minorUnitsPerUnit(); minor > 1)
        check(minor == 1000 ? QStringLiteral("Amounts in thousandths (1250 is 1.250)")
                            : QStringLiteral("Amounts in cents (1250 is 12.50)"),
              mapping.amountsInMinorUnits, &BankCSVMapping::amountsInMinorUnits);
    // Money out and money in the other way round, in one step.
    if (!mapping.amount && mapping.debit && mapping.credit) {
        auto* swap = makeButton(QStringLiteral("Swap Debit and Credit"), ButtonVariant::outline, true, content);
        swap->setObjectName(QStringLiteral("bankImportSwapMoney"));
        connect(swap, &QPushButton::clicked, this, [this] {
            BankCSVMapping next = mapping;
            std::swap(next.debit, next.credit);
            changed(next);
        });
        const int at = options->count();
        options->addWidget(swap, at / 2, at % 2, Qt::AlignLeft);
    }
    block->addLayout(options);

    // How the file is split and how its dates are written, for files the guesses do not read.
    auto* reading = grid();
    // Shows the separator given to setMapping, not the mapping's own, so the picker names what the
    // rows are split at.
    place(reading, pickerColumn(QStringLiteral("Separator"),
                                {{QStringLiteral(","), QStringLiteral("Comma")},
                                 {QStringLiteral(";"), QStringLiteral("Semicolon")},
                                 {QStringLiteral("\t"), QStringLiteral("Tab")}},
                                QString::fromStdString(delimiter),
                                [](BankCSVMapping& m, const QString& v) { m.delimiter = v.toStdString(); }));
    // Made here but placed after the other reading options, since its place depends on how many of
    // them there are.
    QWidget* pattern = patternColumn();
    // A file in no Unicode encoding may be in another code page than its bytes suggest.
    if (!codePage.empty()) {
        std::vector<PopupOption> pages;
        for (const auto& [page, title] : codePages()) pages.push_back({page, title});
        place(reading, pickerColumn(QStringLiteral("Text encoding"), std::move(pages),
                                    QString::fromStdString(mapping.encoding.value_or(codePage)),
                                    [page = codePage](BankCSVMapping& m, const QString& v) {
                                        // Choosing the suggested page stores no encoding at all.
                                        // With windows-1257 suggested, KOI8-R is stored, while
                                        // going back to windows-1257 clears it, and the picker
                                        // then shows the suggestion again.
                                        m.encoding = v.toStdString();
                                        if (m.encoding == page) m.encoding.reset();
                                    }));
    }
    // Whether a line is booked yet.
    place(reading, pickerColumn(QStringLiteral("Status"), columnOptions(names, true), columnValue(mapping.status),
                                [](BankCSVMapping& m, const QString& v) { m.status = chosenColumn(v); }));
    // Rows of another record type than the transactions' are the statement's balances and totals where
    // the file's figures bear them out; the guess may take a column of codes that says no such thing.
    QWidget* recordColumn = pickerColumn(QStringLiteral("Record type"), columnOptions(names, true),
                                         columnValue(mapping.recordType), [](BankCSVMapping& m, const QString& v) {
                                             // Compared with the old column before that is
                                             // overwritten below. Picking the same column again
                                             // keeps the type chosen in it.
                                             const std::optional<std::int64_t> column = chosenColumn(v);
                                             // A type chosen in another column means nothing in this one.
                                             if (column != m.recordType) m.lineRecordType.reset();
                                             m.recordType = column;
                                             // Set for None as well, so that having no record type
                                             // can also be known as the person's choice.
                                             m.recordTypeChosen = true;
                                         });
    // On the heading: the picker's own help is the column it shows.
    recordColumn->findChild<QLabel*>()->setToolTip(
        QStringLiteral("A column of numbers that says what each row is. Rows of another type than the "
                       "transactions\u2019 are set aside where the file\u2019s balances bear them out."));
    place(reading, recordColumn);
    // With fewer than two types there is nothing to choose between, so the picker is left out.
    if (mapping.recordType && recordTypes.rows.size() > 1) {
        std::vector<PopupOption> types;
        for (const auto& [type, count] : recordTypes.rows)
            types.push_back({QString::number(type), count == 1 ? QStringLiteral("%1 (1 row)").arg(type)
                                                               : QStringLiteral("%1 (%2 rows)").arg(type).arg(count)});
        // A stored type counts just when some row has it. If the rows have types 1 and 2 and the
        // mapping still says 5, the picker shows the type given in recordTypes.lines instead; the
        // mapping is left as it is.
        const bool own =
            mapping.lineRecordType && recordTypes.rows.count(static_cast<int>(*mapping.lineRecordType)) > 0;
        const std::optional<std::int64_t> lines =
            own ? mapping.lineRecordType : std::optional<std::int64_t>(recordTypes.lines);
        place(reading, pickerColumn(QStringLiteral("Type of transactions"), std::move(types), columnValue(lines),
                                    [](BankCSVMapping& m, const QString& v) { m.lineRecordType = chosenColumn(v); }));
    }
    // What was charged for each line beside a gross amount (a net amount has it taken off already),
    // and whether it is taken off the amount or added to it, in one choice.
    if (mapping.fee || feeOffered) {
        std::vector<PopupOption> fees{{QString(), QStringLiteral("None")}};
        // Two entries for a column, so three columns make seven entries with None.
        for (qsizetype i = 0; i < names.size(); ++i) {
            fees.push_back({feeValue(i, true), names[i] + QStringLiteral(", taken off")});
            fees.push_back({feeValue(i, false), names[i] + QStringLiteral(", added")});
        }
        // The selection is built by feeValue like the entries, so that it matches one of them
        // exactly.
        place(reading, pickerColumn(QStringLiteral("Fee"), std::move(fees),
                                    mapping.fee ? feeValue(*mapping.fee, mapping.feeTakenOff) : QString(),
                                    [](BankCSVMapping& m, const QString& v) { m = withFee(m, v); }));
    }
    // The pattern two pickers wide: beside the last row's picker where two places are left, else on a row
    // of its own, so that a picker more does not push the preview further down.
    const int placed = reading->count();
    // With 4 placed, the last row holds one picker and the pattern takes columns 1 and 2 of row 1.
    // With 3 the row is full and (3 + 2) / 3 gives row 1; with 5 a single place is left, and 7 / 3
    // gives row 2.
    if (placed % 3 == 1)
        reading->addWidget(pattern, placed / 3, 1, 1, 2, Qt::AlignTop);
    else
        reading->addWidget(pattern, (placed + 2) / 3, 0, 1, 2, Qt::AlignTop);
    // Adding the grid gives its widgets content as their parent, so they go with it at the next
    // rebuild.
    block->addLayout(reading);
    // Comes after the field has its place under content; before that it belongs to no window in
    // which it could take the keyboard.
    if (typing) patternField->setFocus(Qt::OtherFocusReason);
}

} // namespace qor

#include "moc_BankColumnMapping.cpp"
