#pragma once

// The settings strip of the report builder: what the rows are, which account types take part, how
// the period is split into columns and which period is shown. It keeps nothing of its own; it edits
// the page's settings in place and says so, and the page computes its table again.

#include "accounting/ledgerreports/LedgerReportSettings.h"

#include <QAbstractButton>
#include <QDate>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

class QBoxLayout;
class QVBoxLayout;

namespace qor {

class PayablesDateField;
class PopupSelect;

// The report builder page's settings, which the controls are bound to.
struct LedgerReportSettings {
    LedgerReportChoices spec;
    QString range = QStringLiteral("ytd");
    QDate start;
    QDate end;
};

struct LedgerRangeTitle {
    QString key;
    QString title;
};
// The range keys the "Date Range" picker offers, with their titles, in its order.
const std::vector<LedgerRangeTitle>& reportRangeTitles();

// An account type's chip: a capsule filled with the accent while its type takes part.
class LedgerTypeChip : public QAbstractButton {
    Q_OBJECT
public:
    LedgerTypeChip(const QString& title, QWidget* parent = nullptr);
    void setIncluded(bool included);
    bool included() const { return isChecked(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class LedgerReportControls : public QWidget {
    Q_OBJECT
public:
    LedgerReportControls(LedgerReportSettings& settings, QWidget* parent = nullptr);

    // Shows the settings as they are now; a row kind that changed since the last look adjusts the
    // columns, whichever way it came.
    void refresh();
    void rowsChanged();
    void toggleType(AccountType type);

    PopupSelect* rowsPicker() const { return rowsSelect; }
    PopupSelect* columnsPicker() const { return columnsSelect; }
    PopupSelect* rangePicker() const { return rangeSelect; }
    QWidget* typesGroup() const { return typesBox; }
    LedgerTypeChip* chip(AccountType type) const;
    PayablesDateField* startField() const { return startDate; }
    PayablesDateField* endField() const { return endDate; }
    QWidget* datesRow() const { return dates; }
    bool stacked() const;

signals:
    // The settings changed through a control (or the adjustment of the columns).
    void edited();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* group(const QString& title, QWidget* control, QWidget* extra = nullptr);
    void makeColumnsPicker();
    void arrange();
    void setRows(const QString& title);
    void setColumns(const QString& title);
    void setRange(const QString& key);

    LedgerReportSettings& settings;
    std::optional<LedgerReportChoices::Rows> seenRows;
    QBoxLayout* groups;
    PopupSelect* rowsSelect;
    QWidget* typesBox;
    std::vector<LedgerTypeChip*> chips;
    QWidget* columnsBox;
    QVBoxLayout* columnsColumn;
    PopupSelect* columnsSelect = nullptr;
    PopupSelect* rangeSelect;
    QWidget* dates;
    PayablesDateField* startDate;
    PayablesDateField* endDate;
};

} // namespace qor
