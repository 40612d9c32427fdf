#pragma once

// The accounting area's report builder: custom reports of accounts, categories or payees by month,
// quarter, year, class or one total over a chosen period, exported as CSV and kept as named
// settings in the library. One load reads everything any report needs; every change of the
// settings computes the table again from what was read, without going back to the library.

#include "accounting/ledgerreports/LedgerReportControls.h"

#include <books/BookRecords.h>
#include <ledgerreports/LedgerReportGrid.h>
#include <ledgerreports/LedgerReportSource.h>

#include <QDateTime>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QMenu;
class QPushButton;

namespace qor {

class LedgerReportTable;
class LoadedView;
class NameSheet;

class ReportBuilderPage : public QWidget {
    Q_OBJECT
public:
    using Open = std::function<void(std::int64_t)>;
    explicit ReportBuilderPage(Open open, QWidget* parent = nullptr);

    void load();
    // The settings as shown, with the period's days worked out for today.
    LedgerReportChoices currentSpec() const;
    void save(const QString& name);
    void openSaved(const SavedReport& report);
    void confirmDelete(const SavedReport& report);
    void exportCSV(const LedgerReportGrid& grid);
    // Opens the name sheet for a new saved report.
    void startNaming();

    LedgerReportSettings& settings() { return state; }
    LedgerReportControls* controls() const { return settingsStrip; }
    LedgerReportTable* table() const { return grid; }
    LoadedView* loadedView() const { return view; }
    const std::optional<LedgerReportGrid>& shownGrid() const { return computed; }
    const std::vector<SavedReport>& savedReports() const { return saved; }
    const std::optional<QString>& loadedName() const { return loaded; }
    const std::optional<QString>& note() const { return message; }
    bool naming() const { return sheet != nullptr; }
    NameSheet* nameSheet() const { return sheet; }
    QPushButton* savedButton() const { return savedMenuButton; }
    QMenu* savedMenu() const { return menu; }
    QMenu* deleteMenu() const { return removing; }
    QPushButton* saveButton() const { return saveReport; }
    QPushButton* exportButton() const { return exportReport; }
    QPushButton* updateButton() const { return updateLink; }
    QLabel* statusText() const { return status; }
    QWidget* statusLine() const { return statusRow; }

    // Where the export panel suggests saving the report.
    static QString exportFileName(const LedgerReportChoices& spec);
    static QStringList exportHeader(const LedgerReportGrid& grid);

signals:
    void loadFinished();
    void gridShown();
    void savedChanged();

private:
    void recompute();
    void showGrid(LedgerReportGrid grid);
    void showSaved();
    void showStatus();
    void styleDeleting();
    void refreshExport();

    Open open;
    LedgerReportSettings state;
    std::shared_ptr<const LedgerReportSource> source;
    std::optional<LedgerReportGrid> computed;
    std::optional<QString> failure; // the text of the last load, while it failed
    std::vector<SavedReport> saved;
    std::optional<QString> loaded;
    std::optional<QString> message;

    NameSheet* sheet = nullptr;
    QPushButton* savedMenuButton;
    QMenu* menu;
    QMenu* removing = nullptr;
    QPushButton* saveReport;
    QPushButton* exportReport;
    QWidget* statusRow;
    QLabel* status;
    QPushButton* updateLink;
    LedgerReportControls* settingsStrip;
    LoadedView* view;
    LedgerReportTable* grid;
    QObject* computing;
    QObject* writes;
};

} // namespace qor
