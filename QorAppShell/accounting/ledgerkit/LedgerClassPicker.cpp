/*
 * Loads the ledger classes through the library task runner, offers them in a select and writes a
 * pick back to the store. loadClasses fills the list and calls rebuild, which makes a new select
 * and connects it to choose. The choice travels as the text of a class ID, with the empty text for
 * no class, and choose turns it back into a number for the store. The shown value moves in the
 * success callback, not at the click.
 */
#include "accounting/ledgerkit/LedgerClassPicker.h"

#include "appcore/AppTasks.h"
#include "accounting/ledgerkit/PayablesParts.h"
#include "accounting/ledgerkit/PopupSelect.h"
#include "appcore/UserMessage.h"
#include "appearance/RetireWidget.h"

#include <store/ImportStore.h>
#include <store/books/BookRecordStore.h>

#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>
#include <charconv>

namespace qor {
namespace {

QString idText(std::optional<std::int64_t> id) { return id ? QString::number(*id) : QString(); }

// A decimal 64-bit number with an optional sign; anything else is no class.
std::optional<std::int64_t> classID(const QString& value) {
    // from_chars reads a minus sign but not a plus, so a leading plus is dropped first: "+12"
    // reads as 12.
    std::string text = value.toStdString();
    if (!text.empty() && text.front() == '+') text.erase(0, 1);
    std::int64_t id = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    // from_chars stops at the first character it cannot use and still reports success, so "12a" is
    // caught by the end check. A number past 64 bits comes back as an error.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return id;
}

} // namespace

LedgerClassPicker::LedgerClassPicker(LedgerTransaction transaction, QWidget* parent)
    : QWidget(parent), txn(std::move(transaction)), current(idText(txn.classID)) {
    setObjectName(QStringLiteral("ledgerClassPicker"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    hide();
}

void LedgerClassPicker::loadClasses() {
    AppTasks::shared().library(
        this, [](ImportStore& store) { return store.bookRecords().ledgerClasses(); },
        [this](const Outcome<std::vector<LedgerClass>>& outcome) {
            // A failed load counts as an empty list, which makes rebuild hide the picker.
            // classesLoaded is emitted in both cases.
            classes = outcome.ok() ? outcome.value() : std::vector<LedgerClass>{};
            current = idText(txn.classID);
            rebuild();
            emit classesLoaded();
        });
}

std::vector<PopupOption> LedgerClassPicker::options() const {
    std::vector<PopupOption> list = {{QString(), QStringLiteral("No class")}};
    for (const LedgerClass& c : classes)
        if (c.active || txn.classID == c.id) list.push_back({QString::number(c.id), QString::fromStdString(c.name)});
    return list;
}

void LedgerClassPicker::rebuild() {
    // picker becomes null before the early return below, so without classes no pointer to the
    // retired select remains. choose tests for that null.
    retireWidget(std::exchange(picker, nullptr));
    setVisible(!classes.empty());
    if (classes.empty()) return;
    picker = new PopupSelect(QStringLiteral("Class"), std::nullopt, options(), current, 176, 40, this);
    layout()->addWidget(picker);
    connect(picker, &PopupSelect::selected, this, &LedgerClassPicker::choose);
}

void LedgerClassPicker::choose(const QString& value) {
    // The select shows the stored class until the write has succeeded.
    if (picker) picker->setSelection(current);
    const std::optional<std::int64_t> id = classID(value);
    // The key and the ID are copied into the task, so the store step does not touch the widget.
    AppTasks::shared().library(
        this, [key = txn.storageKey(), id](ImportStore& store) { store.bookRecords().setTransactionClass(key, id); },
        [this, value](const Outcome<Done>& outcome) {
            if (outcome.ok()) {
                current = value;
                if (picker) picker->setSelection(current);
                emit chosenChanged(current);
                return;
            }
            const QString message = userMessage(outcome.error());
            // The alert opens from the event loop once this callback has returned. As the timer's
            // context is the picker, nothing opens if the picker is destroyed first.
            QTimer::singleShot(0, this, [this, message] {
                auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Couldn\u2019t set the class"),
                                              message, QMessageBox::Ok, window());
                alert->setObjectName(QStringLiteral("classPickerAlert"));
                alert->setTextFormat(Qt::PlainText);
                alert->setAttribute(Qt::WA_DeleteOnClose);
                alert->open();
            });
        });
}

} // namespace qor

#include "moc_LedgerClassPicker.cpp"
