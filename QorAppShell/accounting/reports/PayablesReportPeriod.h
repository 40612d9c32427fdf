#pragma once

// The report period of Financial Reports: the named periods by today's date, the Start Date and End
// Date fields with the warning shown while the end comes first, and the period as a heading's span
// text. The page keeps the period; these controls only show it and ask for changes.

#include <QCalendar>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <vector>

class QLabel;

namespace qor {

class LedgerFilters;
class PayablesDateField;
class PopupSelect;

struct ReportPeriodPreset {
    QString name;
    QDateTime first;
    QDateTime last; // never before first
    bool operator==(const ReportPeriodPreset&) const = default;
};

namespace ReportPeriods {
inline const QString customName = QStringLiteral("Custom");
inline const QString endBeforeStartText = QStringLiteral("End Date is before Start Date, so there is nothing to show.");
// "This Month", "Last Month", "This Quarter", "Year to Date" and "Last Year", in that order.
std::vector<ReportPeriodPreset> presets(const QDateTime& now, QCalendar calendar = QCalendar());
// The first preset whose days are the period's days; none for a period of its own.
std::optional<QString> selection(const std::vector<ReportPeriodPreset>& presets, const QDateTime& start,
                                 const QDateTime& end);
// "Custom" first only while no preset matches, then the preset names.
QStringList items(const std::vector<ReportPeriodPreset>& presets, const std::optional<QString>& selection);
// Whether the end's day comes before the start's day; two times of one day are no such period.
bool endsBeforeStart(const QDateTime& start, const QDateTime& end);
// The two "yyyy-MM-dd" days as headings show them, joined by " to "; a text that is no day stays.
QString spanText(const QString& startDay, const QString& endDay);
} // namespace ReportPeriods

// A choice among a few options: a segmented strip at its own width where that fits, else a pop-up
// after its label.
class ReportChoice : public QWidget {
    Q_OBJECT
public:
    ReportChoice(const QString& label, const QStringList& items, const QString& selection, QWidget* parent = nullptr);
    void setItems(const QStringList& items, const QString& selection);
    QString selection() const { return chosen; }
    QStringList items() const { return options; }
    bool segmented() const;
    LedgerFilters* segments() const { return strip; }
    PopupSelect* popUp() const { return menu; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The person chose an option; not sent for setItems.
    void picked(const QString& option);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void place();
    QString label;
    QStringList options;
    QString chosen;
    LedgerFilters* strip = nullptr;
    QWidget* popUpRow = nullptr;
    PopupSelect* menu = nullptr;
};

// The period picker over the two date fields, and the warning while the end comes first.
class ReportPeriodFields : public QWidget {
    Q_OBJECT
public:
    ReportPeriodFields(const QDateTime& start, const QDateTime& end, QWidget* parent = nullptr);
    QDateTime start() const { return first; }
    QDateTime end() const { return last; }
    // Shows the period; sends nothing.
    void setPeriod(const QDateTime& start, const QDateTime& end);
    ReportChoice* picker() const { return periods; }
    PayablesDateField* startField() const { return startDate; }
    PayablesDateField* endField() const { return endDate; }
    QLabel* warning() const { return message; }

signals:
    void periodChanged(const QDateTime& start, const QDateTime& end);

private:
    void refresh();
    void change(const QDateTime& start, const QDateTime& end);
    QDateTime first;
    QDateTime last;
    ReportChoice* periods;
    PayablesDateField* startDate;
    PayablesDateField* endDate;
    QLabel* message;
};

} // namespace qor
