/*
 * Turns the picker's section index into the option's text and back.
 */
#include "accounting/ledgerkit/LedgerFilters.h"

namespace qor {

// The base is built before options, so the index is looked up in o; a selection not listed gives
// -1.
LedgerFilters::LedgerFilters(const QStringList& o, const QString& selection, QWidget* parent)
    : SectionPicker(QStringLiteral("Filter"), o, static_cast<int>(o.indexOf(selection)), parent), options(o) {
    connect(this, &SectionPicker::selectionChanged, this, [this](int index) { emit chosen(options.value(index)); });
}

QString LedgerFilters::selection() const { return options.value(selected()); }

void LedgerFilters::setSelection(const QString& option) { setSelected(static_cast<int>(options.indexOf(option))); }

} // namespace qor

#include "moc_LedgerFilters.cpp"
