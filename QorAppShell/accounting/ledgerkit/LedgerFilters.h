#pragma once

#include "controls/SectionPicker.h"

namespace qor {

// The segmented strip that filters a ledger page; its value is the chosen option's text.
class LedgerFilters : public SectionPicker {
    Q_OBJECT
public:
    LedgerFilters(const QStringList& options, const QString& selection, QWidget* parent = nullptr);
    QString selection() const;
    void setSelection(const QString& option);

signals:
    void chosen(const QString& option);

private:
    QStringList options;
};

} // namespace qor
